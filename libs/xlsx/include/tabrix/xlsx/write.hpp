#pragma once
// The package writer: a workbook in, the bytes of a spreadsheet package out, or the one
// error that ends the save.
//
// Every part writer adds its output to one `Out`. Parts are deflated as they arrive (on
// worker threads when the save asks for them), so a save holds the workbook, the finished
// package and the one part text being built; media stay as raw bytes until the end because a
// later picture may turn out to be the same file. The zip is laid out once, in a fixed rank
// order, and the same workbook always gives the same bytes, threads or not.
//
// Subsystems this library does not hold yet are stood in for: the minimal-change save
// always declines, nothing kept from a source package is written back, and pivots,
// slicers, queries, the data model and drawings add no parts.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/error.hpp"
#include "tabrix/xlsx/package.hpp"
#include "tabrix/xlsx/richdata.hpp"
#include "tabrix/xlsx/styles.hpp"

namespace tabrix::xlsx::write {

inline constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr std::string_view kMainNs =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The relationships of one source part, ids "rId1", "rId2" … in order of addition.
class Rels {
 public:
  struct Entry {
    std::string id;
    std::string type;  // full type URI, written as stored
    std::string target;
    bool external = false;
  };

  // A short type ("worksheet", "vbaProject", "core-properties" …) made into its full URI.
  std::string add(std::string_view short_type, std::string_view target);
  std::string add_uri(std::string_view type_uri, std::string_view target);
  std::string add_external(std::string_view short_type, std::string_view target);
  // A relationship carried over from a source package: its type is stored escaped.
  std::string add_raw(std::string_view type, std::string_view target, bool external);

  std::string xml() const;
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }

 private:
  std::string push(std::string type, std::string_view target, bool external);
  std::vector<Entry> entries_;
};

// The shared strings of one save, in order of first use. Texts live in one arena and the
// lookup is an open-addressing table of indexes into them, so a new text costs no node of
// its own and a repeated one a hash and one comparison; a text's index never changes.
class Sst {
 public:
  Sst();
  Sst(Sst&&) noexcept;
  Sst& operator=(Sst&&) noexcept;
  ~Sst();

  std::uint32_t index(std::string_view text);
  std::size_t unique() const noexcept { return strings_.size(); }
  std::uint64_t references() const noexcept { return references_; }
  const std::vector<std::string_view>& strings() const noexcept { return strings_; }

 private:
  std::string_view keep(std::string_view text);

  static std::uint64_t hash(std::string_view s) noexcept;
  void grow();

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_left_ = 0;
  char* block_at_ = nullptr;
  std::vector<std::string_view> strings_;
  std::vector<std::uint64_t> hashes_;  // of each string, for regrowing the table
  // Each slot: the hash's high half, then the string's index + 1 (0: empty).
  std::vector<std::uint64_t> slots_;
  std::uint64_t references_ = 0;
};

class DeflatePool;

// Everything one save collects. Created once per package write.
class Out {
 public:
  // `threads` above 1 deflates parts on that many worker threads.
  explicit Out(unsigned threads = 1);
  Out(Out&&) noexcept;
  Out& operator=(Out&&) noexcept;
  ~Out();

  // Adds a part; with a content type it also gets an override entry.
  void part(std::string name, std::optional<std::string_view> content_type, std::string bytes);
  // A part written in pieces (a large text built without one contiguous buffer).
  void part(std::string name, std::optional<std::string_view> content_type,
            std::vector<std::string> pieces);
  // The first registration of an extension wins.
  void default_type(std::string_view extension, std::string_view content_type);
  // The media file name ("image3.png") holding exactly these bytes, added when new.
  std::string image_part(std::string_view extension, std::span<const std::uint8_t> bytes);

  // The content-types text of every default and override so far.
  std::string content_types_xml() const;
  // The package: content types first, then the parts by rank (package relationships,
  // workbook relationships, workbook part, the rest, document properties), each rank in
  // the order added. Consumes the parts.
  Result<Bytes> finish();

  // Names of the parts added so far, in order.
  std::vector<std::string> part_names() const;

  // State shared by the part writers.
  std::uint32_t x14_rules = 0;
  std::uint32_t images = 0;
  std::uint32_t charts = 0;
  std::uint32_t drawings = 0;
  std::uint32_t table_parts = 0;
  std::uint32_t comments = 0;
  std::uint32_t table_ids = 0;
  bool dynamic_array = false;
  bool full_calc = false;
  // The save's differential formats and number-format ids, shared by every part that asks
  // and written last with the styles part.
  styles::DxfList dxfs;
  styles::NumFmts num_fmts;
  Sst sst;
  std::string source_name = "Workbook.xlsx";
  std::vector<model::DefinedName> extra_names;
  std::vector<std::string> people;
  richdata::ValuesOut values;

  struct Slot;

 private:
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::pair<std::string, std::string>> overrides_;
  std::map<std::string, std::string> defaults_;
  std::unique_ptr<DeflatePool> pool_;
};

// "$B$2:$C$9", "$A:$C", "$1:$3" or "$B$2": the absolute text of a range, no sheet name.
std::string abs_range(const core::RangeRef& range);

struct WriteOptions {
  // Worker threads that deflate parts; 1 deflates on the calling thread. The bytes do not
  // depend on it.
  unsigned threads = 1;
};

// The package of `workbook` as a spreadsheet file of `kind`. `file_name` is the name the
// package is saved under (absent, empty or holding "[" or "]" stands for "Workbook.xlsx").
Result<Bytes> write_xlsx_named(const model::Workbook& workbook, XlsxKind kind,
                               std::optional<std::string_view> file_name);
Result<Bytes> write_xlsx_named(const model::Workbook& workbook, XlsxKind kind,
                               std::optional<std::string_view> file_name, WriteOptions options);

// The styles part, written after every part that asks `out` for differential formats and
// number-format ids; it consumes `out.num_fmts`. And the theme part.
std::string styles_part(const model::Workbook& workbook, Out& out);
std::string theme_part(const model::Workbook& workbook);

}  // namespace tabrix::xlsx::write
