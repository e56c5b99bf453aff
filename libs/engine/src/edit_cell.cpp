// Typed input into cells; see edit_cell.hpp for why the checks run in this order.
#include "tabrix/engine/cmd/edit_cell.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit::cell {
namespace {

bool ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The built-in id that goes with an implied code, so files keep writing numFmtId 14/22.
std::optional<std::uint32_t> builtin_of(std::string_view code) {
  if (code == model::kShortDateCode) return model::kBuiltinShortDate;
  if (code == model::kDateTimeCode) return model::kBuiltinDateTime;
  return std::nullopt;
}

std::uint32_t with_format(model::Workbook& wb, std::uint32_t style, std::string_view code) {
  return wb.styles.derive(style, [&](model::Style& s) {
    model::set_num_fmt(s, model::NumFmt::make(code), builtin_of(code));
  });
}

// Formulas whose result is a date or time show as one in a General cell; only the start of
// the text counts, so =TODAY()+1 is a date and =1+TODAY() is not.
std::optional<std::string_view> implied_formula_format(std::string_view text) {
  struct Prefix {
    std::string_view start;
    std::string_view code;
  };
  static constexpr std::array<Prefix, 7> kPrefixes{{
      {"TODAY(", "m/d/yyyy"},
      {"DATE(", "m/d/yyyy"},
      {"EDATE(", "m/d/yyyy"},
      {"EOMONTH(", "m/d/yyyy"},
      {"WORKDAY(", "m/d/yyyy"},
      {"NOW(", "m/d/yyyy h:mm"},
      {"TIME(", "h:mm AM/PM"},
  }};
  for (const Prefix& p : kPrefixes)
    if (core::ascii_istarts_with(text, p.start)) return p.code;
  return std::nullopt;
}

Converted formula_cell(std::string_view text, std::uint32_t style, std::string_view code,
                       model::Workbook& wb) {
  auto parsed = formula::parse_closing_parens(text);
  if (!parsed)
    return std::unexpected(EngineError::message(
        fmt::format("There's a problem with this formula: {}", parsed.error().message)));
  formula::Expr expr = wb.name_call_case(std::move(*parsed));
  if (auto counts = check_arg_counts(expr); !counts) return std::unexpected(counts.error());
  model::Formula f = model::Formula::from_expr(std::move(expr));
  if (code == "General")
    if (auto implied = implied_formula_format(f.text())) style = with_format(wb, style, *implied);
  return model::Cell(core::Value(), core::Shared<model::Formula>::make(std::move(f)), style);
}

}  // namespace

std::uint32_t current_style(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                            std::uint32_t col) {
  const model::Sheet* s = wb.sheet(sheet);
  return s ? s->style_id(row, col) : 0;
}

std::expected<void, EngineError> check_arg_counts(const formula::Expr& expr) {
  std::optional<std::string> refusal;
  expr.walk([&](const formula::Expr& e) {
    if (refusal || e.kind() != formula::Expr::Kind::Call) return;
    const auto& call = e.as<formula::Expr::Call>();
    const functions::FunctionSpec* entry = functions::lookup(call.name);
    if (!entry) return;
    const std::size_t n = call.args.size();
    if (n > formula::kMaxArguments || n < entry->min_args || n > entry->max_args)
      refusal = fmt::format("{} has too {} arguments. Use {}", entry->name,
                            n < entry->min_args ? "few" : "many", entry->syntax);
  });
  if (refusal) return std::unexpected(EngineError::message(std::move(*refusal)));
  return {};
}

Converted input_to_cell(std::string_view input, std::size_t sheet, std::uint32_t row,
                        std::uint32_t col, model::Workbook& wb) {
  std::uint32_t style = current_style(wb, sheet, row, col);
  // A copy: interning below may move the table's styles.
  const std::string code(wb.styles.get(style).num_fmt.text());

  if (input.empty()) {
    if (style == 0) return std::optional<model::Cell>();
    return model::Cell(core::Value(), style);
  }
  if (code == "@") return model::Cell(core::Value::text(input), style);
  if (input.front() == '=') return formula_cell(input.substr(1), style, code, wb);
  if (input.size() > 1 && (input.front() == '+' || input.front() == '-') &&
      (input[1] == '(' || ascii_letter(input[1])) &&
      !core::parse_number_text_in(input, wb.date_system))
    return formula_cell(input, style, code, wb);

  core::TypedInput typed = core::parse_input(input, wb.date_system);
  if (typed.format.empty() && input.find('%') == std::string_view::npos && code.ends_with('%') &&
      typed.value.is_number() && std::fabs(typed.value.as_number()) >= 1)
    typed.value = core::Value::number(typed.value.as_number() / 100);
  if (!typed.format.empty() && code == "General") style = with_format(wb, style, typed.format);
  return model::Cell(std::move(typed.value), wrap_for_line_feed(wb, style, input));
}

std::uint32_t wrap_for_line_feed(model::Workbook& wb, std::uint32_t style, std::string_view text) {
  if (text.find('\n') == std::string_view::npos || wb.styles.get(style).align.wrap) return style;
  return wb.styles.derive(style, [](model::Style& s) { s.align.wrap = true; });
}

std::string json_to_input(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return {};
    case Json::value_t::boolean:
      return value.get<bool>() ? "TRUE" : "FALSE";
    case Json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
      char buf[40];
      return std::string(buf, core::json_number_text(value.get<double>(), buf));
    }
    case Json::value_t::string:
      return value.get<std::string>();
    default:
      return value.dump();
  }
}

}  // namespace tabrix::engine::cmd::edit::cell
