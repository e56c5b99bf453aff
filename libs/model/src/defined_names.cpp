#include "tabrix/model/defined_names.hpp"

#include <deque>
#include <variant>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {

using formula::Expr;

namespace {

// The qualifier that keeps a name text to workbook-wide names.
constexpr std::string_view kWorkbookQualifier = "[0]!";

// Parses a name's or a reference's text the way the rules for names do: the decimal-point
// convention, and union commas only where a defined name's formula is read.
formula::ParseResult parse(std::string_view text, bool union_commas) {
  return formula::parse_top(text, /*comma_decimal=*/false, union_commas);
}

const Expr& without_parens(const Expr& e) noexcept {
  const Expr* p = &e;
  while (const auto* paren = p->get_if<Expr::Paren>()) {
    if (!paren->inner) break;
    p = paren->inner.get();
  }
  return *p;
}

// True when `spell` would change the spelling of some call in `expr`.
bool respells(const Expr& expr, const SpellCalls& spell) {
  bool changes = false;
  expr.walk([&](const Expr& node) {
    if (changes) return;
    if (const auto* call = node.get_if<Expr::Call>()) {
      const std::string* s = spell.spelling_for(call->name);
      if (s && *s != call->name) changes = true;
    }
  });
  return changes;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// LAMBDA names and their call spelling

bool is_lambda_formula(std::string_view formula) noexcept {
  while (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
  formula = core::trim_white_space(formula);
  return core::ascii_istarts_with(formula, "LAMBDA(");
}

bool is_lambda_name(const DefinedName& name) noexcept {
  return is_lambda_formula(name.formula);
}

const std::string* SpellCalls::spelling_for(std::string_view function) const noexcept {
  for (const std::string& s : spellings_)
    if (core::ascii_iequals(s, function)) return &s;
  return nullptr;
}

Expr SpellCalls::operator()(Expr node) const {
  if (auto* call = node.get_if<Expr::Call>())
    if (const std::string* s = spelling_for(call->name)) call->name = *s;
  return node;
}

std::vector<std::string> Workbook::lambda_names() const {
  std::vector<std::string> out;
  for (const DefinedName& n : names)
    if (is_lambda_name(n)) out.push_back(n.name);
  return out;
}

Expr Workbook::name_call_case(Expr expr) const {
  std::vector<std::string> spellings = lambda_names();
  if (spellings.empty()) return expr;
  return std::move(expr).map(SpellCalls(std::move(spellings)));
}

void Workbook::apply_name_call_case() {
  std::vector<std::string> spellings = lambda_names();
  if (spellings.empty()) return;
  const SpellCalls spell(std::move(spellings));

  struct Noted {
    core::CellRef at;
    core::Shared<Formula> formula;
  };
  std::vector<Noted> noted;
  for (auto& handle : sheets) {
    noted.clear();
    handle->cells.for_each([&](core::CellRef at, const Cell& cell) {
      if (!cell.has_formula()) return;
      const Formula& old = *cell.formula();
      // A formula whose text does not parse is left as it is.
      old.visit_expr([&](const Expr& expr) {
        if (!respells(expr, spell)) return;
        Formula fresh = Formula::from_expr(Expr(expr).map(spell));
        fresh.array = old.array;
        fresh.implicit_intersection = old.implicit_intersection;
        fresh.dynamic = old.dynamic;
        noted.push_back({at, core::Shared<Formula>::make(std::move(fresh))});
      });
    });
    if (noted.empty()) continue;  // stays shared
    Sheet& sheet = make_exclusive(handle);
    for (Noted& n : noted)
      if (Cell* cell = sheet.cells.get_mut(n.at.row, n.at.col))
        cell->set_formula(std::move(n.formula));
  }

  for (DefinedName& n : names) {
    formula::ParseResult parsed = parse(n.formula, /*union_commas=*/true);
    if (!parsed || !respells(*parsed, spell)) continue;
    n.formula = formula::print(std::move(*parsed).map(spell));
  }
}

// ---------------------------------------------------------------------------------------
// Name references

NameRef Workbook::parsed_name_reference(std::size_t sheet, std::string_view text) const noexcept {
  NameRef out;
  if (text.starts_with(kWorkbookQualifier)) {
    out.kind = NameRef::Kind::Unqualified;
    out.name = text.substr(kWorkbookQualifier.size());
    for (const DefinedName& n : names)
      if (!n.scope && core::ascii_iequals(n.name, out.name)) {
        out.defined = &n;
        break;
      }
    return out;
  }
  if (const std::size_t bang = text.rfind('!'); bang != std::string_view::npos) {
    const auto qualifier = sheet_index(text.substr(0, bang));
    if (!qualifier) return out;  // Invalid
    out.kind = NameRef::Kind::Qualified;
    out.sheet = *qualifier;
    out.name = text.substr(bang + 1);
    out.defined = name(out.name, *qualifier);
    return out;
  }
  out.kind = NameRef::Kind::Unqualified;
  out.name = text;
  out.defined = name(text, sheet);
  return out;
}

NameRefOwned Workbook::name_reference(std::size_t sheet, std::string_view text) const {
  formula::ParseResult parsed = parse(core::trim_white_space(text), /*union_commas=*/false);
  if (!parsed) return {};
  const auto* node = without_parens(*parsed).get_if<Expr::Name>();
  if (!node) return {};
  const NameRef found = parsed_name_reference(sheet, node->name);
  return NameRefOwned{found.kind, found.sheet, std::string(found.name), found.defined};
}

std::optional<std::vector<Area>> Workbook::reference_areas(std::size_t sheet,
                                                           std::string_view text) const {
  formula::ParseResult parsed = parse(core::trim_white_space(text), /*union_commas=*/false);
  if (!parsed) return std::nullopt;

  struct Item {
    const Expr* expr;
    std::size_t sheet;
    std::size_t depth;
  };
  // Parsed formulas of the names met; a deque keeps the items' pointers into it valid.
  std::deque<Expr> formulas;
  std::vector<Item> work{{&*parsed, sheet, 0}};
  std::size_t budget = kMaxNameExpansions;
  std::vector<Area> areas;

  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    const Expr& e = *item.expr;
    if (const auto* ref = e.get_if<Expr::Ref>()) {
      std::size_t on = item.sheet;
      if (const auto* named = ref->ref.sheet.as_named()) {
        const auto found = sheet_index(named->name);
        if (!found) return std::nullopt;
        on = *found;
      } else if (ref->ref.sheet.as_span()) {
        return std::nullopt;
      }
      if (on >= sheets.size()) return std::nullopt;
      areas.push_back(Area{on, ref->ref.range()});
    } else if (const auto* name_node = e.get_if<Expr::Name>()) {
      if (item.depth >= kMaxNameLevels || budget == 0) return std::nullopt;
      const NameRef found = parsed_name_reference(item.sheet, name_node->name);
      if (found.is_invalid() || !found.defined) return std::nullopt;
      formula::ParseResult definition = parse(found.defined->formula, /*union_commas=*/true);
      if (!definition) return std::nullopt;
      formulas.push_back(std::move(*definition));
      const std::size_t scope = found.defined->scope.value_or(item.sheet);
      work.push_back({&formulas.back(), scope, item.depth + 1});
      --budget;
    } else if (const auto* bin = e.get_if<Expr::Binary>();
               bin && bin->op == formula::BinOp::Union && bin->left && bin->right) {
      // The left operand is taken next, so areas come out in text order.
      work.push_back({bin->right.get(), item.sheet, item.depth});
      work.push_back({bin->left.get(), item.sheet, item.depth});
    } else if (const auto* paren = e.get_if<Expr::Paren>(); paren && paren->inner) {
      work.push_back({paren->inner.get(), item.sheet, item.depth});
    } else {
      return std::nullopt;
    }
  }
  return areas;
}

// ---------------------------------------------------------------------------------------
// Function names shown to the user

std::string_view function_display_name(const Workbook* workbook, formula::FormulaLocale language,
                                       std::string_view canonical) noexcept {
  if (!workbook) return canonical;
  const std::string_view candidate = formula::function_name(language, canonical);
  if (candidate == canonical) return canonical;
  // A translation that is also a name or a table of the document would read as that name.
  if (workbook->name(candidate, workbook->active_sheet) || workbook->table(candidate))
    return canonical;
  return candidate;
}

std::vector<std::string_view> function_display_names(const Workbook* workbook,
                                                     formula::FormulaLocale language,
                                                     std::span<const std::string_view> canonical) {
  std::vector<std::string_view> out;
  out.reserve(canonical.size());
  for (std::string_view name : canonical)
    out.push_back(function_display_name(workbook, language, name));
  return out;
}

}  // namespace tabrix::model
