#include "tabrix/engine/doc_state.hpp"

#include <nlohmann/json.hpp>

#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/cmd/stash.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
namespace {

std::atomic<std::uint64_t> g_next_id{1};

bool is_native(const std::optional<FileKind>& kind) {
  return kind && *kind == FileKind::Native;
}

}  // namespace

std::uint64_t next_window_id() noexcept {
  return g_next_id.fetch_add(1, std::memory_order_relaxed);
}

DocState DocState::with_calc(model::Workbook workbook, CalcHandle calc,
                             std::optional<std::filesystem::path> path, std::string title,
                             bool from_file) {
  return with_calc(WorkbookRef::make(std::move(workbook)), std::move(calc), std::move(path),
                   std::move(title), from_file);
}

DocState DocState::with_calc(WorkbookRef workbook, CalcHandle calc,
                             std::optional<std::filesystem::path> path, std::string title,
                             bool from_file) {
  DocState d;
  const nlohmann::json scripts = cmd::stash::get(*workbook, "_pv_scripts");
  d.scripts_trusted = !scripts.is_object() || scripts.empty();
  for (const auto& sheet : workbook->sheets)
    if (sheet->view_selected && !sheet->chart_sheet &&
        sheet->visibility == model::Visibility::Visible)
      d.group.push_back(sheet->name);
  if (d.group.size() < 2) d.group.clear();
  const model::Sheet* active = workbook->sheet(workbook->active_sheet);
  d.selection = Selection::at(active ? active->view_active : core::CellRef{});
  d.workbook = std::move(workbook);
  d.saved = d.workbook;
  d.calc = std::move(calc);
  d.path = std::move(path);
  d.title = std::move(title);
  d.conversation = core::Shared<Conversation>::make();
  d.saved_conversation = core::Shared<Conversation>::make();
  d.window_id = next_window_id();
  d.doc_id = d.window_id;
  d.from_file = from_file;
  return d;
}

DocState DocState::new_with_trust(model::Workbook workbook,
                                  std::optional<std::filesystem::path> path, std::string title,
                                  bool from_file) {
  CalcHandle calc;
  calc->recalc_all(workbook);
  return with_calc(std::move(workbook), std::move(calc), std::move(path), std::move(title),
                   from_file);
}

DocState DocState::from_saved(model::Workbook workbook, std::optional<std::filesystem::path> path,
                              std::string title, bool from_file) {
  CalcHandle calc;
  calc->rebuild(workbook);
  return with_calc(std::move(workbook), std::move(calc), std::move(path), std::move(title),
                   from_file);
}

std::string DocState::display_title() const {
  if (path) {
    const std::filesystem::path name = path->filename();
    if (!name.empty() && name != "." && name != "..") {
      // Invalid UTF-8 becomes U+FFFD, so the title is always showable text.
      const std::string raw = name.string();
      std::string out;
      std::size_t i = 0;
      while (i < raw.size()) {
        const auto c = static_cast<unsigned char>(raw[i]);
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        bool ok = len > 0 && i + len <= raw.size();
        for (std::size_t k = 1; ok && k < len; ++k)
          ok = (static_cast<unsigned char>(raw[i + k]) >> 6) == 2;
        if (ok) {
          out.append(raw, i, len);
          i += len;
        } else {
          out += "\xEF\xBF\xBD";
          ++i;
        }
      }
      return out;
    }
  }
  return title;
}

bool DocState::is_dirty() const {
  if (modified) return true;
  if (!workbook.same(saved)) return true;
  if (!is_native(file_kind_from_path(display_title()))) return false;
  return !(*conversation == *saved_conversation);
}

void DocState::mark_saved() {
  saved = workbook;
  saved_conversation = conversation;
  modified = false;
}

SaveSnapshot DocState::save_snapshot() const {
  return SaveSnapshot{std::nullopt, workbook, conversation, password};
}

void DocState::mark_snapshot_saved(const SaveSnapshot& snapshot) {
  if (snapshot.name) {
    const std::string& n = *snapshot.name;
    const bool adopt = (!path && auto_title && *auto_title == title) ||
                       is_native(file_kind_from_path(n)) ||
                       is_native(file_kind_from_path(display_title()));
    if (adopt) {
      title = n;
      path.reset();
      auto_title.reset();
    }
  }
  saved = snapshot.workbook;
  saved_conversation = snapshot.conversation;
  const bool same_password = (!snapshot.password && !password) ||
                             (snapshot.password && password && snapshot.password->same(*password));
  modified = !same_password;
}

std::expected<void, EngineError> DocState::set_conversation(Conversation next) {
  if (auto r = Conversation::validate(next); !r) return r;
  if (next == *conversation) return {};
  conversation = core::Shared<Conversation>::make(std::move(next));
  if (conversation_revision != UINT64_MAX) ++conversation_revision;
  return {};
}

void DocState::store_view(const std::vector<std::pair<std::size_t, core::CellRef>>& top_left) {
  const model::Workbook& wb = *workbook;
  bool differs = false;
  for (const auto& [index, cell] : top_left)
    if (index < wb.sheets.size() && wb.sheets[index]->view_top_left != cell) differs = true;
  const model::Sheet* active = wb.sheet(wb.active_sheet);
  if (active && active->view_active != selection.active) differs = true;
  if (!differs) return;
  const bool was_clean = !is_dirty();
  model::Workbook& w = workbook_mut();
  for (const auto& [index, cell] : top_left)
    if (index < w.sheets.size() && w.sheets[index]->view_top_left != cell)
      w.sheet_mut(index)->view_top_left = cell;
  if (w.sheet(w.active_sheet) && w.sheet(w.active_sheet)->view_active != selection.active)
    w.sheet_mut(w.active_sheet)->view_active = selection.active;
  if (was_clean) saved = workbook;
}

model::Workbook& DocState::workbook_mut() {
  return model::make_exclusive(workbook);
}

}  // namespace tabrix::engine
