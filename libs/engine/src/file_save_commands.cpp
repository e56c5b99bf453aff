// File commands that write the active document out, set its password or rename its file.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "io_crypto.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/engine/cmd/file.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/engine/session.hpp"

namespace tabrix::engine::cmd::file {
namespace {

constexpr std::string_view kPasswordLength = "use a password of 1 to 255 UTF-16 characters";

bool whole_workbook(std::optional<FileKind> kind) {
  return kind == FileKind::Native || kind == FileKind::Xlsx || kind == FileKind::Json;
}

bool encryptable(std::optional<FileKind> kind) {
  return kind == FileKind::Native || kind == FileKind::Xlsx;
}

std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, i);
    units += c.code >= 0x10000 ? 2 : 1;
    i += c.length;
  }
  return units;
}

bool valid_password(std::string_view text) {
  const std::size_t units = utf16_units(text);
  return units >= 1 && units <= 255;
}

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const core::Utf8Char c = core::utf8_decode_lenient(s, 0);
    if (!is_white(c.code)) break;
    s.remove_prefix(c.length);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const core::Utf8Char c = core::utf8_decode_lenient(s, start);
    if (!is_white(c.code) || start + c.length != s.size()) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

Json strings(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

bool is_pdf(std::string_view path) {
  const auto ext = path_text::extension(path);
  return ext && ext->size() == 3 && core::ascii_iequals(*ext, "pdf");
}

// The PDF writer belongs to printing, which is not part of this program yet.
Result export_pdf(Session&, const Json&) {
  return std::unexpected(EngineError::message("Exporting to PDF is not supported yet."));
}

std::string replace_last_component(const std::string& path, std::string_view name) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  return std::string(p.substr(0, slash + 1)) + std::string(name);
}

std::optional<std::filesystem::path> as_path(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::filesystem::path(*text);
}

Result export_as(Session& session, const Json& params, std::string_view ext) {
  const auto path_param = str_param(params, "path");
  if (!path_param) return std::unexpected(bad("file.export", "missing `path`"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  model::Workbook copy = *d->workbook;
  if (params.is_object() && params.contains("sheet")) {
    auto sheet = target_sheet(session, params);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    copy.active_sheet = *sheet;
  }
  std::string path(*path_param);
  if (!path.ends_with(fmt::format(".{}", ext))) path += fmt::format(".{}", ext);
  std::expected<io::Bytes, EngineError> bytes;
  if (ext == "csv" && bool_param(params, "values") == true)
    bytes = std::unexpected(
        EngineError::message("Exporting raw values as delimited text is not supported yet."));
  else
    bytes = io::save_bytes(copy, path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto w = io::write_file(path, *bytes); !w) return std::unexpected(std::move(w.error()));
  return Json{{"path", path}, {"bytes", bytes->size()}};
}

}  // namespace

std::expected<std::optional<FilePassword>, EngineError> requested_password(
    const std::optional<FilePassword>& current, const Json& params) {
  if (!params.is_object()) return current;
  const auto it = params.find("password");
  if (it == params.end()) return current;
  if (!it->is_string()) return std::unexpected(bad("file.encryption", "password must be a string"));
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  if (!valid_password(text))
    return std::unexpected(bad("file.encryption", std::string(kPasswordLength)));
  return FilePassword::make(text);
}

std::expected<std::vector<std::uint8_t>, EngineError> encrypt_bytes(
    std::vector<std::uint8_t> bytes, const std::optional<FilePassword>& password) {
  if (!password) return bytes;
  return std::unexpected(EngineError::message(std::string(io::crypto::kEncryptNotYet)));
}

Result save(Session& session, const Json& params) {
  std::string target;
  if (auto p = str_param(params, "path")) {
    target = std::string(*p);
  } else if (const DocState* d = session.active_doc(); d && d->path) {
    target = d->path->string();
  } else {
    session.ui_requests.push_back(UiRequest{"dialog", std::string("saveAs"), Json::object()});
    return Json();
  }
  if (is_pdf(target)) return export_pdf(session, Json{{"path", target}});
  auto doc_ptr = session.doc_mut();
  if (!doc_ptr) return std::unexpected(std::move(doc_ptr.error()));
  DocState& doc = **doc_ptr;

  std::optional<FileKind> kind = file_kind_from_path(target);
  if (!kind && doc.source_kind && doc.path && doc.path->string() == target) kind = doc.source_kind;
  // External links would be rebased for the new folder here; the package library keeps no
  // external links yet, so the workbook is written as it stands. Likewise the kept drawing
  // graphs that would make save warnings are not held yet.
  const WorkbookRef written = doc.workbook;
  const std::vector<std::string> warnings;
  auto password = requested_password(doc.password, params);
  if (!password) return std::unexpected(std::move(password.error()));
  if (*password && !encryptable(kind))
    return std::unexpected(bad("file.save",
                               "password encryption requires .qarnc, .xlsx, .xlsm, .xltx or "
                               ".xltm; use File > Export for a plain data copy"));
  std::expected<io::Bytes, EngineError> bytes;
  if (!*password && !kind)
    bytes = io::save_bytes(*written, target);
  else if (kind == FileKind::Native)
    bytes = io::qarnc::write(*written, *doc.conversation);
  else
    bytes = io::save_bytes_as(*written, target, *kind);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto sealed = encrypt_bytes(std::move(*bytes), *password);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  if (auto w = io::write_file(target, *sealed); !w) return std::unexpected(std::move(w.error()));

  if (whole_workbook(kind)) {
    const auto abs = as_path(io::source_path(target));
    if (abs != doc.workbook->source_path) doc.workbook_mut().source_path = abs;
    doc.password = *password;
    doc.mark_saved();
    doc.path = std::filesystem::path(target);
  }
  return Json{{"path", target},
              {"bytes", sealed->size()},
              {"warnings", strings(warnings)},
              {"encrypted", password->has_value()}};
}

Result save_as(Session& session, const Json& params) {
  if (str_param(params, "path")) return save(session, params);
  session.ui_requests.push_back(UiRequest{"dialog", std::string("saveAs"), Json::object()});
  return Json();
}

Result save_bytes(Session& session, const Json& params) {
  const std::string format(str_param(params, "format").value_or("xlsx"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  const std::string title = d->display_title();
  const auto stem = path_text::file_stem(title);
  const std::string name = fmt::format(
      "{}.{}", stem && core::utf8_valid(*stem) ? std::string(*stem) : std::string("Book"), format);
  auto password = requested_password(d->password, params);
  if (!password) return std::unexpected(std::move(password.error()));
  const std::optional<FileKind> kind = file_kind_from_extension(format);
  if (*password && !encryptable(kind))
    return std::unexpected(bad("file.saveBytes",
                               "password encryption requires .qarnc or an OOXML workbook format; "
                               "remove encryption explicitly for a plain export"));
  auto bytes = kind == FileKind::Native ? io::qarnc::write(*d->workbook, *d->conversation)
                                        : io::save_bytes(*d->workbook, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto sealed = encrypt_bytes(std::move(*bytes), *password);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  if (sealed->size() > io::kMaxFileBytes)
    return std::unexpected(EngineError::message(std::string(io::kTooLargeFile)));
  return Json{{"name", name},
              {"base64", io::base64_encode(*sealed)},
              {"bytes", sealed->size()},
              {"warnings", Json::array()},
              {"encrypted", password->has_value()}};
}

Result export_csv(Session& session, const Json& params) {
  return export_as(session, params, "csv");
}

Result export_html(Session& session, const Json& params) {
  return export_as(session, params, "html");
}

Result encryption(Session& session, const Json& params) {
  constexpr std::string_view kId = "file.encryption";
  auto doc_ptr = session.doc_mut();
  if (!doc_ptr) return std::unexpected(std::move(doc_ptr.error()));
  DocState& doc = **doc_ptr;
  if (bool_param(params, "remove") == true) {
    if (doc.password) doc.modified = true;
    doc.password.reset();
  } else if (params.is_object() && params.contains("password")) {
    const Json& p = params.at("password");
    if (!p.is_string()) return std::unexpected(bad(kId, "password must be a string"));
    const std::string& text = p.get_ref<const std::string&>();
    if (!valid_password(text)) return std::unexpected(bad(kId, std::string(kPasswordLength)));
    if (auto c = params.find("confirmPassword");
        c != params.end() && !(c->is_string() && *c == text))
      return std::unexpected(bad(kId, "the passwords do not match"));
    doc.password = FilePassword::make(text);
    doc.modified = true;
  }
  return Json{{"encrypted", doc.password.has_value()}, {"saveRequired", doc.modified}};
}

Result rename(Session& session, const Json& params) {
  constexpr std::string_view kId = "file.rename";
  const auto raw = str_param(params, "name");
  if (!raw) return std::unexpected(bad(kId, "name is required"));
  const std::string_view name = trim(*raw);
  bool ok = !name.empty() && core::utf8_char_count(name) <= 200 && name.back() != '.';
  for (std::size_t i = 0; ok && i < name.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(name, i);
    ok = !(c.code <= 0x1F || (c.code >= 0x7F && c.code <= 0x9F)) &&
         std::u32string_view(U"\"\\*/:<>?|").find(c.code) == std::u32string_view::npos;
    i += c.length;
  }
  if (!ok)
    return std::unexpected(
        bad(kId, "Enter a valid document name (up to 200 characters, without path separators)."));
  auto doc_ptr = session.doc_mut();
  if (!doc_ptr) return std::unexpected(std::move(doc_ptr.error()));
  DocState& doc = **doc_ptr;
  const bool was_clean = !doc.is_dirty();
  const std::string shown = doc.display_title();
  std::string file_name(name);
  if (auto ext = path_text::extension(shown);
      ext && core::utf8_valid(*ext) && file_kind_from_extension(*ext))
    file_name = fmt::format("{}.{}", name, *ext);
  Json old_path = Json();
  if (doc.path) {
    const std::string old = doc.path->string();
    old_path = core::utf8_sanitize(old);
    const std::string next = replace_last_component(old, file_name);
    if (next != old) {
      if (auto r = io::rename_file(old, next); !r) return std::unexpected(std::move(r.error()));
      doc.path = std::filesystem::path(core::utf8_sanitize(next));
    }
  }
  doc.title = file_name;
  doc.auto_title.reset();
  std::optional<std::filesystem::path> source;
  if (doc.path)
    source = as_path(io::source_path(doc.path->string()));
  else if (doc.workbook->source_path)
    source = std::filesystem::path(doc.title);
  else
    source = doc.workbook->source_path;
  if (source != doc.workbook->source_path) {
    doc.workbook_mut().source_path = source;
    if (was_clean) doc.mark_saved();
  }
  return Json{{"name", std::string(name)},
              {"title", doc.display_title()},
              {"oldPath", old_path},
              {"path", doc.path ? Json(doc.path->string()) : Json()}};
}

}  // namespace tabrix::engine::cmd::file
