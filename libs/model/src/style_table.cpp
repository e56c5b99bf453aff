#include "tabrix/model/style_table.hpp"

#include <algorithm>
#include <limits>

#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

// 32 bits of the record hash: slot position and tag at once. Ids are 32-bit, so a table
// never has more slots than this can address.
std::uint32_t style_hash(const Style& s) noexcept {
  RecordHasher h;
  hash_append(h, s);
  const std::uint64_t v = h.finish();
  return static_cast<std::uint32_t>(v ^ (v >> 32));
}

bool is_locked(const StyleTable& styles, std::uint32_t id) noexcept {
  return styles.get(id).protection.locked;
}

}  // namespace

// The equality index: open addressing over ids into the list, each slot keeping the
// style's hash so that growing never hashes a style again. Eight bytes a slot, at most half
// full; a copy is one flat copy.
class StyleIndex {
 public:
  std::uint32_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

  std::optional<std::uint32_t> find(const std::vector<Style>& styles, const Style& key,
                                    std::uint32_t hash) const noexcept {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.id_plus_one == 0) return std::nullopt;
      if (s.hash == hash && styles[s.id_plus_one - 1] == key) return s.id_plus_one - 1;
    }
  }

  // Enters `id` for the style at that position, replacing the entry of an equal style.
  void assign(const std::vector<Style>& styles, std::uint32_t id, std::uint32_t hash) {
    reserve_one();
    const std::size_t mask = slots_.size() - 1;
    const Style& key = styles[id];
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id_plus_one == 0) {
        s = Slot{id + 1, hash};
        ++count_;
        return;
      }
      if (s.hash == hash && styles[s.id_plus_one - 1] == key) {
        s.id_plus_one = id + 1;
        return;
      }
    }
  }

  // Enters `id` for a style known to have no entry yet.
  void insert_new(std::uint32_t id, std::uint32_t hash) {
    reserve_one();
    place(Slot{id + 1, hash});
    ++count_;
  }

  void clear() noexcept {
    slots_.clear();
    count_ = 0;
  }

  template <class F>
  void for_each_id(F&& f) const {
    for (const Slot& s : slots_)
      if (s.id_plus_one != 0) f(s.id_plus_one - 1);
  }

 private:
  struct Slot {
    std::uint32_t id_plus_one = 0;  // 0: empty
    std::uint32_t hash = 0;
  };

  void place(Slot slot) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].id_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  void reserve_one() {
    if ((std::size_t{count_} + 1) * 2 <= slots_.size()) return;
    std::vector<Slot> old = std::exchange(slots_, {});
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& s : old)
      if (s.id_plus_one != 0) place(s);
  }

  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

struct StyleTable::Data {
  std::vector<Style> styles;
  StyleIndex index;
};

const Style& default_style() noexcept {
  // Never destroyed: readers on other threads may still hold it while the process ends.
  static const Style* style = new Style();
  return *style;
}

StyleTable::StyleTable() : StyleTable(with_default(Style())) {}
StyleTable::StyleTable(core::Shared<Data> data) noexcept : data_(std::move(data)) {}
StyleTable::StyleTable(const StyleTable& o) noexcept = default;
StyleTable::StyleTable(StyleTable&& o) noexcept = default;
StyleTable& StyleTable::operator=(const StyleTable& o) noexcept = default;
StyleTable& StyleTable::operator=(StyleTable&& o) noexcept = default;
StyleTable::~StyleTable() = default;

StyleTable StyleTable::with_default(Style first) {
  auto data = core::Shared<Data>::make();
  Data& d = data.make_mut();
  d.styles.push_back(std::move(first));
  d.index.insert_new(0, style_hash(d.styles[0]));
  return StyleTable(std::move(data));
}

StyleTable StyleTable::from_list(std::vector<Style> styles) {
  auto data = core::Shared<Data>::make();
  data.make_mut().styles = std::move(styles);
  return StyleTable(std::move(data));
}

const Style& StyleTable::get(std::uint32_t id) const noexcept {
  const Data* d = data_.get();
  if (!d || d->styles.empty()) return default_style();
  return id < d->styles.size() ? d->styles[id] : d->styles[0];
}

std::span<const Style> StyleTable::styles() const noexcept {
  if (!data_) return {};
  return data_->styles;
}

std::uint32_t StyleTable::size() const noexcept {
  return data_ ? static_cast<std::uint32_t>(data_->styles.size()) : 0;
}

bool StyleTable::index_stale() const noexcept {
  return data_ && data_->index.empty() && !data_->styles.empty();
}

std::optional<std::uint32_t> StyleTable::find(const Style& style) const noexcept {
  if (!data_) return std::nullopt;
  return data_->index.find(data_->styles, style, style_hash(style));
}

void StyleTable::rebuild_index() {
  Data& d = data_.make_mut();
  d.index.clear();
  for (std::size_t i = 0; i < d.styles.size(); ++i)
    d.index.assign(d.styles, static_cast<std::uint32_t>(i), style_hash(d.styles[i]));
}

std::uint32_t StyleTable::intern(Style style) {
  // Normalise first, so that a style differing from a held one only by a gradient that is
  // not shown or a built-in id that no longer fits its code finds that style.
  if (style.gradient && !style.effective_gradient()) style.gradient = {};
  if (style.num_fmt_builtin && !builtin_id_fits(*style.num_fmt_builtin, style.num_fmt.text()))
    style.num_fmt_builtin.reset();

  if (index_stale()) rebuild_index();
  const std::uint32_t hash = style_hash(style);
  if (data_) {
    if (auto id = data_->index.find(data_->styles, style, hash)) return *id;
  }
  // Only an append takes the block for this table: looking up a style held already leaves
  // a shared table shared.
  Data& d = data_.make_mut();
  const auto id = static_cast<std::uint32_t>(d.styles.size());
  d.styles.push_back(std::move(style));
  d.index.insert_new(id, hash);
  return id;
}

bool operator==(const StyleTable& a, const StyleTable& b) noexcept {
  if (a.data_.same(b.data_)) return true;
  const std::span<const Style> sa = a.styles();
  const std::span<const Style> sb = b.styles();
  if (!std::equal(sa.begin(), sa.end(), sb.begin(), sb.end())) return false;
  const std::uint32_t na = a.data_ ? a.data_->index.size() : 0;
  const std::uint32_t nb = b.data_ ? b.data_->index.size() : 0;
  if (na != nb) return false;
  if (na == 0) return true;
  bool equal = true;
  a.data_->index.for_each_id([&](std::uint32_t id) {
    if (equal && b.find(sa[id]) != id) equal = false;
  });
  return equal;
}

// --- Changes ------------------------------------------------------------------------------

void set_fill_color(Style& s, Color color) {
  if (color.kind == Color::Kind::Auto)
    s.fill = Fill{};
  else
    s.fill = Fill{PatternType::Solid, color, Color::automatic()};
  s.gradient = {};
}

void set_font_name(Style& s, std::string_view name) {
  s.font.name.assign(name);
  s.font.charset.reset();
  s.font.family.reset();
}

void step_indent(Style& s, int step) {
  constexpr int kMaxIndent = 250;
  const long long sum = static_cast<long long>(s.align.indent) + step;
  s.align.indent = static_cast<std::uint8_t>(std::clamp<long long>(sum, 0, kMaxIndent));
  if (sum > 0) {
    switch (s.align.h) {
      case HAlign::General:
      case HAlign::Center:
      case HAlign::Fill:
      case HAlign::Justify:
      case HAlign::CenterAcross:
        s.align.h = HAlign::Left;
        break;
      default:
        break;
    }
  }
}

void set_num_fmt(Style& s, NumFmt code, std::optional<std::uint32_t> builtin) {
  if (builtin && !builtin_id_fits(*builtin, code.text())) builtin.reset();
  s.num_fmt = std::move(code);
  s.num_fmt_builtin = builtin;
}

void apply_border_preset(Style& s, std::string_view preset, Color color, BorderStyle style,
                         CellEdges at) {
  const BorderLine line{style, color};
  const BorderLine thick{BorderStyle::Thick, color};
  const BorderLine dbl{BorderStyle::Double, color};
  Borders& b = s.borders;
  auto outside = [&](const BorderLine& l) {
    if (at.first_row) b.top = l;
    if (at.last_row) b.bottom = l;
    if (at.first_col) b.left = l;
    if (at.last_col) b.right = l;
  };
  if (preset == "all") {
    b.left = b.right = b.top = b.bottom = line;
  } else if (preset == "none") {
    b = Borders{};
  } else if (preset == "top") {
    if (at.first_row) b.top = line;
  } else if (preset == "bottom") {
    if (at.last_row) b.bottom = line;
  } else if (preset == "left") {
    if (at.first_col) b.left = line;
  } else if (preset == "right") {
    if (at.last_col) b.right = line;
  } else if (preset == "outside") {
    outside(line);
  } else if (preset == "thickOutside") {
    outside(thick);
  } else if (preset == "inside") {
    if (!at.first_row) b.top = line;
    if (!at.last_row) b.bottom = line;
    if (!at.first_col) b.left = line;
    if (!at.last_col) b.right = line;
  } else if (preset == "insideHorizontal") {
    if (!at.first_row) b.top = line;
    if (!at.last_row) b.bottom = line;
  } else if (preset == "insideVertical") {
    if (!at.first_col) b.left = line;
    if (!at.last_col) b.right = line;
  } else if (preset == "topBottom") {
    if (at.first_row) b.top = line;
    if (at.last_row) b.bottom = line;
  } else if (preset == "thickBottom") {
    if (at.last_row) b.bottom = thick;
  } else if (preset == "doubleBottom") {
    if (at.last_row) b.bottom = dbl;
  } else if (preset == "topThickBottom") {
    if (at.first_row) b.top = line;
    if (at.last_row) b.bottom = thick;
  } else if (preset == "topDoubleBottom") {
    if (at.first_row) b.top = line;
    if (at.last_row) b.bottom = dbl;
  } else if (preset == "diagonalUp") {
    b.diag_up = line;
  } else if (preset == "diagonalDown") {
    b.diag_down = line;
  }
}

void apply_range_borders(Style& s, const std::map<std::string, EdgeSetting, std::less<>>& edges,
                         CellEdges at) {
  auto apply = [&](BorderLine& side, std::string_view name) {
    const auto it = edges.find(name);
    if (it == edges.end()) return;
    const EdgeSetting& e = it->second;
    if (e.style == BorderStyle::None) {
      side = BorderLine{};
      return;
    }
    side.style = e.style;
    if (e.color) side.color = *e.color;
  };
  Borders& b = s.borders;
  apply(b.top, at.first_row ? "top" : "insideHorizontal");
  apply(b.bottom, at.last_row ? "bottom" : "insideHorizontal");
  apply(b.left, at.first_col ? "left" : "insideVertical");
  apply(b.right, at.last_col ? "right" : "insideVertical");
  apply(b.diag_down, "diagonalDown");
  apply(b.diag_up, "diagonalUp");
}

void apply_named_style(Style& s, const Style& named, std::string_view requested_name) {
  static constexpr std::string_view kNumberFormatStyles[] = {"Comma", "Comma [0]", "Currency",
                                                             "Currency [0]", "Percent"};
  const bool format_only = std::find(std::begin(kNumberFormatStyles), std::end(kNumberFormatStyles),
                                     requested_name) != std::end(kNumberFormatStyles);
  if (format_only) {
    set_num_fmt(s, named.num_fmt, named.num_fmt_builtin);
    return;
  }
  if (named.num_fmt.text() == "General") {
    NumFmt own = std::move(s.num_fmt);
    const std::optional<std::uint32_t> own_builtin = s.num_fmt_builtin;
    s = named;
    set_num_fmt(s, std::move(own), own_builtin);
    return;
  }
  s = named;
}

// --- Deleting lines of a protected sheet --------------------------------------------------

LockedLines LockedLines::of(const Sheet& sheet, const StyleTable& styles, bool columns) {
  // The checked lines are columns: the rows cross them, and the other way round.
  const LineMap& crossing = columns ? sheet.rows : sheet.cols;
  LockedLines out;
  out.columns = columns;
  std::uint32_t with_style = 0;
  for (const auto& [index, info] : crossing) {
    if (!info.style) continue;
    ++with_style;
    if (is_locked(styles, *info.style)) out.locked.push_back(index);
  }
  out.without_style = (columns ? kSheetRows : kSheetCols) - with_style;
  return out;
}

bool line_unlocked(const Sheet& sheet, const StyleTable& styles, const LockedLines& crossing,
                   std::uint32_t line) {
  const bool column = crossing.columns;
  // Positions along the line of its stored cells, ascending.
  std::vector<std::uint32_t> stored;
  if (column) {
    for (auto entry : sheet.cells.iter_range({{0, line}, {kSheetRows - 1, line}})) {
      if (is_locked(styles, entry.cell.style)) return false;
      stored.push_back(entry.at.row);
    }
  } else {
    for (auto entry : sheet.cells.row(line, 0, kSheetCols - 1)) {
      if (is_locked(styles, entry.cell.style)) return false;
      stored.push_back(entry.col);
    }
  }
  if (stored.size() == (column ? kSheetRows : kSheetCols)) return true;

  const LineMap& own_lines = column ? sheet.cols : sheet.rows;
  const LineMap& crossing_lines = column ? sheet.rows : sheet.cols;
  std::optional<std::uint32_t> own_style;
  if (auto it = own_lines.find(line); it != own_lines.end()) own_style = it->second.style;

  // A row's own style comes before any column's for its cells without a record.
  if (!column && own_style) return !is_locked(styles, *own_style);
  // Crossing lines with a locked style of their own need a stored (unlocked) cell here.
  for (std::uint32_t at : crossing.locked)
    if (!std::binary_search(stored.begin(), stored.end(), at)) return false;
  if (column && own_style && !is_locked(styles, *own_style)) return true;
  if (own_style || is_locked(styles, 0)) {
    // What is left falls to a locked style: every crossing line without a style of its own
    // must be covered by a stored cell.
    std::uint32_t covered = 0;
    for (std::uint32_t at : stored) {
      auto it = crossing_lines.find(at);
      if (it == crossing_lines.end() || !it->second.style) ++covered;
    }
    return covered == crossing.without_style;
  }
  return true;
}

std::expected<void, std::string> check_lines_protection(const Sheet& sheet,
                                                        const StyleTable& styles, bool columns,
                                                        std::uint32_t first, std::uint32_t count,
                                                        bool insert_or_move) {
  if (!sheet.protection) return {};
  const SheetProtection& p = *sheet.protection;
  const auto refuse = [] { return std::unexpected(std::string(kProtectedSheetMessage)); };
  if (insert_or_move) {
    if (columns ? p.insert_columns : p.insert_rows) return {};
    return refuse();
  }
  if (!(columns ? p.delete_columns : p.delete_rows)) return refuse();
  if (count == 0) return {};
  const std::uint64_t max_line = (columns ? kSheetCols : kSheetRows) - 1;
  const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{first} + count - 1, max_line);
  const LockedLines crossing = LockedLines::of(sheet, styles, columns);
  for (std::uint64_t line = first; line <= last; ++line)
    if (!line_unlocked(sheet, styles, crossing, static_cast<std::uint32_t>(line))) return refuse();
  return {};
}

}  // namespace tabrix::model
