// File commands that bring documents into the session.
#include <fmt/format.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tabrix/core/utf8.hpp"
#include "tabrix/engine/cmd/file.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_prepared.hpp"
#include "tabrix/engine/sample.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/error.hpp"

namespace tabrix::engine::cmd::file {
namespace {

constexpr std::uint64_t kMaxTemplateBytes = 33'554'432;
constexpr std::size_t kMaxTemplateBase64 = 44'739'245;
// Base64 text past this many characters decodes to more than a file may hold.
constexpr std::uint64_t kMaxBase64Chars = (io::kMaxFileBytes + 2) / 3 * 4;

std::string text_or(std::optional<std::string_view> text, std::string_view fallback) {
  return std::string(text && core::utf8_valid(*text) ? *text : fallback);
}

// The same file: equal text, or the same device and inode (one file under two spellings,
// or reached through a link).
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

Json strings(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

// An untouched blank workbook: the first open replaces it.
bool is_pristine_blank(const Session& s) {
  if (s.docs.size() != 1 || s.active != 0) return false;
  const DocState& d = s.docs[0];
  if (d.path || d.is_dirty() || !d.undo.empty() || !d.conversation->empty()) return false;
  for (const auto& sheet : d.workbook->sheets)
    if (!sheet->cells.empty()) return false;
  return true;
}

}  // namespace

Result new_workbook(Session& session, const Json& params) {
  std::size_t index = 0;
  if (auto name = str_param(params, "sample")) {
    auto wb = sample::build(*name);
    if (!wb) return std::unexpected(bad("file.new", fmt::format("unknown sample `{}`", *name)));
    index = session.add_document(DocState::new_with_trust(
        std::move(*wb), std::nullopt, std::string(sample::title(*name)), false));
  } else {
    index = session.new_workbook();
  }
  return Json{{"index", index}, {"title", session.docs[session.active].display_title()}};
}

Result new_from_template(Session& session, const Json& params) {
  return new_from_template_input(session, params, std::nullopt);
}

Result new_from_template_input(Session& session, const Json& params,
                               std::optional<std::span<const std::uint8_t>> bytes) {
  constexpr std::string_view kId = "file.newFromTemplate";
  const auto name = str_param(params, "name");
  bool name_ok = name && name->size() <= 1200 && core::utf8_valid(*name) &&
                 core::utf8_char_count(*name) <= 300 &&
                 name->find_first_not_of(" \t\r\n\f\v") != std::string_view::npos;
  for (std::size_t i = 0; name_ok && i < name->size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(*name, i);
    name_ok = !is_control(c.code) && c.code != '/' && c.code != '\\';
    i += c.length;
  }
  if (!name_ok)
    return std::unexpected(
        bad(kId, "template filename must have 1 to 300 characters and no path separators"));
  if (file_kind_from_path(*name) != FileKind::Xlsx)
    return std::unexpected(bad(kId, "choose an XLSX, XLSM, XLTX or XLTM template"));
  io::Bytes decoded;
  std::span<const std::uint8_t> data;
  if (bytes) {
    if (bytes->empty() || bytes->size() > kMaxTemplateBytes)
      return std::unexpected(bad(kId, "invalid template data"));
    data = *bytes;
  } else {
    const auto text = str_param(params, "base64");
    if (!text || text->size() >= kMaxTemplateBase64)
      return std::unexpected(bad(kId, "template exceeds 32 MiB or has no data"));
    auto d = io::base64_decode(*text);
    if (!d || d->empty() || d->size() > kMaxTemplateBytes)
      return std::unexpected(bad(kId, "invalid template data"));
    decoded = std::move(*d);
    data = decoded;
  }
  if (xlsx::sniff(data) != xlsx::SniffedFormat::Xlsx)
    return std::unexpected(bad(kId, "template must be an unencrypted OOXML workbook"));
  auto opened = io::open_bytes_using(*name, data, std::nullopt, false, io::package_reader());
  if (!opened) return std::unexpected(std::move(opened.error()));
  model::Workbook& wb = opened->workbook;
  wb.source_dir.reset();
  wb.source_path.reset();
  const std::string title = fmt::format("{}.{}", text_or(path_text::file_stem(*name), "Workbook"),
                                        wb.vba_project ? "xlsm" : "xlsx");
  const std::size_t index =
      session.add_document(DocState::new_with_trust(std::move(wb), std::nullopt, title, true));
  return Json{{"index", index},
              {"title", session.docs[session.active].display_title()},
              {"warnings", strings(opened->warnings)},
              {"templateCopy", true}};
}

Result open(Session& session, const Json& params) {
  if (session.prepared_open) {
    PreparedOpen prepared = std::move(*session.prepared_open);
    session.prepared_open.reset();
    const std::string name(
        str_param(params, "name").value_or(str_param(params, "path").value_or("Book.xlsx")));
    return admit_open(session, params, name, std::move(prepared), true);
  }
  if (auto text = str_param(params, "base64")) {
    if (text->size() > kMaxBase64Chars)
      return std::unexpected(EngineError::message(std::string(io::kTooLargeFile)));
    auto bytes = io::base64_decode(*text);
    if (!bytes) return std::unexpected(bad("file.open", "invalid base64"));
    const std::string name(str_param(params, "name").value_or("Book.xlsx"));
    return open_loaded(session, params, name, *bytes);
  }
  if (auto path = str_param(params, "path")) {
    const std::string p(*path);
    for (std::size_t i = 0; i < session.docs.size(); ++i)
      if (session.docs[i].path && same_file(session.docs[i].path->string(), p)) {
        session.set_active(i);
        return Json{{"index", i}, {"alreadyOpen", true}};
      }
    auto bytes = io::read_file(p);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return open_loaded(session, params, p, *bytes);
  }
  session.ui_requests.push_back(UiRequest{"dialog", std::string("open"), Json::object()});
  return Json();
}

Result execute_bytes(Session& session, std::string_view id, const Json& params,
                     std::span<const std::uint8_t> bytes) {
  if (id == "file.open") {
    if (bytes.size() > io::kMaxFileBytes)
      return std::unexpected(EngineError::message(std::string(io::kTooLargeFile)));
    const std::string name(str_param(params, "name").value_or("Book.xlsx"));
    return open_loaded(session, params, name, bytes);
  }
  if (id == "file.newFromTemplate") return new_from_template_input(session, params, bytes);
  return std::unexpected(bad(id, "command does not accept binary file input"));
}

Result open_loaded(Session& session, const Json& params, std::string_view name,
                   std::span<const std::uint8_t> bytes) {
  std::optional<std::string> password;
  if (auto p = str_param(params, "password")) password = std::string(*p);
  const std::optional<FileKind> kind = file_kind_from_path(name);
  if (kind == FileKind::Native) {
    auto prepared = io::prepared::prepare_open(name, bytes, password);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return admit_open(session, params, name, std::move(*prepared), true);
  }
  using S = xlsx::SniffedFormat;
  const S content = xlsx::sniff(bytes);
  const bool csv_as_text = bool_param(params, "csvAsText").value_or(false);
  auto opened = io::open_bytes_using(name, bytes, password, csv_as_text, io::package_reader());
  if (!opened) return std::unexpected(std::move(opened.error()));
  PreparedOpen prepared;
  prepared.workbook = WorkbookRef::make(std::move(opened->workbook));
  prepared.warnings = std::move(opened->warnings);
  prepared.imported = kind == FileKind::Xls || kind == FileKind::Xlsb || kind == FileKind::Ods ||
                      content == S::Xlsb || content == S::Ods || content == S::Xls;
  prepared.decrypted = content == S::EncryptedPackage;
  prepared.ooxml = content == S::Xlsx || content == S::EncryptedPackage;
  return admit_open(session, params, name, std::move(prepared), false);
}

Result admit_open(Session& session, const Json& params, std::string_view name,
                  PreparedOpen prepared, bool in_background) {
  const std::optional<FileKind> kind = file_kind_from_path(name);
  const bool native_title = prepared.conversation && prepared.imported && kind == FileKind::Native;
  const auto path_param = str_param(params, "path");
  model::Workbook& wb = prepared.workbook.make_mut();
  if (path_param) {
    auto dir = io::source_dir(*path_param);
    auto abs = io::source_path(*path_param);
    wb.source_dir = dir ? std::optional<std::filesystem::path>(*dir) : std::nullopt;
    wb.source_path = abs ? std::optional<std::filesystem::path>(*abs) : std::nullopt;
  } else {
    wb.source_dir.reset();
    wb.source_path = std::filesystem::path(std::string(name));
  }
  std::string title;
  if (prepared.imported)
    title = fmt::format("{} (imported).{}", text_or(path_text::file_stem(name), "Book"),
                        native_title ? "qarnc" : "xlsx");
  else
    title = text_or(path_text::file_name(name), "Book");
  std::optional<std::filesystem::path> path;
  if (path_param && !prepared.imported) path = std::filesystem::path(std::string(*path_param));

  if (is_pristine_blank(session)) session.close_document(0);
  DocState doc = [&] {
    if (!in_background)
      return DocState::new_with_trust(std::move(wb), std::move(path), title, true);
    CalcHandle calc;
    calc->rebuild(*prepared.workbook);
    calc->carry_from(*prepared.calc);
    return DocState::with_calc(std::move(prepared.workbook), std::move(calc), std::move(path),
                               title, true);
  }();
  if (prepared.conversation) {
    if (auto r = doc.set_conversation(std::move(*prepared.conversation)); !r)
      return std::unexpected(std::move(r.error()));
    doc.saved_conversation = doc.conversation;
  }
  if (prepared.decrypted) {
    if (auto p = str_param(params, "password"))
      doc.password = FilePassword::make(*p);
    else
      doc.password.reset();
  }
  if (native_title)
    doc.source_kind = FileKind::Native;
  else if (!kind && prepared.ooxml)
    doc.source_kind = FileKind::Xlsx;
  const std::size_t index = session.add_document(std::move(doc));

  std::vector<std::string> shown;
  for (const std::string& w : prepared.warnings)
    if (w != io::kPasswordNotice) shown.push_back(w);
  if (!shown.empty()) {
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(5, shown.size()); ++i) {
      if (i) text += "\n\n";
      text += shown[i];
    }
    if (shown.size() > 5)
      text += fmt::format("\n\n{} additional import warnings.", shown.size() - 5);
    session.ui_requests.push_back(UiRequest{"notice", std::nullopt, Json{{"text", text}}});
  }
  const DocState* active = session.active_doc();
  if (!active) return std::unexpected(EngineError::no_workbook());
  Json sheets = Json::array();
  for (const auto& sheet : active->workbook->sheets) sheets.push_back(sheet->name);
  return Json{{"index", index},
              {"title", active->display_title()},
              {"sheets", std::move(sheets)},
              {"warnings", strings(prepared.warnings)}};
}

Result conversation(Session& session, const Json& params) {
  if (params.is_object() && params.contains("conversation")) {
    auto read = core::from_json_tree<Conversation>(params.at("conversation"));
    if (!read) return std::unexpected(bad("file.conversation", read.error()));
    auto doc = session.doc_mut();
    if (!doc) return std::unexpected(std::move(doc.error()));
    if (auto r = (*doc)->set_conversation(std::move(*read)); !r)
      return std::unexpected(std::move(r.error()));
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  std::string text;
  core::JsonWriter w(text);
  json_write(w, *d->conversation);
  if (auto r = w.finish(); !r) return std::unexpected(EngineError::message(r.error()));
  return Json::parse(text);
}

Result legacy_source(Session& session, const Json& params) {
  constexpr std::string_view kId = "file.legacySource";
  if (params.is_object()) {
    if (auto f = params.find("format"); f != params.end() && !(f->is_string() && *f == "xls"))
      return std::unexpected(bad(kId, "format must be xls"));
    if (auto d = params.find("include_data"); d != params.end() && !d->is_boolean())
      return std::unexpected(bad(kId, "include_data must be a boolean"));
  }
  if (!session.active_doc()) return std::unexpected(EngineError::no_workbook());
  // Workbooks keep a legacy original only when read by the legacy workbook reader, which is
  // not part of this program yet; so there is never one to hand out.
  return Json{{"available", false}, {"originalOnly", true}};
}

}  // namespace tabrix::engine::cmd::file
