#pragma once
// The native snapshot stream: a whole workbook as line-delimited compact JSON records (one
// header with everything but the cells, the cells of each sheet in batches, the spilled
// values of each sheet in batches, an end record), and the receiver that rebuilds the
// workbook from such a stream record by record.
//
// Why this shape. A workbook of millions of cells must be saved without building its whole
// text in memory, and a stream from a file must be refused before it can exhaust memory.
// So every record is serialized on its own into a buffer bounded at 128 MiB and the stream
// as a whole is bounded at 1 GiB; a batch holds at most 256 entries, so no record ever
// holds a whole sheet. The same emitter feeds the workbook metadata fingerprint, with a
// SHA-256 state in place of the byte writer, so the digest is taken over exactly the bytes
// the writer would write.
//
// The records carry what the workbook's own JSON form does not: the source package
// identity, kept package content and source folder of the workbook; the file id, kept
// content, chart-sheet attributes, spill ranges and 3D models' kept parts of each sheet;
// the original differential formats of report-style elements and pivot area formats. The
// source path never travels.
//
// Cells carry their formula's parsed tree beside the text, so reading parses no formula
// text and a tree comes back as it was written, however deep (the tree reader does not
// recurse per level, so a `Cells` record is read without the general nesting limit; the
// cell beside the tree keeps that limit).
//
// Nothing here changes the workbook it is given: sheets are copied before they are edited
// (copy on write), and large payloads stay shared by reference count.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/pivot_dxf.hpp"
#include "tabrix/model/record_readers.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::core {
class Digester;
}

namespace tabrix::model::transfer {

inline constexpr std::uint64_t kMaxPartBytes = 134'217'728;      // 128 MiB of JSON per record
inline constexpr std::uint64_t kMaxStreamBytes = 1'073'741'824;  // 1 GiB for all records
inline constexpr std::size_t kMaxBatch = 256;                    // entries per Cells / Spill
inline constexpr std::size_t kMaxSheets = 4096;                  // sheets a header may describe

// [report style, element, original]
struct DxfEntry {
  std::uint64_t style = 0;
  std::uint64_t element = 0;
  core::Shared<report_style::OriginalDxf> original;
};
// [sheet, pivot report, area format, original]
struct PivotDxfEntry {
  std::uint64_t sheet = 0;
  std::uint64_t report = 0;
  std::uint64_t format = 0;
  core::Shared<report_style::OriginalDxf> original;
};

// The first record: the workbook without cells or spilled values, plus what its record
// does not carry.
struct Header {
  core::Shared<XlsxSource> xlsx_source;  // empty: none (or dropped to make the header fit)
  Workbook workbook;
  core::Shared<Preserved> preserved;                // empty: none
  std::optional<std::filesystem::path> source_dir;  // must be UTF-8 to be written
  std::vector<SheetExtra> sheets;                   // one per sheet, in sheet order
  std::vector<DxfEntry> dxfs;
  std::vector<PivotDxfEntry> pivot_dxfs;
  std::uint64_t count = 0;  // cells the Cells records carry
  // Not part of the record: cells outside the grid that the read sheets' stores held and
  // dropped. The receiver refuses such a header as one whose sheets carried cells.
  std::uint64_t off_grid_cells = 0;
};

struct Cells {
  std::uint64_t sheet = 0;  // position in the header's sheet list
  std::vector<CellEntry> entries;
};

struct Spill {
  std::uint64_t sheet = 0;
  std::vector<std::pair<core::CellRef, core::Value>> entries;
};

struct Done {};

using Part = std::variant<Header, Cells, Spill, Done>;

// Compact JSON of one record, without its line feed.
core::JsonResult<void> write_part(core::JsonWriter& w, const Part& part);
// One record from the whole of `text` (white space after it allowed). Errors end with
// " at line {} column {}".
core::JsonResult<Part> read_part(std::string_view text);

// The buffer one record is serialized into. A write that would take it past 128 MiB is
// refused whole ("Workbook transfer part exceeds its limit"); one ending exactly there is
// taken.
class BoundedBuffer {
 public:
  explicit BoundedBuffer(std::uint64_t limit = kMaxPartBytes) noexcept : limit_(limit) {}
  core::JsonResult<void> write(std::string_view bytes);
  std::string_view bytes() const noexcept { return bytes_; }
  void clear() noexcept { bytes_.clear(); }

 private:
  std::uint64_t limit_;
  std::string bytes_;
};

// Takes all the bytes given or fails with a text.
using ByteWriter = std::function<std::expected<void, std::string>(std::string_view)>;

struct SendReport {
  // The header did not fit with the source package identity and was written without it;
  // the stream is whole, but the saved document no longer knows its source package.
  bool dropped_source = false;
};

// Writes `workbook` as the snapshot stream to `writer`. On failure the writer may hold the
// records before the failing one (and part of it when the writer itself failed); nothing
// at all when a sheet needs the source package and the workbook has none.
std::expected<SendReport, std::string> send(const Workbook& workbook, const ByteWriter& writer);

namespace detail {
// `send` under smaller budgets, so that their edges can be tried without gigabytes.
std::expected<SendReport, std::string> send_limited(const Workbook& workbook,
                                                    const ByteWriter& writer,
                                                    std::uint64_t part_limit,
                                                    std::uint64_t stream_limit);
}  // namespace detail

// Feeds `digest` (started by the caller) the records `send` would write for a workbook
// without cells or a source package, each as its length in eight little-endian bytes and
// then its bytes. The caller finishes the digest.
std::expected<void, std::string> fingerprint_metadata(const Workbook& workbook,
                                                      core::Digester& digest);

// Rebuilds a workbook from the records of one stream, offered in order, one line each
// (without the line feed). The first refusal ends the stream for the caller.
class Receiver {
 public:
  Receiver() = default;
  // Accepted: nothing; finished: the workbook; refused: the text.
  std::expected<std::optional<Workbook>, std::string> receive(std::string_view record);

 private:
  std::expected<void, std::string> install(Header header);
  std::expected<void, std::string> store(Cells cells);
  std::expected<void, std::string> spill(Spill spill);

  std::optional<Workbook> workbook_;
  std::uint64_t bytes_ = 0;
  std::uint64_t expected_cells_ = 0;
  std::uint64_t cells_ = 0;
  bool finished_ = false;
};

}  // namespace tabrix::model::transfer
