#include "tabrix/xlsx/array_formula.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "tabrix/core/ascii.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::xlsx::array_formula {

namespace {

using formula::Expr;

constexpr std::uint32_t kBudget = 16'384;
constexpr std::uint32_t kMaxDepth = 64;

struct Shape {
  bool array = false;
  bool lifted = false;
};

// Where a function takes an array; any other position with an array forces the call.
enum class Takes : std::uint8_t {
  All,
  First,
  Second,
  FirstTwo,
  SecondThird,
  FromSecond,
  FromThird,
  AllButSecond,
  FirstAndOdd,
  Even
};

const std::unordered_map<std::string_view, Takes>& takes_table() {
  static const std::unordered_map<std::string_view, Takes> table = [] {
    std::unordered_map<std::string_view, Takes> t;
    for (std::string_view f :
         {"OR",          "SUM",       "MIN",        "MAX",        "VAR",         "AND",
          "XOR",         "RSQ",       "ROW",        "MINA",       "MAXA",        "MODE",
          "VARP",        "KURT",      "SKEW",       "ROWS",       "COUNT",       "SUMSQ",
          "STDEV",       "VAR.S",     "VAR.P",      "DEVSQ",      "COVAR",       "SLOPE",
          "STEYX",       "AREAS",     "ISREF",      "MMULT",      "COUNTA",      "MEDIAN",
          "STDEVP",      "AVEDEV",    "SKEW.P",     "CORREL",     "COLUMN",      "CONCAT",
          "VSTACK",      "HSTACK",    "AVERAGE",    "PRODUCT",    "STDEV.S",     "STDEV.P",
          "GEOMEAN",     "HARMEAN",   "SUMXMY2",    "PEARSON",    "COLUMNS",     "MDETERM",
          "AVERAGEA",    "SUMX2MY2",  "SUMX2PY2",   "MINVERSE",   "MODE.SNGL",   "INTERCEPT",
          "TRANSPOSE",   "FREQUENCY", "COUNTBLANK", "SUMPRODUCT", "ANCHORARRAY", "COVARIANCE.P",
          "COVARIANCE.S"})
      t.emplace(f, Takes::All);
    for (std::string_view f : {"IRR",        "MIRR",           "INDEX",          "LARGE",
                               "SMALL",      "QUARTILE",       "QUARTILE.INC",   "QUARTILE.EXC",
                               "PERCENTILE", "PERCENTILE.INC", "PERCENTILE.EXC", "COUNTIF",
                               "OFFSET",     "SORT",           "TAKE",           "DROP",
                               "TOROW",      "TOCOL",          "UNIQUE",         "EXPAND",
                               "WRAPROWS",   "WRAPCOLS",       "CHOOSEROWS",     "CHOOSECOLS"})
      t.emplace(f, Takes::First);
    for (std::string_view f :
         {"RANK", "RANK.EQ", "RANK.AVG", "MATCH", "XMATCH", "VLOOKUP", "HLOOKUP"})
      t.emplace(f, Takes::Second);
    for (std::string_view f : {"XIRR", "TREND", "LINEST", "LOGEST", "GROWTH", "FILTER", "SORTBY",
                               "FORECAST.ETS.STAT", "FORECAST.ETS.SEASONALITY"})
      t.emplace(f, Takes::FirstTwo);
    for (std::string_view f : {"XLOOKUP", "FORECAST.ETS", "FORECAST.ETS.CONFINT"})
      t.emplace(f, Takes::SecondThird);
    for (std::string_view f : {"NPV", "XNPV", "LOOKUP", "SUBTOTAL", "FORECAST", "FORECAST.LINEAR"})
      t.emplace(f, Takes::FromSecond);
    for (std::string_view f : {"TEXTJOIN", "AGGREGATE"}) t.emplace(f, Takes::FromThird);
    for (std::string_view f : {"SUMIF", "AVERAGEIF"}) t.emplace(f, Takes::AllButSecond);
    for (std::string_view f : {"SUMIFS", "AVERAGEIFS", "MINIFS", "MAXIFS"})
      t.emplace(f, Takes::FirstAndOdd);
    t.emplace("COUNTIFS", Takes::Even);
    return t;
  }();
  return table;
}

bool takes_array(std::string_view fn, std::size_t i) {
  const auto& t = takes_table();
  const auto it = t.find(fn);
  if (it == t.end()) return false;
  switch (it->second) {
    case Takes::All:
      return true;
    case Takes::First:
      return i == 0;
    case Takes::Second:
      return i == 1;
    case Takes::FirstTwo:
      return i <= 1;
    case Takes::SecondThird:
      return i == 1 || i == 2;
    case Takes::FromSecond:
      return i >= 1;
    case Takes::FromThird:
      return i >= 2;
    case Takes::AllButSecond:
      return i != 1;
    case Takes::FirstAndOdd:
      return i == 0 || i % 2 == 1;
    case Takes::Even:
      return i % 2 == 0;
  }
  return false;
}

bool one_of(std::string_view fn, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), fn) != names.end();
}

bool array_native(std::string_view fn) {
  return one_of(fn, {"MMULT", "TREND", "LINEST", "LOGEST", "GROWTH", "MDETERM", "MINVERSE",
                     "TRANSPOSE", "FREQUENCY", "SUMPRODUCT"});
}

bool always_array(std::string_view fn) {
  return one_of(fn, {"MAP",       "SCAN",      "MAKEARRAY",  "BYROW",    "BYCOL",      "GROUPBY",
                     "PIVOTBY",   "SEQUENCE",  "RANDARRAY",  "SORT",     "SORTBY",     "FILTER",
                     "UNIQUE",    "TAKE",      "DROP",       "EXPAND",   "TOROW",      "TOCOL",
                     "WRAPROWS",  "WRAPCOLS",  "VSTACK",     "HSTACK",   "CHOOSEROWS", "CHOOSECOLS",
                     "TRANSPOSE", "FREQUENCY", "MMULT",      "MINVERSE", "TREND",      "LINEST",
                     "LOGEST",    "GROWTH",    "ANCHORARRAY"});
}

bool is_number(const Expr& e, double v) {
  const auto* n = e.get_if<Expr::Number>();
  return n && n->value == v;
}

const formula::Reference* as_ref(const Expr& e) {
  const auto* r = e.get_if<Expr::Ref>();
  return r ? &r->ref : nullptr;
}

class Scan {
 public:
  Scan(const model::Workbook& wb, std::uint32_t row, std::uint32_t col)
      : wb_(wb), row_(row), col_(col) {}

  Shape expr(const Expr& e, std::size_t sheet, bool ctx, std::uint32_t depth) {
    if (budget_ == 0 || depth >= kMaxDepth) return {true, true};
    --budget_;
    switch (e.kind()) {
      case Expr::Kind::Number:
      case Expr::Kind::Text:
      case Expr::Kind::Bool:
      case Expr::Kind::Error:
      case Expr::Kind::Missing:
        return {};
      case Expr::Kind::Array: {
        const auto& rows = e.as<Expr::Array>().rows;
        return {rows.size() > 1 || (rows.size() == 1 && rows[0].size() > 1), false};
      }
      case Expr::Kind::Ref: {
        const formula::Reference& r = e.as<Expr::Ref>().ref;
        bool array = r.sheet.as_span() != nullptr;
        if (std::holds_alternative<formula::RefKind::Rows>(r.kind) ||
            std::holds_alternative<formula::RefKind::Cols>(r.kind))
          array = true;
        if (const auto* range = std::get_if<formula::RefKind::Range>(&r.kind))
          array =
              array || range->first.row != range->last.row || range->first.col != range->last.col;
        return {array, false};
      }
      case Expr::Kind::Name:
        return name(e.as<Expr::Name>().name, sheet, ctx, depth);
      case Expr::Kind::Struct:
        return structured(*e.as<Expr::Struct>().ref, sheet);
      case Expr::Kind::Unary: {
        const auto& u = e.as<Expr::Unary>();
        const Shape s = expr(*u.operand, sheet, ctx, depth + 1);
        using K = formula::UnOp::Kind;
        if (u.op.kind == K::At) return {false, s.lifted};
        if (u.op.kind == K::Spill || u.op.kind == K::Trim) return {true, s.lifted};
        return {s.array, s.lifted || (s.array && !ctx)};
      }
      case Expr::Kind::Binary:
        return binary(e, sheet, ctx, depth);
      case Expr::Kind::Call:
        return call(e.as<Expr::Call>(), sheet, ctx, depth);
      case Expr::Kind::Invoke:
        return {true, false};
      case Expr::Kind::Paren:
        return expr(*e.as<Expr::Paren>().inner, sheet, ctx, depth + 1);
    }
    return {true, true};
  }

 private:
  Shape name(const std::string& n, std::size_t sheet, bool ctx, std::uint32_t depth) {
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it)
      if (formula::same_name(it->first, n)) return it->second;
    const model::NameRef ref = wb_.parsed_name_reference(sheet, n);
    if (ref.is_invalid()) return {};
    if (ref.defined) {
      auto parsed = formula::parse_top(ref.defined->formula, false, true);
      if (!parsed) return {true, false};
      const std::size_t on = ref.defined->scope ? *ref.defined->scope : sheet;
      std::vector<std::pair<std::string, Shape>> saved;
      saved.swap(scope_);
      const Shape s = expr(*parsed, on, ctx, depth + 1);
      scope_.swap(saved);
      return s;
    }
    if (core::ascii_istarts_with(n, "[0]!")) return {};
    return {wb_.table(n).has_value(), false};
  }

  Shape structured(const formula::StructRef& r, std::size_t sheet) {
    const model::Table* table = nullptr;
    if (!r.table.empty()) {
      if (const auto pos = wb_.table(r.table); pos && pos->first < wb_.sheets.size()) {
        const auto& tables = wb_.sheets[pos->first]->tables;
        if (pos->second < tables.size()) table = &tables[pos->second];
      }
    } else if (sheet < wb_.sheets.size()) {
      table = wb_.sheets[sheet]->table_at(row_, col_);
    }
    bool one_row = false;
    for (formula::StructItem i : r.specifiers)
      one_row = one_row || i == formula::StructItem::Headers || i == formula::StructItem::Totals ||
                i == formula::StructItem::ThisRow;
    bool one_col = false;
    if (r.col_start && !r.col_end)
      one_col = true;
    else if (r.col_start && r.col_end)
      one_col = core::ascii_iequals(*r.col_start, *r.col_end);
    else if (!r.col_start && table)
      one_col = table->columns.size() == 1;
    return {!(one_row && one_col), false};
  }

  Shape binary(const Expr& e, std::size_t sheet, bool ctx, std::uint32_t depth) {
    std::vector<const Expr::Binary*> chain;
    const Expr* at = &e;
    chain.push_back(&at->as<Expr::Binary>());
    at = chain.back()->left.get();
    while (at->is<Expr::Binary>()) {
      if (budget_ == 0) return {true, true};
      --budget_;
      chain.push_back(&at->as<Expr::Binary>());
      at = chain.back()->left.get();
    }
    Shape acc = expr(*at, sheet, ctx, depth + 1);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Shape r = expr(*(*it)->right, sheet, ctx, depth + 1);
      const formula::BinOp op = (*it)->op;
      if (op == formula::BinOp::Range || op == formula::BinOp::Union ||
          op == formula::BinOp::Intersect) {
        acc = {true, acc.lifted || r.lifted};
      } else {
        const bool array = acc.array || r.array;
        acc = {array, acc.lifted || r.lifted || (array && !ctx)};
      }
    }
    return acc;
  }

  bool positive_index(const Expr& e, const Shape* shape) {
    if (const auto* n = e.get_if<Expr::Number>()) return n->value >= 1.0;
    if (const auto* c = e.get_if<Expr::Call>())
      return (c->name == "MATCH" || c->name == "XMATCH") && shape && !shape->array;
    return false;
  }

  Shape call(const Expr::Call& c, std::size_t sheet, bool ctx, std::uint32_t depth) {
    const std::string& fn = c.name;
    const auto& args = c.args;
    if (fn == "LET" && args.size() >= 3) {
      const std::size_t mark = scope_.size();
      bool lifted = false;
      for (std::size_t k = 0; 2 * k + 2 < args.size(); ++k) {
        const auto* n = args[2 * k].get_if<Expr::Name>();
        if (!n) continue;
        const Shape v = expr(args[2 * k + 1], sheet, ctx, depth + 1);
        scope_.emplace_back(n->name, v);
        lifted = lifted || v.lifted;
      }
      const Shape body = expr(args.back(), sheet, ctx, depth + 1);
      scope_.resize(mark);
      return {body.array, body.lifted || lifted};
    }
    if (args.size() >= 256) return {true, true};
    const bool native = array_native(fn);
    std::vector<Shape> shapes;
    shapes.reserve(args.size());
    bool lifted = false, forced = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const bool arg_ctx = ctx || native || (fn == "INDEX" && i == 0);
      const Shape s = expr(args[i], sheet, arg_ctx, depth + 1);
      shapes.push_back(s);
      lifted = lifted || s.lifted;
      if (s.array && !takes_array(fn, i)) {
        forced = true;
        if (!arg_ctx) lifted = true;
      }
    }
    bool array = false;
    if (one_of(fn, {"IF", "IFS", "IFNA", "IFERROR", "SWITCH", "CHOOSE"})) {
      for (const Shape& s : shapes) array = array || s.array;
    } else if (fn == "ROW" || fn == "COLUMN") {
      array = !shapes.empty() && shapes[0].array;
      if (array && !ctx) lifted = true;
    } else if (always_array(fn)) {
      array = true;
    } else if (fn == "INDEX") {
      if (args.size() < 2) {
        array = true;
      } else if (args.size() == 2) {
        const formula::Reference* r = as_ref(args[0]);
        const bool one_col = r && r->range().start.col == r->range().end.col;
        array = !(positive_index(args[1], &shapes[1]) && one_col);
      } else {
        array = !(positive_index(args[1], &shapes[1]) && positive_index(args[2], &shapes[2]));
      }
    } else if (fn == "OFFSET") {
      if (args.size() < 4)
        array = !shapes.empty() && shapes[0].array;
      else if (!is_number(args[3], 1))
        array = true;
      else if (args.size() == 4)
        array = shapes[0].array;
      else
        array = !is_number(args[4], 1);
    } else if (fn == "XLOOKUP") {
      const formula::Reference* look = args.size() >= 3 ? as_ref(args[1]) : nullptr;
      const formula::Reference* ret = args.size() >= 3 ? as_ref(args[2]) : nullptr;
      if (args.size() < 3 || forced || !look || !ret) {
        array = true;
      } else {
        const core::RangeRef l = look->range(), r = ret->range();
        array = l.start.col == l.end.col ? r.start.col != r.end.col : r.start.row != r.end.row;
      }
    } else if (fn == "INDIRECT") {
      const auto* t = args.empty() ? nullptr : args[0].get_if<Expr::Text>();
      if (!t) {
        array = true;
      } else if (args.size() >= 2 && args[1].is<Expr::Bool>() && !args[1].as<Expr::Bool>().value) {
        array = true;
      } else {
        auto parsed = formula::parse_top(t->view());
        array = !parsed || expr(*parsed, sheet, ctx, depth + 1).array;
      }
    } else {
      array = forced || wb_.name(fn, sheet) != nullptr;
    }
    return {array, lifted};
  }

  const model::Workbook& wb_;
  std::uint32_t row_, col_;
  std::uint32_t budget_ = kBudget;
  std::vector<std::pair<std::string, Shape>> scope_;
};

}  // namespace

bool needs_array(const model::Workbook& wb, std::size_t sheet, std::uint32_t row, std::uint32_t col,
                 const model::Formula& formula) {
  const core::Shared<Expr> tree = formula.expr_arc();
  if (!tree) return false;
  Scan scan(wb, row, col);
  const Shape s = scan.expr(*tree, sheet, false, 0);
  if (s.array || s.lifted) return true;
  bool at = false;
  tree->walk([&](const Expr& e) {
    if (const auto* u = e.get_if<Expr::Unary>(); u && u->op.kind == formula::UnOp::Kind::At)
      at = true;
  });
  return at;
}

}  // namespace tabrix::xlsx::array_formula
