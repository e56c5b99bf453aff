#pragma once
// Document files: how bytes become a workbook and a workbook becomes bytes, and how those
// bytes reach the disk.
//
// Opening looks at the content first and the file name second: a zip is a package whatever
// its name says, and only text, compound or unknown content is routed by the extension.
// Every failure is one complete sentence for the user; warnings never stop an open.
//
// Writing never exposes a half-written document: the bytes go into an unnamed file in the
// target's folder, are flushed, linked as "<target>.pvtmp" and renamed over the target, and
// the folder is flushed after the rename. A failure at any step leaves the old file as it
// was; a ".pvtmp" sibling that already exists (a save that died between the link and the
// rename) is never deleted or replaced, only named in the refusal, because it may be the
// only copy of someone's work.
//
// Paths come from the user and are the point (opening the named file is the feature), so
// they are taken as given; what is checked is the kind of file (only regular files are
// read, and their size before any allocation) and the sizes (2 GiB either way).
//
// A per-thread sandbox counter lets stored scripts and plan previews run without touching
// the file system: while it is raised, `read_file` and `write_file` refuse on that thread.
//
// Formats not built into this program yet say so in their refusal: legacy and encrypted
// compound files, binary workbooks, OpenDocument, delimited text and HTML pages.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/engine/error.hpp"
#include "tabrix/engine/file_kind.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/error.hpp"

namespace tabrix::engine::io {

using Bytes = std::vector<std::uint8_t>;
template <class T>
using IoResult = std::expected<T, EngineError>;

// Files are read and written whole, up to this size.
inline constexpr std::uint64_t kMaxFileBytes = 2'147'483'648;
inline constexpr std::string_view kTooLargeFile = "files larger than 2 GB aren't supported";

// --- Script sandbox ---------------------------------------------------------------------

// The calling thread's counter; 0 at thread start.
std::uint32_t script_sandbox() noexcept;
// Raises the counter for its lifetime (saturating both ways).
class SandboxScope {
 public:
  SandboxScope() noexcept;
  ~SandboxScope();
  SandboxScope(const SandboxScope&) = delete;
  SandboxScope& operator=(const SandboxScope&) = delete;
};

// --- Names and paths --------------------------------------------------------------------

// Refuses the retired ".pvjson" extension in any letter case.
IoResult<void> validate_file_extension(std::string_view path);
// Made absolute against the current folder without resolving links (".." stays, "." goes);
// none for the empty path.
std::optional<std::string> source_path(std::string_view path);
// The folder of `source_path`; none for a root or the empty path.
std::optional<std::string> source_dir(std::string_view path);
// Names the first sheet after an imported text file's stem.
void rename_first_sheet(std::vector<core::Shared<model::Sheet>>& sheets, std::string_view path);
// Width and height in pixels of PNG and JPEG data; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(
    std::span<const std::uint8_t> bytes);

// --- Opening ----------------------------------------------------------------------------

IoResult<Bytes> read_file(std::string_view path);

struct Opened {
  model::Workbook workbook;
  std::vector<std::string> warnings;
};
// Reads a spreadsheet package; the caller chooses which reader.
using PackageReader =
    std::function<std::expected<Opened, xlsx::IoError>(std::span<const std::uint8_t>)>;
// The package reader with the evaluator's function names.
const PackageReader& package_reader();

inline constexpr std::string_view kPasswordNotice =
    "This workbook is password-protected. XLSX saves retain its password.";

// `path` is the file's path or only a display name: its extension routes text content and
// messages quote it. The stored AI conversation of a native document is not returned.
IoResult<Opened> open_bytes_using(std::string_view path, std::span<const std::uint8_t> bytes,
                                  const std::optional<std::string>& password, bool csv_as_text,
                                  const PackageReader& reader);
IoResult<Opened> open_plain(std::string_view path, std::span<const std::uint8_t> bytes,
                            bool csv_as_text, const PackageReader& reader);
// Fits the heights of rows holding cells after an import; stops between rows when the
// thread's cancellation token is set. A row with an explicit height never ends up lower
// than that height by more than half a pixel.
void fit_imported_rows(model::Workbook& wb);

// Why an encrypted package did not open.
struct DecryptError {
  enum class Kind : std::uint8_t { WrongPassword, Unsupported, Damaged };
  Kind kind = Kind::Unsupported;
  std::string detail;  // the scheme for Unsupported, the damage for Damaged
};
std::string decrypt_message(std::string_view name, const DecryptError& error);

// --- Saving -----------------------------------------------------------------------------

// The writer the path's kind names.
IoResult<Bytes> save_bytes(const model::Workbook& wb, std::string_view path);
// The writer of `kind`; the path supplies the package variant and file name.
IoResult<Bytes> save_bytes_as(const model::Workbook& wb, std::string_view path, FileKind kind);
// Replaces or creates the file atomically (see the top).
IoResult<void> write_file(std::string_view path, std::span<const std::uint8_t> bytes);
// "{path}: {system text}", after the replace sentence and a blank line for a refused
// permission.
EngineError save_error(std::string_view path, int os_error);
// Renames a document file; never replaces another file.
IoResult<void> rename_file(std::string_view from, std::string_view to);

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Tolerant of white space, padding and a "data:" URL prefix; none for any other character.
std::optional<Bytes> base64_decode(std::string_view text);

// The system's text for an error number, "No such file or directory (os error 2)".
std::string os_error_text(int os_error);

}  // namespace tabrix::engine::io
