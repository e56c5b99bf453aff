// Formula-level behaviour as data: every file of tests/cases holds lines
//
//   formula => expected value
//
// evaluated in order against a small fixture workbook the same file builds. A failure names
// the file and line. The line format:
//
//   # comment, and blank lines
//   sheet Sheet2                 appends a sheet (the workbook starts with Sheet1)
//   A1: 5                        a cell of Sheet1, as typed (numbers, TRUE, #N/A, dates...)
//   Sheet2!B2: 'text             a leading apostrophe keeps the rest as text
//   A4: =A1*2                    a formula cell; its value is computed when the line is read
//   name Rate: 0.5               a workbook name (formula text as stored, without "=")
//   name Sheet2!Rate: A1         a name of Sheet2
//   table Sales: A1:C5 totals    a table with a header row (column names from its cells),
//                                `totals` adds a totals row, `noheader` drops the header
//   spill A1: A1:A3              records a spill of A1 over A1:A3
//   picture B1                   a picture placed by the user in B1; `picture B1 formula`
//                                one made by an image formula
//   hide 3 / hide C              hides row 3 / column C (`Sheet2!3` for another sheet)
//   filter A1:A4                 a filter with criteria over A1:A4 (header row A1)
//   width C: 100                 column C is 100 pixels wide
//   format B1: 0.00              the number format of a cell, a row (`12`) or a column (`F`)
//   unlock A5                    A5's style is not locked
//   path /folder/Book.xlsx       the file the workbook was saved as
//   =1+2 => 3                    a case, evaluated in A1 of Sheet1
//   @C3 @Sheet2 @legacy =ROW() => 3
//                                a case in C3 of Sheet2 with implicit intersection set
//
// The expected text is itself evaluated as a formula (so {1,2;3,4}, "text", #N/A, TRUE and
// -1.5 all work); the word `empty` is the empty value, also inside an array, and a leading
// `~` compares numbers to nine significant digits.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tabrix/calc/eval.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "workbook_host.hpp"

namespace tabrix::calc {
namespace {

namespace fs = std::filesystem;
using core::CellRef;

std::string show(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return "empty";
    case Value::Kind::Number: {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_number());
      return std::string(buf, r.ptr);
    }
    case Value::Kind::Text:
      return "\"" + std::string(v.as_text()) + "\"";
    case Value::Kind::Bool:
      return v.as_bool() ? "TRUE" : "FALSE";
    case Value::Kind::Error:
      return std::string(core::error_text(v.as_error()));
    case Value::Kind::Array: {
      const core::Array& a = v.as_array();
      std::string out = "{";
      for (std::size_t i = 0; i < a.rows() && out.size() < 300; ++i)
        for (std::size_t j = 0; j < a.cols() && out.size() < 300; ++j) {
          if (j > 0)
            out += ",";
          else if (i > 0)
            out += ";";
          out += show(a.at(i, j));
        }
      return out + (out.size() < 300 ? "}" : "...");
    }
  }
  return "?";
}

bool close(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.as_number();
    const double y = b.as_number();
    return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
  }
  if (a.is_array() && b.is_array()) {
    const auto& x = a.as_array();
    const auto& y = b.as_array();
    if (x.rows() != y.rows() || x.cols() != y.cols()) return false;
    for (std::size_t i = 0; i < x.data().size(); ++i)
      if (!close(x.data()[i], y.data()[i])) return false;
    return true;
  }
  return a == b;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

class CaseFile {
 public:
  explicit CaseFile(fs::path path) : path_(std::move(path)), host_(wb_) {}

  void run() {
    std::ifstream in(path_);
    ASSERT_TRUE(in) << path_;
    std::string raw;
    int cases = 0;
    while (std::getline(in, raw)) {
      ++line_;
      const std::string_view line = trim(raw);
      if (line.empty() || line.front() == '#') continue;
      if (line.front() == '=' || line.front() == '@') {
        run_case(line);
        ++cases;
      } else {
        fixture(line);
      }
    }
    EXPECT_GT(cases, 0) << path_ << " holds no case";
  }

 private:
  void fail(const std::string& message) {
    ADD_FAILURE_AT(path_.string().c_str(), line_) << message;
  }

  // "Sheet2!B3" or "B3" (on the first sheet), and the same for ranges.
  template <class Place>
  std::optional<std::pair<std::size_t, Place>> located(std::string_view text) {
    std::size_t s = 0;
    if (const auto bang = text.rfind('!'); bang != std::string_view::npos) {
      const auto found = wb_.sheet_index(text.substr(0, bang));
      if (!found) return std::nullopt;
      s = *found;
      text = text.substr(bang + 1);
    }
    const auto place = Place::parse(text);
    if (!place) return std::nullopt;
    return std::pair{s, *place};
  }
  auto cell_at(std::string_view text) { return located<CellRef>(text); }
  auto range_at(std::string_view text) { return located<core::RangeRef>(text); }

  Value evaluate(std::string_view text, std::size_t sheet, CellRef at, bool legacy) {
    auto parsed = formula::parse_top(text);
    if (!parsed) {
      fail("does not parse: " + std::string(text) + " (" + parsed.error().message + ")");
      return Value();
    }
    Evaluator ev(host_, sheet, at.row, at.col);
    ev.implicit_intersection = legacy;
    return ev.value_root(*parsed);
  }

  void fixture(std::string_view line) {
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? "" : trim(line.substr(space));
    if (word == "sheet") {
      wb_.sheets.push_back(core::Shared<model::Sheet>::make(std::string(rest)));
      return;
    }
    const auto colon = rest.find(':');
    if (word == "name" && colon != std::string_view::npos) {
      model::DefinedName n;
      std::string_view key = trim(rest.substr(0, colon));
      if (const auto bang = key.rfind('!'); bang != std::string_view::npos) {
        n.scope = wb_.sheet_index(key.substr(0, bang));
        if (!n.scope) return fail("no sheet in " + std::string(key));
        key = key.substr(bang + 1);
      }
      n.name = std::string(key);
      n.formula = std::string(trim(rest.substr(colon + 1)));
      wb_.names.push_back(std::move(n));
      return;
    }
    if (word == "table" && colon != std::string_view::npos) return table(rest, colon);
    if (word == "spill" && colon != std::string_view::npos) {
      const auto anchor = cell_at(trim(rest.substr(0, colon)));
      const auto range = range_at(trim(rest.substr(colon + 1)));
      if (!anchor || !range) return fail("bad spill line");
      wb_.sheet_mut(anchor->first)->spill_ranges[anchor->second] = range->second;
      return;
    }
    if (word == "hide" || word == "filter" || word == "width" || word == "format" ||
        word == "unlock" || word == "path")
      return layout(word, rest);
    if (word == "picture") {
      const auto words = trim(rest);
      const auto sp = words.find(' ');
      const auto at = cell_at(words.substr(0, sp));
      if (!at) return fail("bad picture line");
      auto pic = core::Shared<model::CellPicture>::make();
      pic.make_mut().mime = "image/png";
      wb_.sheet_mut(at->first)->set_picture(at->second.row, at->second.col, pic);
      if (sp != std::string_view::npos && trim(words.substr(sp)) == "formula")
        host_.formula_pictures.insert(*at);
      return;
    }
    // A cell: "A1: text".
    const auto cell_colon = line.find(':');
    const auto at = cell_colon == std::string_view::npos
                        ? std::nullopt
                        : cell_at(trim(line.substr(0, cell_colon)));
    if (!at) return fail("not a fixture line: " + std::string(line));
    const std::string_view input = trim(line.substr(cell_colon + 1));
    model::Sheet* sheet = wb_.sheet_mut(at->first);
    if (input.starts_with('\'')) {
      sheet->set_value(at->second.row, at->second.col, Value::text(input.substr(1)));
    } else if (input.starts_with('=')) {
      const Value v = evaluate(input, at->first, at->second, false);
      auto f = core::Shared<model::Formula>::make(model::Formula::make(input));
      sheet->set_cell(at->second.row, at->second.col, model::Cell(v, std::move(f)));
    } else {
      sheet->set_value(at->second.row, at->second.col,
                       core::parse_input(input, core::DateSystem::D1900).value);
    }
  }

  // "C5", "12" (a row) or "C" (a column), with an optional "Sheet2!" in front.
  struct Lines {
    std::size_t sheet = 0;
    enum class Kind { Cell, Row, Col } kind = Kind::Cell;
    CellRef at;
  };
  std::optional<Lines> lines_at(std::string_view text) {
    Lines out;
    if (const auto bang = text.rfind('!'); bang != std::string_view::npos) {
      const auto found = wb_.sheet_index(text.substr(0, bang));
      if (!found) return std::nullopt;
      out.sheet = *found;
      text = text.substr(bang + 1);
    }
    if (text.empty()) return std::nullopt;
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
      out.kind = Lines::Kind::Row;
      out.at.row = static_cast<std::uint32_t>(std::stoul(std::string(text)) - 1);
      return out;
    }
    const bool letters = text.find_first_of("0123456789") == std::string_view::npos;
    const auto cell = CellRef::parse(letters ? std::string(text) + "1" : std::string(text));
    if (!cell) return std::nullopt;
    out.kind = letters ? Lines::Kind::Col : Lines::Kind::Cell;
    out.at = *cell;
    return out;
  }

  void layout(std::string_view word, std::string_view rest) {
    if (word == "path") {
      wb_.source_path = fs::path(std::string(rest));
      return;
    }
    if (word == "filter") {
      const auto range = range_at(rest);
      if (!range) return fail("bad filter range");
      wb_.sheet_mut(range->first)->autofilter =
          model::AutoFilter{range->second, {{0, model::FilterCriterion{}}}};
      return;
    }
    const auto colon = rest.find(':');
    const auto target = lines_at(trim(rest.substr(0, colon)));
    const std::string_view arg =
        colon == std::string_view::npos ? "" : trim(rest.substr(colon + 1));
    if (!target) return fail("bad line target: " + std::string(rest));
    model::Sheet* sheet = wb_.sheet_mut(target->sheet);
    const auto [kind, at] = std::pair{target->kind, target->at};
    model::LineInfo* line = kind == Lines::Kind::Row   ? &sheet->rows[at.row]
                            : kind == Lines::Kind::Col ? &sheet->cols[at.col]
                                                       : nullptr;
    if (word == "hide" && line) {
      line->hidden = true;
    } else if (word == "width" && kind == Lines::Kind::Col) {
      line->size = std::stof(std::string(arg));
    } else if (word == "format") {
      const std::uint32_t id =
          wb_.styles.derive(0, [&](model::Style& s) { s.num_fmt = model::NumFmt::make(arg); });
      if (line)
        line->style = id;
      else
        sheet->set_style(at.row, at.col, id);
    } else if (word == "unlock" && !line) {
      const std::uint32_t id = wb_.styles.derive(
          sheet->style_id(at.row, at.col), [](model::Style& s) { s.protection.locked = false; });
      sheet->set_style(at.row, at.col, id);
    } else {
      fail("bad layout line");
    }
  }

  void table(std::string_view rest, std::size_t colon) {
    model::Table t;
    t.name = std::string(trim(rest.substr(0, colon)));
    std::string_view body = trim(rest.substr(colon + 1));
    const auto sp = body.find(' ');
    const auto range = range_at(body.substr(0, sp));
    if (!range) return fail("bad table range");
    const std::string_view options = sp == std::string_view::npos ? "" : body.substr(sp);
    t.range = range->second;
    t.header_row = options.find("noheader") == std::string_view::npos;
    t.totals_row = options.find("totals") != std::string_view::npos;
    model::Sheet* sheet = wb_.sheet_mut(range->first);
    for (std::uint32_t c = t.range.start.col; c <= t.range.end.col; ++c) {
      model::TableColumn column;
      const Value header = sheet->value(t.range.start.row, c);
      column.name = t.header_row && header.is_text()
                        ? std::string(header.as_text())
                        : "Column" + std::to_string(c - t.range.start.col + 1);
      t.columns.push_back(std::move(column));
    }
    sheet->tables.push_back(std::move(t));
  }

  // The word `empty` has no formula spelling: it stands in for an error no case expects and
  // is turned back after evaluation.
  Value expected_value(std::string_view text) {
    static const std::string kStandIn = "#GETTING_DATA";
    std::string formula = "=";
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == '"') quoted = !quoted;
      if (!quoted && text.substr(i).starts_with("empty")) {
        formula += kStandIn;
        i += 5;
      } else {
        formula += text[i++];
      }
    }
    auto restore = [](const Value& v) {
      return v.is_error() && v.as_error() == CellError::GettingData ? Value() : v;
    };
    const Value v = evaluate(formula, 0, {0, 0}, false);
    if (!v.is_array()) return restore(v);
    std::vector<Value> data;
    for (const Value& e : v.as_array().data()) data.push_back(restore(e));
    return Value::array(
        *core::Array::make(v.as_array().rows(), v.as_array().cols(), std::move(data)));
  }

  void run_case(std::string_view line) {
    std::size_t sheet = 0;
    CellRef at{0, 0};
    bool legacy = false;
    while (line.starts_with('@')) {
      const auto sp = line.find(' ');
      const std::string_view opt = line.substr(1, sp - 1);
      line = trim(line.substr(sp == std::string_view::npos ? line.size() : sp));
      if (opt == "legacy") {
        legacy = true;
      } else if (auto s = wb_.sheet_index(opt)) {
        sheet = *s;
      } else if (auto c = CellRef::parse(opt)) {
        at = *c;
      } else {
        return fail("unknown option @" + std::string(opt));
      }
    }
    const auto arrow = line.rfind(" => ");
    if (arrow == std::string_view::npos) return fail("no \" => \" in the case");
    const std::string_view formula_text = trim(line.substr(0, arrow));
    std::string_view expected_text = trim(line.substr(arrow + 4));
    const bool approx = expected_text.starts_with('~');
    if (approx) expected_text.remove_prefix(1);
    const Value got = evaluate(formula_text, sheet, at, legacy);
    const Value expected = expected_value(expected_text);
    if (approx ? !close(got, expected) : !(got == expected))
      fail(std::string(formula_text) + "\n  gives    " + show(got) + "\n  expected " +
           show(expected));
  }

  fs::path path_;
  model::Workbook wb_;
  testing::WorkbookHost host_;
  int line_ = 0;
};

std::vector<std::string> case_files() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(TABRIX_CALC_CASES))
    if (entry.path().extension() == ".txt") out.push_back(entry.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

class FormulaCases : public ::testing::TestWithParam<std::string> {};

TEST_P(FormulaCases, EachLineGivesItsValue) {
  CaseFile(fs::path(TABRIX_CALC_CASES) / (GetParam() + ".txt")).run();
}

INSTANTIATE_TEST_SUITE_P(Files, FormulaCases, ::testing::ValuesIn(case_files()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tabrix::calc
