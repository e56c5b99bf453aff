// The document list, windows, and the entry points that feed bytes or prepared opens into
// the pipeline.
#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {

std::optional<std::size_t> Session::doc_index(std::uint64_t window) const noexcept {
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (docs[i].window_id == window) return i;
  return std::nullopt;
}

std::expected<DocState*, EngineError> Session::doc_mut() {
  if (active >= docs.size()) return std::unexpected(EngineError::no_workbook());
  return &docs[active];
}

void Session::activate_record(std::size_t record_index) {
  WindowRecord& rec = windows[record_index];
  if (auto i = doc_index(rec.window)) active = *i;
  if (focus_seq != UINT64_MAX) ++focus_seq;
  rec.stamp = focus_seq;
}

// The most recently focused window, visible ones before hidden ones; a later record wins a
// tie. Restricted to one document when `doc` is given.
bool Session::best_record(std::optional<std::uint64_t> doc, std::size_t& out) const {
  bool found = false;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (doc && windows[i].doc != *doc) continue;
    const auto key = std::make_tuple(!windows[i].hidden, windows[i].stamp);
    if (!found || key >= std::make_tuple(!windows[out].hidden, windows[out].stamp)) {
      out = i;
      found = true;
    }
  }
  return found;
}

std::size_t Session::add_document(DocState doc) {
  if (effective_locale_differs(doc)) {
    const bool clean = !doc.is_dirty();
    doc.workbook_mut().set_display_locale(prefs.format_locale);
    if (clean) doc.saved = doc.workbook;
  }
  windows.push_back(WindowRecord{doc.window_id, doc.doc_id, 0, false});
  const std::uint64_t id = doc.window_id;
  docs.push_back(std::move(doc));
  for (std::size_t r = 0; r < windows.size(); ++r)
    if (windows[r].window == id) {
      activate_record(r);
      break;
    }
  return active;
}

bool Session::effective_locale_differs(const DocState& doc) const {
  const std::string& tag = doc.workbook->display_locale;
  const std::string_view current = tag.empty() ? std::string_view("en-US") : std::string_view(tag);
  if (current == prefs.format_locale) return false;
  return prefs.format_locale.size() <= 64 &&
         std::all_of(prefs.format_locale.begin(), prefs.format_locale.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t Session::new_workbook() {
  std::uint64_t n = 1;
  for (bool taken = true; taken;) {
    taken = false;
    const std::string title = fmt::format("Book{}", n);
    for (const DocState& d : docs)
      if (!d.path && d.title == title) {
        taken = true;
        ++n;
        break;
      }
  }
  model::Workbook wb;
  if (prefs.sheets_in_new_workbook > 1) {
    const std::uint64_t extra = std::min<std::uint64_t>(prefs.sheets_in_new_workbook, 255) - 1;
    for (std::uint64_t i = 0; i < extra; ++i) {
      std::string name = wb.next_sheet_name();
      wb.sheets.push_back(core::Shared<model::Sheet>::make(std::move(name)));
    }
  }
  const std::string title = fmt::format("Book{}", n);
  DocState doc = DocState::new_with_trust(std::move(wb), std::nullopt, title, false);
  doc.auto_title = title;
  return add_document(std::move(doc));
}

void Session::set_active(std::size_t index) {
  if (index >= docs.size()) return;
  const std::uint64_t id = docs[index].window_id;
  for (std::size_t r = 0; r < windows.size(); ++r)
    if (windows[r].window == id) {
      activate_record(r);
      return;
    }
  active = index;
}

void Session::close_document(std::size_t index) {
  if (index >= docs.size()) return;
  const std::optional<std::uint64_t> previous =
      active < docs.size() ? std::optional<std::uint64_t>(docs[active].window_id) : std::nullopt;
  DocState removed = std::move(docs[index]);
  docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
  const std::uint64_t gone = removed.window_id;
  std::erase_if(groups, [&](const OpenGroup& g) { return g.window == gone; });
  std::erase_if(windows, [&](const WindowRecord& w) { return w.window == gone; });
  std::erase(split_windows, gone);
  std::erase(hidden_windows, index);
  for (std::size_t& h : hidden_windows)
    if (h > index) --h;
  if (previous && *previous != gone)
    if (auto i = doc_index(*previous)) {
      active = *i;
      return;
    }
  std::size_t best = 0;
  if (best_record(std::nullopt, best))
    activate_record(best);
  else
    active = 0;
}

Result Session::execute_file_bytes(std::string_view id, Json params,
                                   std::span<const std::uint8_t> bytes) {
  const bool id_ok = id == "file.open" || id == "file.newFromTemplate";
  const bool params_ok =
      !(params.is_object() && (params.contains("path") || params.contains("base64")));
  if (!id_ok || !params_ok)
    return std::unexpected(EngineError::invalid_params(
        id, "binary input requires file.open or file.newFromTemplate without path/base64"));
  return execute_input(id, std::move(params), bytes);
}

Result Session::execute_prepared_open(Json params, PreparedOpen open) {
  if (prepared_open)
    return std::unexpected(EngineError::message("A prepared open is already being admitted"));
  prepared_open = std::move(open);
  Result r = execute_input("file.open", std::move(params));
  prepared_open.reset();
  return r;
}

// --- Windows ---------------------------------------------------------------------------------

std::expected<Target, EngineError> Target::from_json(const Json& params) {
  if (!params.is_object() || params.empty()) return Target{};
  auto read = [&](const char* key) -> std::expected<std::optional<std::uint64_t>, EngineError> {
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
      return std::unexpected(
          EngineError::message(fmt::format("`{}` must be a window or workbook id number", key)));
    return it->get<std::uint64_t>();
  };
  auto window = read("window");
  if (!window) return std::unexpected(window.error());
  if (*window) return Target{Kind::Window, **window};
  auto doc = read("doc");
  if (!doc) return std::unexpected(doc.error());
  if (*doc) return Target{Kind::Doc, **doc};
  return Target{};
}

std::expected<std::uint64_t, EngineError> Session::target_window(const Target& target) const {
  switch (target.kind) {
    case Target::Kind::Active:
      if (const DocState* d = active_doc()) return d->window_id;
      return std::unexpected(EngineError::no_workbook());
    case Target::Kind::Window:
      for (const WindowRecord& w : windows)
        if (w.window == target.id) return target.id;
      return std::unexpected(
          EngineError::message(fmt::format("no open window has id {}", target.id)));
    case Target::Kind::Doc: {
      std::size_t best = 0;
      if (best_record(target.id, best)) return windows[best].window;
      for (const WindowRecord& w : windows)
        if (w.window == target.id) return target.id;
      return std::unexpected(
          EngineError::message(fmt::format("no open workbook has id {}", target.id)));
    }
  }
  return std::unexpected(EngineError::no_workbook());
}

std::expected<std::uint64_t, EngineError> Session::new_window() {
  if (docs.size() >= kMaxWindows)
    return std::unexpected(EngineError::invalid_params("view.newWindow", "at most 64 open views"));
  const DocState* d = active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  DocState copy = *d;
  copy.window_id = next_window_id();
  copy.group.clear();
  const std::uint64_t id = copy.window_id;
  add_document(std::move(copy));
  arrangement = "vertical";
  return id;
}

void Session::hide_window(std::uint64_t window) {
  const auto i = doc_index(window);
  auto rec = std::find_if(windows.begin(), windows.end(),
                          [&](const WindowRecord& w) { return w.window == window; });
  if (!i || rec == windows.end()) return;
  rec->hidden = true;
  if (std::find(hidden_windows.begin(), hidden_windows.end(), *i) == hidden_windows.end())
    hidden_windows.push_back(*i);
  if (*i != active) return;
  std::size_t best = 0;
  if (best_record(std::nullopt, best) && !windows[best].hidden) activate_record(best);
}

void Session::unhide_window(std::uint64_t window) {
  const auto i = doc_index(window);
  auto rec = std::find_if(windows.begin(), windows.end(),
                          [&](const WindowRecord& w) { return w.window == window; });
  if (!i || rec == windows.end()) return;
  rec->hidden = false;
  std::erase(hidden_windows, *i);
  activate_record(static_cast<std::size_t>(rec - windows.begin()));
}

std::optional<std::string> Session::window_title(std::uint64_t window) const {
  auto rec = std::find_if(windows.begin(), windows.end(),
                          [&](const WindowRecord& w) { return w.window == window; });
  const auto i = doc_index(window);
  if (rec == windows.end() || !i) return std::nullopt;
  std::size_t count = 0;
  std::size_t position = 0;
  for (const WindowRecord& w : windows)
    if (w.doc == rec->doc) {
      ++count;
      if (w.window == window) position = count;
    }
  const std::string title = docs[*i].display_title();
  return count == 1 ? title : fmt::format("{}:{}", title, position);
}

std::optional<Json> Session::window_list_entry(const WindowRecord& record) const {
  const auto i = doc_index(record.window);
  if (!i) return std::nullopt;
  return Json{{"window", record.window},
              {"doc", record.doc},
              {"index", *i},
              {"title", window_title(record.window).value_or("")},
              {"dirty", docs[*i].is_dirty()},
              {"active", *i == active},
              {"hidden", record.hidden}};
}

}  // namespace tabrix::engine
