#include "tabrix/xlsx/sheet_read.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "byte_scan.hpp"
#include "fmt/format.h"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/xlsx/read.hpp"
#include "tabrix/xlsx/sheet_settings.hpp"
#include "tabrix/xlsx/tables.hpp"

namespace tabrix::xlsx::sheet_read {

namespace {

using formula::Expr;
using model::Cell;
using model::Formula;

constexpr std::uint64_t kMaxArrayRanges = 65'536;
constexpr std::uint64_t kMaxArrayCells = 16'000'000;
constexpr std::uint64_t kMaxMemberScan = 16'000'000;
constexpr std::uint64_t kFreeSharedCost = 4'096;
constexpr std::uint64_t kFormulaBudget = 1ULL << 28;
constexpr std::uint64_t kMaxColumnEntries = 1'000'000;

using xml::trim_ascii;

// An optional "+" and decimal digits, at most 64 bits.
std::optional<std::uint64_t> read_index(std::string_view t) noexcept {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> read_signed(std::string_view t) noexcept {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  if (neg) {
    if (v > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return v == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                          : -static_cast<std::int64_t>(v);
  }
  if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// Plain decimals of at most 15 significant digits and 22 places: the digits and the power
// of ten are both exact doubles, so one correctly rounded division gives the correctly
// rounded value, the same as the general conversion. Nothing for any other text.
std::optional<double> short_decimal(std::string_view t) noexcept {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = t.data();
  const char* const e = p + t.size();
  const bool neg = p < e && *p == '-';
  if (neg) ++p;
  std::uint64_t m = 0;
  int significant = 0, places = 0;
  bool point = false, digit = false;
  for (; p < e; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      digit = true;
      if (m != 0 || c != '0') ++significant;
      if (significant > 15) return std::nullopt;
      m = m * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++places;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit || places > 22) return std::nullopt;
  const double v = static_cast<double>(m) / kPow10[places];
  return neg ? -v : v;
}

std::optional<double> read_plain_f64(std::string_view t) noexcept {
  if (t.empty()) return std::nullopt;
  if (t[0] == '+') {
    t.remove_prefix(1);
    if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  }
  if (const auto quick = short_decimal(t)) return quick;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

struct ArrayRange {
  std::uint32_t r0, c0, r1, c1;
  friend auto operator<=>(const ArrayRange&, const ArrayRange&) = default;
};

struct Shared {
  std::string text;
  core::Shared<Expr> expr;
  std::uint32_t row = 0, col = 0;
  std::uint64_t cost = 0;
};

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t shared_cost(std::string_view text, const Expr* expr) {
  std::uint64_t nodes = 0;
  if (expr) expr->walk([&](const Expr&) { nodes = sat_add(nodes, 1); });
  const std::uint64_t node_cost = nodes > UINT64_MAX / 96 ? UINT64_MAX : nodes * 96;
  return sat_add(sat_add(64, 2 * static_cast<std::uint64_t>(text.size())), node_cost);
}

// Warnings a cell can raise, each reported once per sheet.
enum Latch : std::uint32_t {
  kBadNumber = 1u << 0,
  kBadDate = 1u << 1,
  kMissingShared = 1u << 2,
  kLongInline = 1u << 3,
  kBadMetadata = 1u << 4,
  kRichMismatch = 1u << 5,
  kDataTable = 1u << 6,
  kMissingMaster = 1u << 7,
  kMasterUnread = 1u << 8,
};

constexpr std::string_view kLatchText[] = {
    "some numeric cells could not be read",
    "some date cells could not be read",
    "some cells refer to missing shared strings",
    "Some inline cell strings exceed 32,767 UTF-16 units. Their text was retained.",
    "some cells have unsupported or missing value metadata; kept their scalar fallback (cell "
    "pictures may be missing)",
    "rich error metadata does not match the cell's scalar error; kept its scalar fallback",
    "what-if data tables are not supported; kept their values",
    "a shared formula refers to a missing master cell; kept the cached value",
    "a shared formula refers to a master cell whose formula could not be read; kept the cached "
    "value",
};

using Opt = std::optional<std::string_view>;

// The first value of a name counts, as with the element accessors.
void keep_first(Opt& slot, std::string_view v) noexcept {
  if (!slot) slot = v;
}
std::optional<std::uint32_t> opt_u32(const Opt& o) noexcept {
  return o ? xml::read_u32(*o) : std::nullopt;
}
std::optional<bool> opt_bool(const Opt& o) noexcept {
  return o ? xml::read_bool(*o) : std::nullopt;
}
std::optional<double> opt_f64(const Opt& o) noexcept {
  return o ? xml::read_f64(*o) : std::nullopt;
}

// The attributes the reader looks at, picked out once per element so that a cell costs
// no search and no allocation.
struct RowAttrs {
  Opt r, s, ht, custom_height, hidden, collapsed, outline, custom_format;
  void add(std::string_view k, std::string_view v) noexcept {
    if (k == "r")
      keep_first(r, v);
    else if (k == "s")
      keep_first(s, v);
    else if (k == "ht")
      keep_first(ht, v);
    else if (k == "customHeight")
      keep_first(custom_height, v);
    else if (k == "hidden")
      keep_first(hidden, v);
    else if (k == "collapsed")
      keep_first(collapsed, v);
    else if (k == "outlineLevel")
      keep_first(outline, v);
    else if (k == "customFormat")
      keep_first(custom_format, v);
  }
};

struct FormulaAttrs {
  Opt t, si, ref;
  void add(std::string_view k, std::string_view v) noexcept {
    if (k == "t")
      keep_first(t, v);
    else if (k == "si")
      keep_first(si, v);
    else if (k == "ref")
      keep_first(ref, v);
  }
};

// One cell element as the reader needs it, from a parsed element or from the row scanner.
struct CellView {
  Opt r, s, t, vm, cm;
  Opt v;  // the first "v" child's text
  bool has_f = false;
  FormulaAttrs f;
  std::string_view f_text;
  const xml::El* is = nullptr;  // the inline string item

  void add(std::string_view k, std::string_view val) noexcept {
    if (k.size() == 1) {
      if (k[0] == 'r')
        keep_first(r, val);
      else if (k[0] == 's')
        keep_first(s, val);
      else if (k[0] == 't')
        keep_first(t, val);
    } else if (k == "vm") {
      keep_first(vm, val);
    } else if (k == "cm") {
      keep_first(cm, val);
    }
  }

  static CellView of(const xml::El& c) {
    CellView out;
    for (const auto& [k, val] : c.attrs) out.add(k, val);
    if (const xml::El* v = c.child("v")) out.v = v->text;
    if (const xml::El* f = c.child("f")) {
      out.has_f = true;
      for (const auto& [k, val] : f->attrs) out.f.add(k, val);
      out.f_text = f->text;
    }
    out.is = c.child("is");
    return out;
  }
};

// Reads a row's bytes without building elements, for rows made only of plain cells: "c"
// elements with "v" and "f" children whose texts hold no references, CDATA or carriage
// returns and whose attributes are plain ASCII without prefixes. Anything else leaves the
// row to the element path, so both always give the same cells.
class RowScanner {
 public:
  // The length of the row element at the start of `b`, with `row` and `cells` filled in;
  // 0 when the row is not plain; `kRawMore` when the bytes end first.
  std::size_t scan(std::string_view b, std::uint64_t room, RowAttrs& row,
                   std::vector<CellView>& cells) {
    in_.reset(b);
    if (row_element(room, row, cells)) return in_.taken();
    return in_.short_input() ? xml::kRawMore : 0;
  }

 private:
  bool row_element(std::uint64_t room, RowAttrs& row, std::vector<CellView>& cells) {
    bool empty = false;
    if (!in_.start("<row") ||
        !in_.attrs([&](std::string_view k, std::string_view v) { row.add(k, v); }, empty) || empty)
      return false;
    // Elements the element path would hold for this row, for the parser's limit.
    std::uint64_t elements = 1;
    for (;;) {
      in_.skip_ws();
      if (!in_.need(3) || in_.at(0) != '<') return false;
      if (in_.at(1) == '/') return in_.literal("</row>") && elements <= room;
      if (!in_.start("<c")) return false;
      CellView& cell = cells.emplace_back();
      ++elements;
      bool cell_empty = false;
      if (!in_.attrs([&](std::string_view k, std::string_view v) { cell.add(k, v); }, cell_empty))
        return false;
      if (!cell_empty && !cell_children(cell, elements)) return false;
    }
  }

  bool cell_children(CellView& cell, std::uint64_t& elements) {
    for (;;) {
      in_.skip_ws();
      if (!in_.need(4) || in_.at(0) != '<') return false;
      if (in_.at(1) == '/') return in_.literal("</c>");
      if (in_.at(1) == 'v' && in_.at(2) == '>') {
        in_.skip(3);
        std::string_view t;
        if (!in_.text(t) || !in_.literal("</v>")) return false;
        keep_first(cell.v, t);
      } else if (in_.literal("<v/>")) {
        keep_first(cell.v, std::string_view());
      } else if (in_.start("<f")) {
        FormulaAttrs fa;
        bool f_empty = false;
        if (!in_.attrs([&](std::string_view k, std::string_view v) { fa.add(k, v); }, f_empty))
          return false;
        std::string_view ft;
        if (!f_empty && (!in_.text(ft) || !in_.literal("</f>"))) return false;
        if (!cell.has_f) {
          cell.has_f = true;
          cell.f = fa;
          cell.f_text = ft;
        }
      } else {
        return false;
      }
      ++elements;
    }
  }

  scan::Cursor in_;
};

struct PendingHeight {
  std::uint32_t row;
  float px;
};

class SheetReader {
 public:
  SheetReader(Ctx& ctx, model::Sheet& sheet, bool keep_array_values)
      : ctx_(ctx), sheet_(sheet), keep_array_values_(keep_array_values) {}

  std::uint64_t rows_seen() const noexcept { return rows_seen_; }

  Result<void> row(const xml::El& row) {
    cells_.clear();
    RowAttrs attrs;
    for (const auto& [k, v] : row.attrs) attrs.add(k, v);
    for (const xml::El& c : row.children)
      if (c.name == "c") cells_.push_back(CellView::of(c));
    return apply_row(attrs, cells_);
  }

  // The row at the start of `bytes`, when the scanner can read it: its length, 0 to leave
  // it to the element path, or `kRawMore`.
  Result<std::size_t> raw_row(std::string_view bytes, std::uint64_t room) {
    cells_.clear();
    RowAttrs attrs;
    const std::size_t n = scanner_.scan(bytes, room, attrs, cells_);
    if (n == 0 || n == xml::kRawMore) return n;
    if (auto r = apply_row(attrs, cells_); !r) return fail(std::move(r.error()));
    return n;
  }

  Result<void> apply_row(const RowAttrs& row, const std::vector<CellView>& cells) {
    ++rows_seen_;
    std::uint32_t index = next_row_;
    if (row.r) {
      const auto v = xml::read_u32(*row.r);
      if (v) {
        if (*v == 0) {
          ++dropped_;
          return {};
        }
        index = *v - 1;
      }
    }
    if (index >= kMaxRows) {
      ++dropped_;
      return {};
    }
    const std::uint32_t prev_next = next_row_;
    next_row_ = index + 1;
    row_layout(row, index);
    std::uint32_t next_col = 0;
    std::optional<std::uint32_t> largest;
    // Cells whose order proves them new are stored together when the row ends.
    batch_cols_.clear();
    batch_.clear();
    for (const CellView& c : cells) {
      std::uint32_t r = index, col = next_col;
      if (c.r) {
        const auto a1 = core::parse_a1_prefix(trim_ascii(*c.r));
        if (!a1 || !a1->rest.empty()) {
          ++dropped_;
          continue;
        }
        r = a1->row;
        col = a1->col;
      }
      if (col >= kMaxCols || r >= kMaxRows) {
        ++dropped_;
        continue;
      }
      if (!(r == index && col >= next_col)) misplaced_ = sat_add(misplaced_, 1);
      const bool maybe_old = r != index || index < prev_next || (largest && col <= *largest);
      if (maybe_old) {
        flush_batch(index);
        if (sheet_.cells.get(r, col)) repeated_ = sat_add(repeated_, 1);
      }
      largest = largest ? std::max(*largest, col) : col;
      auto cell = read_cell(c, r, col);
      if (!cell) {
        flush_batch(index);
        return fail(std::move(cell.error()));
      }
      if (cell->has_formula() && cell->formula()->implicit_intersection)
        ctx_.formula_cells.push_back(core::CellRef{r, col});
      if (maybe_old) {
        sheet_.cells.set(r, col, std::move(*cell));
      } else {
        batch_cols_.push_back(col);
        batch_.push_back(std::move(*cell));
      }
      next_col = col + 1;
    }
    flush_batch(index);
    return {};
  }

  void finish_warnings(std::string_view name) {
    for (std::uint32_t i = 0; i < std::size(kLatchText); ++i)
      if (latched_ & (1u << i)) ctx_.report.warn(kLatchText[i]);
    if (repeated_ > 0)
      ctx_.report.warn(fmt::format(
          "Sheet \"{}\" contains {} repeated cell addresses. Later records were applied.", name,
          repeated_));
    if (misplaced_ > 0)
      ctx_.report.warn(fmt::format(
          "Sheet \"{}\" contains {} misplaced or out-of-order cells. Explicit addresses were used.",
          name, misplaced_));
    if (dropped_ > 0)
      ctx_.report.warn(fmt::format(
          "sheet \"{}\": {} cells or rows outside the 1,048,576 \xC3\x97 16,384 grid were dropped",
          name, dropped_));
  }

  // Heights without a custom mark are kept only where they differ from the sheet's default
  // row height, which the sheet format element sets after the rows were read.
  void settle_row_heights() {
    for (const PendingHeight& p : heights_) {
      auto it = sheet_.rows.find(p.row);
      if (it == sheet_.rows.end() || it->second.custom || it->second.size != p.px) continue;
      if (std::abs(p.px - sheet_.default_row_height) > 0.5F) continue;
      it->second.size.reset();
      const model::LineInfo& l = it->second;
      if (!l.style && !l.hidden && !l.collapsed && l.outline == 0) sheet_.rows.erase(it);
    }
  }

  std::uint16_t digit_width() const noexcept { return digit_width_.value_or(7); }
  void set_digit_width(std::optional<std::uint16_t> d) { digit_width_ = d; }

  std::uint32_t style_of(std::uint32_t xf) const noexcept {
    return xf < ctx_.xf_style_ids.size() ? ctx_.xf_style_ids[xf] : 0;
  }

 private:
  void latch(Latch l) noexcept { latched_ |= l; }

  void flush_batch(std::uint32_t row) {
    if (batch_.empty()) return;
    sheet_.cells.append_row(row, batch_cols_, batch_);
    batch_cols_.clear();
    batch_.clear();
  }

  void row_layout(const RowAttrs& row, std::uint32_t index) {
    model::LineInfo info;
    std::optional<float> h_px;
    if (const auto ht = opt_f64(row.ht)) {
      const double pt = *ht > 0 ? std::min(*ht, 409.5) : 0.0;
      h_px = static_cast<float>(pt * 4.0 / 3.0);
    }
    if (h_px && opt_bool(row.custom_height) == true) {
      info.size = h_px;
      info.custom = true;
    } else if (h_px) {
      info.size = h_px;
      heights_.push_back({index, *h_px});
    }
    info.hidden = opt_bool(row.hidden).value_or(false);
    info.collapsed = opt_bool(row.collapsed).value_or(false);
    info.outline =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(opt_u32(row.outline).value_or(0), 7));
    if (opt_bool(row.custom_format) == true)
      if (const auto s = opt_u32(row.s)) info.style = style_of(*s);
    if (info.style || info.custom || info.hidden || info.collapsed || info.outline > 0 || info.size)
      sheet_.rows[index] = info;
    else if (!sheet_.rows.empty())
      sheet_.rows.erase(index);
  }

  core::Value number_value(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) return {};
    const auto v = read_plain_f64(text);
    if (!v) {
      latch(kBadNumber);
      return {};
    }
    return core::Value::number(*v == 0 ? 0.0 : *v);
  }

  Result<Cell> read_cell(const CellView& c, std::uint32_t r, std::uint32_t col) {
    Cell cell;
    if (c.s)
      if (const auto xf = xml::read_u32(*c.s)) cell.style = style_of(*xf);
    const std::optional<std::string_view>& v = c.v;
    const std::string_view t = c.t.value_or("n");
    if (t == "inlineStr") {
      if (c.is) {
        auto item = rich_text::read_item(*c.is, ctx_.palette);
        if (!item) return fail(std::move(item.error()));
        if (xml::exceeds_cell_text(item->text.as_text())) latch(kLongInline);
        cell.value = std::move(item->text);
        if (item->rich) cell.set_rich_text(std::move(item->rich));
      } else if (v) {
        string_value(cell, *v);
      }
    } else if (v) {
      if (t == "b") {
        const std::string_view x = trim_ascii(*v);
        cell.value = core::Value::boolean(x == "true" || x == "TRUE" || x == "1");
      } else if (t == "d") {
        const std::string_view x = trim_ascii(*v);
        const auto serial = parse_iso_datetime(
            x, ctx_.date1904 ? core::DateSystem::D1904 : core::DateSystem::D1900);
        if (serial)
          cell.value = core::Value::number(*serial);
        else if (!x.empty())
          latch(kBadDate);
      } else if (t == "e") {
        cell.value =
            core::Value::error(core::parse_error(trim_ascii(*v)).value_or(core::CellError::Value));
      } else if (t == "s") {
        if (const auto i = read_index(trim_ascii(*v))) {
          if (*i < ctx_.shared_strings.size()) {
            const rich_text::Item& item = ctx_.shared_strings[*i];
            cell.value = item.text;
            if (item.rich) cell.set_rich_text(item.rich);
          } else {
            latch(kMissingShared);
          }
        }
      } else if (t == "str") {
        string_value(cell, *v);
      } else {
        cell.value = number_value(*v);
      }
    }

    const richdata::RichValue* rich_entry = nullptr;
    if (const auto& vm = c.vm; vm && *vm != "0") {
      const auto i = read_index(*vm);
      if (!i || *i == 0 || *i > ctx_.rich_values.size() || !ctx_.rich_values[*i - 1]) {
        latch(kBadMetadata);
      } else {
        rich_entry = &*ctx_.rich_values[*i - 1];
        if (const auto* pic = std::get_if<core::Shared<model::CellPicture>>(rich_entry)) {
          sheet_.cell_pictures[core::CellRef{r, col}] = *pic;
          cell.value = core::Value::error(core::CellError::Value);
          rich_entry = nullptr;
        }
      }
    }
    const bool cm = c.cm.has_value();
    if (c.has_f) {
      auto formula = read_formula(c.f, c.f_text, r, col, cm);
      if (!formula) return fail(std::move(formula.error()));
      if (*formula) cell.set_formula(std::move(*formula));
    }
    if (rich_entry) apply_rich_error(cell, std::get<model::RichError>(*rich_entry));
    if (!cell.has_formula()) array_member(cell, r, col);
    return cell;
  }

  void string_value(Cell& cell, std::string_view raw) {
    std::string text = xml::decode_xstring(raw);
    if (xml::exceeds_cell_text(text)) latch(kLongInline);
    cell.value = core::Value::text(std::move(text));
  }

  void apply_rich_error(Cell& cell, const model::RichError& entry) {
    if (!cell.value.is_error() ||
        (cell.value.as_error() != core::CellError::Value && cell.value.as_error() != entry.error)) {
      latch(kRichMismatch);
      return;
    }
    cell.value = core::Value::error(entry.error);
    if (!entry.subtype && !entry.spill_offset) return;
    model::RichError detail = entry;
    if (cell.has_formula()) detail.formula = cell.formula()->text();
    cell.set_rich_error(core::Shared<model::RichError>::make(std::move(detail)));
  }

  // The file text as the model spells it, parsed once and printed once.
  Formula convert(std::string_view raw) {
    raw = trim_ascii(raw);
    std::string_view body = raw;
    if (!body.empty() && body[0] == '=') body.remove_prefix(1);
    if (ctx_.known_function && raw.find_first_of("dD") != std::string_view::npos) {
      if (auto unwrapped = fmla::unwrap_google_sheets(body, ctx_.known_function)) {
        ctx_.formulas_unwrapped = true;
        return Formula::make(*unwrapped);
      }
    }
    auto parsed = formula::parse_top(body);
    if (!parsed) {
      // Text that does not parse is kept as written; the model drops one more "=" and
      // tries again, so only such text goes through it.
      if (!body.empty() && body[0] == '=') return Formula::make(body);
      model::SavedFormula saved;
      saved.text = std::string(body);
      return Formula::from_saved_text(std::move(saved));
    }
    if (!mentions_param(body)) return Formula::from_expr(std::move(*parsed));
    Expr stripped = fmla::strip_params(*parsed);
    if (stripped == *parsed) return Formula::from_expr(std::move(stripped));
    // A stripped name can print as something else (a parameter named like a cell): go
    // through the text, as the model would.
    return Formula::make(formula::print(stripped));
  }
  // Whether the text spells a LET or LAMBDA parameter, the one thing the file form
  // prefixes inside a tree.
  static bool mentions_param(std::string_view text) noexcept {
    constexpr std::string_view kParam = "_xlpm.";
    for (std::size_t at = text.find('_'); at != std::string_view::npos; at = text.find('_', at + 1))
      if (core::ascii_istarts_with(text.substr(at), kParam)) return true;
    return false;
  }

  Result<core::Shared<Formula>> read_formula(const FormulaAttrs& f, std::string_view f_text,
                                             std::uint32_t r, std::uint32_t c, bool cm) {
    const std::string_view kind = f.t.value_or("normal");
    if (kind == "dataTable") {
      latch(kDataTable);
      return core::Shared<Formula>();
    }
    if (kind == "shared") {
      const auto si = opt_u32(f.si);
      if (!si) return core::Shared<Formula>();
      if (trim_ascii(f_text).empty()) return dependent(*si, r, c, cm);
      Formula formula = convert(f_text);
      Shared master;
      master.row = r;
      master.col = c;
      master.expr = formula.held_expr();
      master.cost = shared_cost(formula.text(), master.expr ? &*master.expr : nullptr);
      master.text = formula.text();
      masters_[*si] = std::move(master);
      return flagged(std::move(formula), cm);
    }
    Formula formula = convert(f_text);
    if (formula.text().empty()) return core::Shared<Formula>();
    if (kind == "array") {
      core::RangeRef range = core::RangeRef::cell({r, c});
      if (f.ref)
        if (const auto parsed = core::RangeRef::parse(*f.ref)) range = *parsed;
      record_array(range);
      if (!cm) formula.array = range;
      formula.implicit_intersection = false;
      formula.dynamic = cm;
      return core::Shared<Formula>::make(std::move(formula));
    }
    return flagged(std::move(formula), cm);
  }

  static core::Shared<Formula> flagged(Formula formula, bool cm) {
    formula.implicit_intersection = !cm;
    formula.dynamic = cm;
    return core::Shared<Formula>::make(std::move(formula));
  }

  Result<core::Shared<Formula>> dependent(std::uint32_t si, std::uint32_t r, std::uint32_t c,
                                          bool cm) {
    const auto it = masters_.find(si);
    if (it == masters_.end()) {
      latch(kMissingMaster);
      return core::Shared<Formula>();
    }
    const Shared& m = it->second;
    if (!m.expr && core::utf8_char_count(m.text) > formula::kMaxFormulaChars)
      return fail(IoError::too_large("shared formula master exceeds the supported formula length"));
    const std::uint64_t charge = m.cost > kFreeSharedCost ? m.cost - kFreeSharedCost : 0;
    if (ctx_.formula_budget > UINT64_MAX - charge || ctx_.formula_budget + charge > kFormulaBudget)
      return fail(IoError::too_large("shared formula expansion exceeds the workbook memory limit"));
    ctx_.formula_budget += charge;
    if (!m.expr) {
      // The master's text did not parse, so it cannot be moved to this cell: keep the value.
      latch(kMasterUnread);
      return core::Shared<Formula>();
    }
    Expr moved = formula::shift_relative(*m.expr, static_cast<std::int64_t>(r) - m.row,
                                         static_cast<std::int64_t>(c) - m.col);
    return flagged(Formula::from_expr(std::move(moved)), cm);
  }

  void record_array(core::RangeRef range) {
    if (keep_array_values_) return;
    const std::uint64_t rows = std::uint64_t{range.end.row} - range.start.row + 1;
    const std::uint64_t cols = std::uint64_t{range.end.col} - range.start.col + 1;
    const std::uint64_t area = rows * cols;
    if (area <= 1 || array_list_.size() >= kMaxArrayRanges || array_cells_ + area > kMaxArrayCells)
      return;
    const ArrayRange a{range.start.row, range.start.col, range.end.row, range.end.col};
    if (!array_set_.insert(a).second) return;
    array_cells_ += area;
    array_list_.push_back(a);
  }

  void array_member(Cell& cell, std::uint32_t r, std::uint32_t c) {
    if (array_list_.empty() || member_scan_ > kMaxMemberScan) return;
    member_scan_ += array_list_.size();
    for (const ArrayRange& a : array_list_) {
      if (r < a.r0 || r > a.r1 || c < a.c0 || c > a.c1) continue;
      if (r == a.r0 && c == a.c0) continue;
      cell.value = core::Value();
      return;
    }
  }

  Ctx& ctx_;
  model::Sheet& sheet_;
  bool keep_array_values_;
  std::vector<ArrayRange> array_list_;
  std::set<ArrayRange> array_set_;
  std::unordered_map<std::uint32_t, Shared> masters_;
  std::uint64_t array_cells_ = 0;
  std::uint64_t member_scan_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t repeated_ = 0;
  std::uint64_t misplaced_ = 0;
  std::uint64_t rows_seen_ = 0;
  std::uint32_t next_row_ = 0;
  std::uint32_t latched_ = 0;
  std::vector<PendingHeight> heights_;
  std::optional<std::uint16_t> digit_width_;
  std::vector<CellView> cells_;
  std::vector<std::uint32_t> batch_cols_;
  std::vector<Cell> batch_;
  RowScanner scanner_;
};

// Pixels of a width in characters of the default font's widest digit.
float col_pixels(double w, std::uint16_t digit) {
  if (!(w > 0)) return 0;
  const double d = std::clamp<double>(digit == 0 ? 1 : digit, 1, 256);
  return static_cast<float>(std::trunc((std::trunc(128 / d) + 256 * std::min(w, 255.0)) / 256 * d));
}

void sheet_format(model::Sheet& sheet, const xml::El& e, std::optional<std::uint16_t> measured) {
  const std::uint16_t digit = measured.value_or(7);
  if (const auto h = e.attr_f64("defaultRowHeight"); h && *h > 0)
    sheet.default_row_height = static_cast<float>(std::min(*h, 409.5) * 4.0 / 3.0);
  const auto def = e.attr_f64("defaultColWidth");
  const auto base = e.attr_f64("baseColWidth");
  if (def) {
    if (*def > 0) sheet.default_col_width = col_pixels(*def, digit);
  } else if (base) {
    const double b = std::clamp(*base, 0.0, 255.0);
    sheet.default_col_width = static_cast<float>(std::ceil((b * digit + 5) / 8) * 8);
  }
  const bool base_ok = base && *base >= 0 && *base <= 255;
  if (base_ok || def) {
    model::SourceColWidth src;
    src.base_width = base_ok ? base : std::nullopt;
    src.default_width = def;
    src.pixels = sheet.default_col_width;
    sheet.source_default_col_width = src;
  }
}

Result<void> columns(model::Sheet& sheet, const xml::El& cols, std::uint16_t digit,
                     std::uint64_t& budget, const SheetReader& reader, std::string_view name) {
  for (const xml::El& col : cols.children) {
    if (col.name != "col") continue;
    const auto min = col.attr_u32("min");
    const auto max = col.attr_u32("max");
    if (!min || !max || *min < 1 || *min > kMaxCols || *min > *max) continue;
    const std::uint32_t first = *min - 1;
    const std::uint32_t last = std::min(*max, kMaxCols) - 1;
    model::LineInfo info;
    if (const auto w = col.attr_f64("width")) {
      const float px = col_pixels(*w, digit);
      if (col.attr_bool("customWidth") == true || px != sheet.default_col_width) {
        info.size = px;
        if (*w >= 0 && *w <= 255) {
          const double back = tables::px_to_col_width_with_digit(digit, px);
          if (back != *w) info.source_col_width = std::pair<float, double>(px, *w);
        }
      }
    }
    info.hidden = col.attr_bool("hidden").value_or(false);
    info.collapsed = col.attr_bool("collapsed").value_or(false);
    info.outline = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(col.attr_u32("outlineLevel").value_or(0), 7));
    if (const auto s = col.attr_u32("style")) {
      const std::uint32_t id = reader.style_of(*s);
      if (id != 0) info.style = id;
    }
    if (!(info.hidden || info.collapsed || info.outline > 0 || info.size || info.source_col_width ||
          info.style))
      continue;
    const std::uint64_t span = std::uint64_t{last} - first + 1;
    if (span > budget)
      return fail(IoError::too_large(fmt::format(
          "sheet \"{}\": more than {} expanded column assignments", name, kMaxColumnEntries)));
    budget -= span;
    for (std::uint32_t c = first; c <= last; ++c) sheet.cols[c] = info;
  }
  return {};
}

// The default font's widest digit: measured from an installed face (none is available to
// this library yet), or the rule for Malgun Gothic, which stands in for its metrics.
std::optional<std::uint16_t> default_digit_width(const Ctx& ctx) {
  const std::uint32_t id = ctx.xf_style_ids.empty() ? 0 : ctx.xf_style_ids[0];
  const model::Style& style =
      id < ctx.style_table.size() ? ctx.style_table.get(id) : ctx.style_table.get(0);
  const std::string& family = style.font.name;
  if (family.size() == 13 && (core::ascii_iequals(family, "malgun gothic") ||
                              family == "\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95")) {
    const double d = std::round(style.font.size * 8.0 / 11.0);
    return static_cast<std::uint16_t>(std::clamp(d, 1.0, 256.0));
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parse_iso_datetime(std::string_view text, core::DateSystem system) {
  while (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  std::optional<std::string_view> date, time;
  if (const auto t = text.find('T'); t != std::string_view::npos) {
    if (t > 0) date = text.substr(0, t);
    time = text.substr(t + 1);
  } else if (text.find(':') != std::string_view::npos) {
    time = text;
  } else {
    date = text;
  }
  double day = 0;
  if (date) {
    // Plain "-" separators, so a leading "-" leaves the year empty; a fourth field is ignored.
    std::int64_t f[3];
    std::string_view rest = *date;
    for (int i = 0; i < 3; ++i) {
      const auto dash = rest.find('-');
      if (dash == std::string_view::npos && i < 2) return std::nullopt;
      const auto v = read_signed(rest.substr(0, dash));
      if (!v) return std::nullopt;
      f[i] = *v;
      rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    }
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31) return std::nullopt;
    const auto serial = core::serial_from_ymd(system, f[0], f[1], f[2]);
    if (!serial) return std::nullopt;
    day = *serial;
  }
  double secs = 0;
  if (time) {
    std::string_view t = *time;
    if (const auto plus = t.find('+'); plus != std::string_view::npos) t = t.substr(0, plus);
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const auto colon = t.find(':');
      const std::string_view field = t.substr(0, colon);
      double v = 0;
      auto [p, ec] =
          std::from_chars(field.data(), field.data() + field.size(), v, std::chars_format::fixed);
      if (field.empty() || ec != std::errc() || p != field.data() + field.size())
        return std::nullopt;
      parts[i] = v;
      if (colon == std::string_view::npos) break;
      t = t.substr(colon + 1);
    }
    if (!(parts[0] >= 0 && parts[0] < 24 && parts[1] >= 0 && parts[1] < 60 && parts[2] >= 0 &&
          parts[2] < 61))
      return std::nullopt;
    secs = parts[0] * 3600 + parts[1] * 60 + parts[2];
  }
  return day + secs / 86400.0;
}

Result<model::Sheet> read_sheet(Ctx& ctx, std::string_view path, std::string_view name,
                                bool keep_array_values) {
  if (!ctx.package.has(path)) return fail(IoError::invalid(fmt::format("missing part {}", path)));
  auto rels = ctx.package.rels(path);
  if (!rels) return fail(std::move(rels.error()));
  model::Sheet sheet{name};
  ctx.formula_cells.clear();
  SheetReader reader(ctx, sheet, keep_array_values);
  reader.set_digit_width(default_digit_width(ctx));

  const std::string_view stream[] = {"row"};
  const xml::RawHook raw = [&](std::string_view bytes, std::uint64_t room) {
    return reader.raw_row(bytes, room);
  };
  auto root = ctx.package.stream_xml(
      path, stream, [&](xml::El&& row) { return reader.row(row); },
      ctx.scan_plain ? &raw : nullptr);
  xml::El empty_root;
  const xml::El* top = nullptr;
  if (root && *root) {
    top = &**root;
  } else {
    IoError err =
        root ? IoError::invalid(fmt::format("missing part {}", path)) : std::move(root.error());
    const bool damage = err.kind == IoError::Kind::Xml || err.kind == IoError::Kind::Invalid;
    if (!damage || is_cancellation(err)) return fail(std::move(err));
    ctx.report.warn(fmt::format("sheet \"{}\" is damaged ({}); kept {} rows", name, err.display(),
                                reader.rows_seen()));
    top = &empty_root;
  }
  reader.finish_warnings(name);
  ctx.cf_ext_ids.clear();
  std::uint64_t column_budget = kMaxColumnEntries;
  for (const xml::El& child : top->children) {
    if (child.name == "sheetFormatPr") {
      sheet_format(sheet, child, default_digit_width(ctx));
    } else if (child.name == "cols") {
      if (auto r = columns(sheet, child, reader.digit_width(), column_budget, reader, name); !r)
        return fail(std::move(r.error()));
    }
  }
  reader.settle_row_heights();
  read_settings(ctx, *top, sheet);
  sheet.source_col_digit_width = default_digit_width(ctx);
  return sheet;
}

}  // namespace tabrix::xlsx::sheet_read
