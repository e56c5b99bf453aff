// Opening documents: the file reader, the dispatch by content and name, and the tidying of
// what a reader returns.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "io_crypto.hpp"
#include "tabrix/calc/special.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook_json.hpp"
#include "tabrix/xlsx/package.hpp"
#include "tabrix/xlsx/read.hpp"

namespace tabrix::engine::io {
namespace {

thread_local std::uint32_t t_sandbox = 0;

EngineError msg(std::string text) {
  return EngineError::message(std::move(text));
}

// Closes a descriptor on every road out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Formats whose readers are not part of this program yet: their refusals say so.
std::string not_yet(std::string_view verb, std::string_view path, std::string_view what) {
  return fmt::format("We can't {} '{}': {} not supported yet.", verb, path, what);
}

// The oversize sentence for a package part past the per-part limit.
std::string oversize_text(std::string_view path, const xlsx::package::Oversized& part) {
  constexpr std::uint64_t kMiB = 1'048'576;
  const std::string size = part.size <= 537'919'487 ? std::string("more than 512 MB")
                                                    : fmt::format("{} MB", part.size / kMiB);
  const std::string_view hint =
      part.name.find("worksheets/") != std::string::npos
          ? "To open it, split the data across several sheets, since the limit applies to each "
            "part, or save the sheet as CSV, which keeps only its values."
          : "To open it, save the data as CSV, which keeps only its values.";
  return fmt::format(
      "We can't open '{}': its part {} unpacks to {}, over QARN DORU's limit of {} MB for one "
      "part (a guard against damaged or malicious files). {}",
      path, part.name, size, 512, hint);
}

IoResult<Opened> open_package(std::string_view path, std::span<const std::uint8_t> bytes,
                              const PackageReader& reader) {
  auto r = reader(bytes);
  if (r) return std::move(*r);
  if (r.error().kind == xlsx::IoError::Kind::TooLarge)
    if (auto part = xlsx::package::oversized_part(bytes))
      return std::unexpected(msg(oversize_text(path, *part)));
  return std::unexpected(msg(fmt::format("We can't open '{}': {}", path, r.error().display())));
}

IoResult<Opened> open_json(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto r = model::read_workbook_json(text);
  if (!r) return std::unexpected(msg(fmt::format("not a QARN DORU JSON workbook: {}", r.error())));
  Opened out;
  if (r->workbook.sheets.empty()) return out;  // a new workbook, none of the file's settings
  out.workbook = std::move(r->workbook);
  if (r->dropped_cells > 0)
    out.warnings.push_back(fmt::format(
        "{}: {} cells outside the 1,048,576 × 16,384 grid were dropped", path, r->dropped_cells));
  return out;
}

IoResult<Opened> open_delimited(std::string_view path) {
  return std::unexpected(msg(not_yet("open", path, "delimited text (.csv, .tsv, .txt) is")));
}

IoResult<Opened> open_binary_workbook(std::string_view path) {
  return std::unexpected(msg(not_yet("import", path, "binary workbooks (.xlsb) are")));
}

IoResult<Opened> open_ods(std::string_view path) {
  return std::unexpected(msg(not_yet("import", path, "OpenDocument spreadsheets (.ods) are")));
}

void post_process(Opened& opened) {
  // Pictures fetched for IMAGE requests are bound to cells by the external-data subsystem;
  // until it keeps such pictures there is nothing to bind.
  fit_imported_rows(opened.workbook);
}

}  // namespace

// --- Sandbox ----------------------------------------------------------------------------------

std::uint32_t script_sandbox() noexcept {
  return t_sandbox;
}
SandboxScope::SandboxScope() noexcept {
  if (t_sandbox != UINT32_MAX) ++t_sandbox;
}
SandboxScope::~SandboxScope() {
  if (t_sandbox != 0) --t_sandbox;
}

std::string os_error_text(int os_error) {
  return fmt::format("{} (os error {})", std::generic_category().message(os_error), os_error);
}

// --- Names and paths --------------------------------------------------------------------------

IoResult<void> validate_file_extension(std::string_view path) {
  if (auto ext = path_text::extension(path); ext && core::ascii_iequals(*ext, "pvjson"))
    return std::unexpected(
        msg("The .pvjson file format is not supported. Use .qarnc or a supported spreadsheet "
            "format."));
  return {};
}

std::optional<std::string> source_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string joined;
  if (path.front() != '/') {
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE || cwd.size() > (1U << 20)) return std::nullopt;
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    joined = cwd + "/";
  }
  joined.append(path);
  std::string out;
  std::size_t at = 0;
  while (at < joined.size()) {
    std::size_t slash = joined.find('/', at);
    if (slash == std::string::npos) slash = joined.size();
    const std::string_view part = std::string_view(joined).substr(at, slash - at);
    if (!part.empty() && part != ".") {
      out += '/';
      out.append(part);
    }
    at = slash + 1;
  }
  if (out.empty()) return std::string("/");
  if (joined.back() == '/') out += '/';
  return out;
}

std::optional<std::string> source_dir(std::string_view path) {
  auto abs = source_path(path);
  if (!abs) return std::nullopt;
  std::string_view p = *abs;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return std::nullopt;
  const std::size_t slash = p.rfind('/');
  return slash == 0 ? std::string("/") : std::string(p.substr(0, slash));
}

void rename_first_sheet(std::vector<core::Shared<model::Sheet>>& sheets, std::string_view path) {
  auto stem = path_text::file_stem(path);
  const std::string_view base = stem && core::utf8_valid(*stem) ? *stem : "Sheet1";
  std::string name;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < base.size() && chars < 31;) {
    const core::Utf8Char c = core::utf8_decode_lenient(base, i);
    const bool banned = c.code == '*' || c.code == '/' || c.code == ':' || c.code == '?' ||
                        c.code == '[' || c.code == '\\' || c.code == ']';
    if (!banned) {
      name.append(base.substr(i, c.length));
      ++chars;
    }
    i += c.length;
  }
  const std::size_t first = name.find_first_not_of('\'');
  if (first == std::string::npos) return;
  name = name.substr(first, name.find_last_not_of('\'') - first + 1);
  if (core::ascii_iequals(name, "history") || sheets.empty()) return;
  sheets[0].make_mut().name = std::move(name);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(std::span<const std::uint8_t> b) {
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
  };
  auto be16 = [&](std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | std::uint32_t{b[at + 1]};
  };
  // JPEG XR is measured by decoding it whole, which needs the picture decoder; without it
  // such a picture has no known size.
  if (b.size() >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
    if (b.size() < 24) return std::nullopt;
    return std::pair{be32(16), be32(20)};
  }
  if (b.size() >= 12 && b[0] == 0xFF && b[1] == 0xD8) {
    std::size_t pos = 2;
    while (pos + 9 < b.size()) {
      if (b[pos] != 0xFF) {
        ++pos;
        continue;
      }
      const std::uint8_t marker = b[pos + 1];
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return std::pair{be16(pos + 7), be16(pos + 5)};
      pos += 2 + be16(pos + 2);
    }
  }
  return std::nullopt;
}

// --- Opening ----------------------------------------------------------------------------------

IoResult<Bytes> read_file(std::string_view path) {
  if (t_sandbox > 0)
    return std::unexpected(msg(fmt::format("{}: scripts can't read or write files", path)));
  const std::string p(path);
  auto failed = [&](int e) {
    return std::unexpected(msg(fmt::format("{}: {}", path, os_error_text(e))));
  };
  // Non-blocking, so that naming a pipe or a device cannot hang the open itself; the type
  // and size are known before anything is allocated.
  Fd fd{::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (fd.fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode))
    return std::unexpected(msg(fmt::format("{}: only regular files can be opened", path)));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
    return std::unexpected(msg(std::string(kTooLargeFile)));
  // One byte more than the file claims, to see it grow; never past the limit plus one.
  Bytes out(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (out.size() > kMaxFileBytes) break;
      out.resize(std::min<std::uint64_t>(kMaxFileBytes + 1, out.size() * 2 + 65536));
    }
    const ssize_t n = ::read(fd.fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxFileBytes) return std::unexpected(msg(std::string(kTooLargeFile)));
  out.resize(got);
  out.shrink_to_fit();
  return out;
}

const PackageReader& package_reader() {
  static const PackageReader reader =
      [](std::span<const std::uint8_t> bytes) -> std::expected<Opened, xlsx::IoError> {
    auto r = xlsx::read_xlsx(
        bytes, [](std::string_view name) { return calc::special::is_known_function(name); }, false);
    if (!r) return std::unexpected(std::move(r.error()));
    return Opened{std::move(r->workbook), r->report.warnings()};
  };
  return reader;
}

std::string decrypt_message(std::string_view name, const DecryptError& error) {
  switch (error.kind) {
    case DecryptError::Kind::WrongPassword:
      return "The password is incorrect. Check that Caps Lock is off and try again.";
    case DecryptError::Kind::Unsupported:
      return fmt::format(
          "'{}' uses {} encryption, which QARN DORU can't open yet. Remove the password in "
          "Excel and try again.",
          name, error.detail);
    case DecryptError::Kind::Damaged:
      break;
  }
  return fmt::format("We can't open '{}': the encrypted file is damaged ({}).", name, error.detail);
}

IoResult<Opened> open_plain(std::string_view path, std::span<const std::uint8_t> bytes,
                            bool csv_as_text, const PackageReader& reader) {
  (void)csv_as_text;  // read by the delimited-text reader once it exists
  using S = xlsx::SniffedFormat;
  const S content = xlsx::sniff(bytes);
  switch (content) {
    case S::Xlsx:
      return open_package(path, bytes, reader);
    case S::Xlsb:
      return open_binary_workbook(path);
    case S::Ods:
      return open_ods(path);
    case S::Xls:
    case S::CompoundFile:
      // The compound-file readers (legacy workbooks, encrypted packages) are not part of
      // this program yet, so every compound file is refused the same honest way.
      return std::unexpected(msg(not_yet(
          "open", path, "legacy binary workbooks (.xls) and password-protected files are")));
    case S::Text:
    case S::EncryptedPackage:
    case S::Unknown:
      break;
  }
  switch (file_kind_from_path(path).value_or(FileKind::Csv)) {
    case FileKind::Xlsb:
      return open_binary_workbook(path);
    case FileKind::Ods:
      return open_ods(path);
    case FileKind::Xlsx:
      if (content != S::Text) return open_package(path, bytes, reader);
      return open_delimited(path);
    case FileKind::Json:
      return open_json(path, bytes);
    default:
      return open_delimited(path);
  }
}

IoResult<Opened> open_bytes_using(std::string_view path, std::span<const std::uint8_t> bytes,
                                  const std::optional<std::string>& password, bool csv_as_text,
                                  const PackageReader& reader) {
  if (auto v = validate_file_extension(path); !v) return std::unexpected(std::move(v.error()));
  if (file_kind_from_path(path) == FileKind::Native) {
    auto doc = qarnc::read_password_input(path, bytes, password);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return Opened{std::move(doc->workbook), {}};
  }
  if (xlsx::sniff(bytes) != xlsx::SniffedFormat::EncryptedPackage) {
    auto opened = open_plain(path, bytes, csv_as_text, reader);
    if (opened) post_process(*opened);
    return opened;
  }
  if (!password) {
    if (auto c = crypto::check_encryption(bytes); !c)
      return std::unexpected(msg(decrypt_message(path, c.error())));
    return std::unexpected(
        msg(fmt::format("'{}' is password-protected. Enter its password to open it.", path)));
  }
  auto plain = crypto::decrypt(bytes, *password);
  if (!plain) return std::unexpected(msg(decrypt_message(path, plain.error())));
  if (xlsx::sniff(*plain) == xlsx::SniffedFormat::EncryptedPackage)
    return std::unexpected(msg(fmt::format(
        "We can't open '{}': the encrypted file is damaged (it holds another encrypted file).",
        path)));
  auto opened = open_plain(path, *plain, csv_as_text, reader);
  if (!opened) return opened;
  post_process(*opened);
  opened->warnings.insert(opened->warnings.begin(), std::string(kPasswordNotice));
  return opened;
}

void fit_imported_rows(model::Workbook& wb) {
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    std::vector<std::uint32_t> rows;
    const model::CellStore& store = wb.sheets[s]->cells;
    for (std::size_t b = 0; b < store.band_count(); ++b)
      for (const model::CellRow& row : store.band_at(b).rows())
        if (!row.empty()) rows.push_back(row.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const std::uint32_t row : rows) {
      if (core::cancelled()) return;
      const model::Sheet& sheet = *wb.sheets[s];
      const auto rec = sheet.rows.find(row);
      const std::optional<float> before = rec != sheet.rows.end() ? rec->second.size : std::nullopt;
      cmd::auto_row_height(wb, s, row);
      if (!before) continue;
      const model::Sheet& after = *wb.sheets[s];
      const auto now = after.rows.find(row);
      if (now != after.rows.end() && now->second.size && *before <= *now->second.size + 0.5F)
        continue;
      wb.sheet_mut(s)->rows[row].size = before;
    }
  }
}

}  // namespace tabrix::engine::io
