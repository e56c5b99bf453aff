// External-data requests: canonical requests from calls, answers from the workbook's cache,
// and the probe that lists the requests of a workbook's formulas.

#include "tabrix/calc/external.hpp"

#include <algorithm>
#include <cmath>

#include "outside.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

namespace external {

namespace {

using model::ExternalRequest;

constexpr std::size_t kMaxText = 32'768;  // characters; a text must be shorter
constexpr std::size_t kMaxUrl = 2'048;
constexpr std::size_t kSearchedEntries = 1'024;
constexpr std::size_t kMaxArrayCells = 256;

// The entry answering `request` among the ones lookups search (the first 1,024), or null.
const model::ExternalEntry* cached_entry(const model::ExternalData& data,
                                         const ExternalRequest& request) {
  const std::size_t searched = std::min(data.entries.size(), kSearchedEntries);
  for (std::size_t i = 0; i < searched; ++i)
    if (data.entries[i].request == request) return &data.entries[i];
  return nullptr;
}

std::unexpected<CellError> fail(CellError e) {
  return std::unexpected(e);
}

bool absent(std::span<const Value> a, std::size_t i) {
  return i >= a.size() || a[i].is_empty();
}

std::expected<std::string, CellError> text(const Value& v) {
  if (v.is_error()) return fail(v.as_error());
  if (!v.is_text() || core::utf8_char_count(v.as_text()) >= kMaxText) return fail(CellError::Value);
  return std::string(v.as_text());
}

std::expected<std::string, CellError> optional_text(std::span<const Value> a, std::size_t i,
                                                    std::string_view dflt) {
  if (absent(a, i)) return std::string(dflt);
  return text(a[i]);
}

// A number as the integer and date readers take it.
std::expected<double, CellError> number_of(const Value& in) {
  const Value v = in.scalar();
  switch (v.kind()) {
    case Value::Kind::Number:
      return v.as_number();
    case Value::Kind::Bool:
      return v.as_bool() ? 1.0 : 0.0;
    case Value::Kind::Error:
      return fail(v.as_error());
    case Value::Kind::Text: {
      const auto r =
          core::parse_numeric(core::trim_white_space(v.as_text()), core::DateSystem::D1900);
      if (!r) return fail(CellError::Value);
      return r->value;
    }
    default:
      return 0.0;
  }
}

std::expected<std::uint32_t, CellError> integer(std::span<const Value> a, std::size_t i,
                                                std::uint32_t dflt, std::uint32_t max) {
  if (absent(a, i)) return dflt;
  auto x = number_of(a[i]);
  if (!x) return fail(x.error());
  if (!std::isfinite(*x) || *x < 0 || *x > max || *x != std::trunc(*x))
    return fail(CellError::Value);
  return static_cast<std::uint32_t>(std::clamp(*x, 0.0, 4'294'967'295.0));
}

std::expected<double, CellError> date(std::span<const Value> a, std::size_t i,
                                      core::DateSystem system) {
  if (i >= a.size()) return fail(CellError::Value);
  std::expected<double, CellError> x = 0.0;
  if (a[i].is_text()) {
    x = core::parse_input(a[i].as_text(), system).value.to_number();
  } else {
    x = number_of(a[i]);
  }
  if (!x) return x;
  if (!std::isfinite(*x) || !core::datetime_from_serial(system, *x)) return fail(CellError::Num);
  return std::floor(*x);
}

bool ascii_lower_all(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return true;
}

struct Arity {
  std::string_view name;
  std::size_t min, max;
};
constexpr Arity kArity[] = {{"WEBSERVICE", 1, 1},
                            {"IMAGE", 1, 5},
                            {"TRANSLATE", 1, 3},
                            {"DETECTLANGUAGE", 1, 1},
                            {"STOCKHISTORY", 2, 11}};

}  // namespace

bool handles(std::string_view name) noexcept {
  return std::any_of(std::begin(kArity), std::end(kArity),
                     [&](const Arity& a) { return a.name == name; });
}

std::expected<ExternalRequest, CellError> normalize(std::string_view name, std::span<const Value> a,
                                                    std::string_view default_language,
                                                    core::DateSystem system) {
  const auto arity = std::find_if(std::begin(kArity), std::end(kArity),
                                  [&](const Arity& x) { return x.name == name; });
  if (arity == std::end(kArity)) return fail(CellError::Name);
  if (a.size() < arity->min || a.size() > arity->max) return fail(CellError::Value);
  for (const Value& v : a)
    if (v.is_error()) return fail(v.as_error());
  auto first = text(a[0]);
  if (!first) return fail(first.error());
  ExternalRequest r;
  r.function = std::string(name);
  if (name == "WEBSERVICE") {
    if (core::utf8_char_count(*first) > kMaxUrl ||
        !(first->starts_with("https://") || first->starts_with("http://")))
      return fail(CellError::Value);
    r.arguments = {Value::text(*first)};
  } else if (name == "IMAGE") {
    if (!first->starts_with("https://") || first->size() >= kMaxText) return fail(CellError::Value);
    auto alt = optional_text(a, 1, "");
    if (!alt) return fail(alt.error());
    auto sizing = integer(a, 2, 0, 3);
    if (!sizing) return fail(sizing.error());
    Value height, width;
    if (*sizing == 3) {
      for (std::size_t i : {3u, 4u}) {
        if (absent(a, i)) continue;
        auto side = integer(a, i, 0, 32'768);
        if (!side) return fail(side.error());
        if (*side == 0) return fail(CellError::Value);
        (i == 3 ? height : width) = Value::number(*side);
      }
      if (height.is_empty() && width.is_empty()) return fail(CellError::Value);
    } else {
      for (std::size_t i : {3u, 4u}) {
        if (absent(a, i)) continue;
        auto side = integer(a, i, 0, 32'768);
        return fail(side ? CellError::Value : side.error());
      }
    }
    r.arguments = {Value::text(*first), Value::text(*alt), Value::number(*sizing), height, width};
  } else if (name == "TRANSLATE") {
    auto source = optional_text(a, 1, "");
    if (!source) return fail(source.error());
    auto target = optional_text(a, 2, default_language);
    if (!target) return fail(target.error());
    if ((!source->empty() && !model::external::language_code(*source)) ||
        !model::external::language_code(*target))
      return fail(CellError::Value);
    ascii_lower_all(*source);
    ascii_lower_all(*target);
    r.arguments = {Value::text(*first), Value::text(*source), Value::text(*target)};
  } else if (name == "DETECTLANGUAGE") {
    r.arguments = {Value::text(*first)};
  } else {
    if (first->size() > 128 || core::trim_white_space(*first).empty())
      return fail(CellError::Value);
    std::string stock = *first;
    for (char& c : stock)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    auto start = date(a, 1, system);
    if (!start) return fail(start.error());
    auto end = absent(a, 2) ? start : date(a, 2, system);
    if (!end) return fail(end.error());
    if (*end < *start) return fail(CellError::Value);
    auto interval = integer(a, 3, 0, 2);
    if (!interval) return fail(interval.error());
    auto headers = integer(a, 4, 1, 2);
    if (!headers) return fail(headers.error());
    r.arguments = {Value::text(stock), Value::number(*start), Value::number(*end),
                   Value::number(*interval), Value::number(*headers)};
    if (a.size() >= 6) {
      for (std::size_t i = 5; i < a.size(); ++i) {
        auto p = integer(a, i, 0, 5);
        if (!p) return fail(p.error());
        r.arguments.push_back(Value::number(*p));
      }
    } else {
      r.arguments.push_back(Value::number(0));
      r.arguments.push_back(Value::number(1));
    }
    r.arguments.push_back(Value::text(system == core::DateSystem::D1904 ? "1904" : "1900"));
  }
  if (!r.validate()) return fail(CellError::Value);
  return r;
}

model::ImageOptions image_options(std::span<const Value> a) {
  model::ImageOptions o;
  const auto side = [&](std::size_t i) -> std::optional<std::uint32_t> {
    if (i >= a.size() || !a[i].is_number()) return std::nullopt;
    const double x = a[i].as_number();
    if (std::isnan(x)) return std::nullopt;
    return static_cast<std::uint32_t>(std::clamp(x, 0.0, 4'294'967'295.0));
  };
  if (a.size() < 3) return o;
  if (auto s = side(2)) o.sizing = static_cast<std::uint8_t>(*s & 0xFF);
  o.height = side(3);
  o.width = side(4);
  return o;
}

namespace {

// One call with scalar arguments: the cached answer, or #BLOCKED!.
Ev one(Evaluator& ev, std::string_view name, std::span<const Value> args) {
  const model::Workbook& wb = ev.host.workbook();
  auto request = normalize(name, args, wb.external_data.default_language, wb.date_system);
  if (!request) return Ev::error(request.error());
  ev.host.note_external(ev.sheet, ev.row, ev.col, *request);
  const model::ExternalEntry* e = cached_entry(wb.external_data, *request);
  if (!e) return Ev::error(CellError::Blocked);
  if (!e->validate()) return Ev::error(CellError::Value);
  if (e->image) return Ev::picture(Picture{e->image->picture, e->image->options});
  return Ev(e->value);
}

}  // namespace

}  // namespace external

Ev external::evaluate(Evaluator& ev, std::string_view name, std::span<const Expr> exprs) {
  std::vector<Value> values;
  values.reserve(exprs.size());
  for (const Expr& e : exprs) values.push_back(ev.value(e));
  std::size_t rows = 1, cols = 1;
  for (const Value& v : values)
    if (v.is_array()) {
      rows = std::max(rows, v.as_array().rows());
      cols = std::max(cols, v.as_array().cols());
    }
  if (rows == 1 && cols == 1) {
    for (Value& v : values) v = v.scalar();
    return one(ev, name, values);
  }
  if (name == "IMAGE" || name == "STOCKHISTORY" || rows * cols > kMaxArrayCells)
    return Ev::error(CellError::Value);
  std::vector<Value> out;
  out.reserve(rows * cols);
  std::vector<Value> at(values.size());
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        if (!v.is_array()) {
          at[i] = v;
          continue;
        }
        const core::Array& a = v.as_array();
        const std::size_t rr = a.rows() == 1 ? 0 : r;
        const std::size_t cc = a.cols() == 1 ? 0 : c;
        at[i] = rr < a.rows() && cc < a.cols() ? a.at(rr, cc) : Value::error(CellError::NA);
      }
      const Ev res = one(ev, name, at);
      if (const Value* v = res.as_value()) {
        out.push_back(*v);
      } else if (const auto* areas = res.as_areas(); areas && areas->size() == 1) {
        out.push_back(ev.area_value(areas->front()));
      } else if (res.as_lambda()) {
        out.push_back(Value::error(CellError::Calc));
      } else {
        out.push_back(Value::error(CellError::Value));
      }
    }
  auto arr = core::Array::make(rows, cols, std::move(out));
  if (!arr) return Ev::error(CellError::Value);
  return Ev(Value::array(std::move(*arr)));
}

bool external::is_external(std::string_view name) noexcept {
  return handles(name);
}

}  // namespace tabrix::calc

namespace tabrix::calc::external {

namespace {

// Evaluates over stored values with a fixed random number and collects the requests.
class Probe final : public Host {
 public:
  explicit Probe(const model::Workbook& wb) : wb_(wb) {}

  const model::Workbook& workbook() const override { return wb_; }
  Value cell_value(std::size_t sheet, std::uint32_t row, std::uint32_t col) override {
    const model::Sheet* s = wb_.sheet(sheet);
    if (!s) return Value::error(CellError::Ref);
    return s->value(row, col);
  }
  double now_serial() override {
    const auto ms = core::unix_now_ms();
    return ms ? *ms / 86'400'000.0 + 25'569 : 46'302.5;
  }
  double random() override { return 0.5; }
  void note_external(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                     const model::ExternalRequest& request) override {
    for (const RequestUse& u : uses)
      if (u.sheet == sheet && u.row == row && u.col == col && u.request == request) return;
    if (uses.size() >= kMaxUses) {
      overflow = true;
      return;
    }
    uses.push_back({request, sheet, row, col});
  }

  std::vector<RequestUse> uses;
  bool overflow = false;

 private:
  const model::Workbook& wb_;
};

// The upper-case name of the call at the top of a formula; empty when the top is no call.
std::string call_name(const formula::Expr& e) {
  const auto* call = std::get_if<formula::Expr::Call>(&e.node());
  if (!call) return {};
  std::string upper = call->name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

bool external_call(const formula::Expr& e) {
  return handles(call_name(e));
}

bool candidate(ScanMode mode, const model::Sheet& sheet, core::CellRef at, const model::Cell& cell,
               const model::Formula& f, const formula::Expr& e) {
  switch (mode) {
    case ScanMode::Inspect:
      return true;
    case ScanMode::Publish: {
      if (!external_call(e)) return false;
      const auto& rich = cell.rich_error();
      if (!rich) return false;
      const CellError err = rich->error;
      if (err != CellError::Value && err != CellError::Spill && err != CellError::Calc &&
          err != CellError::Connect && err != CellError::Blocked)
        return false;
      const Value shown = cell.value.scalar();
      return shown.is_error() && shown.as_error() == err && rich->formula &&
             *rich->formula == f.text();
    }
    case ScanMode::Import: {
      if (!external_call(e) || cell.held_rich_error()) return false;
      const std::string upper = call_name(e);
      if (upper == "IMAGE") return sheet.cell_pictures.contains(at);
      if (upper == "STOCKHISTORY") return false;
      return cell.value.is_text();
    }
  }
  return false;
}

}  // namespace

std::expected<std::vector<RequestUse>, std::string> scan_requests(const model::Workbook& wb,
                                                                  const ScanFilter& filter,
                                                                  ScanMode mode) {
  Probe probe(wb);
  std::size_t count = 0;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    if (filter.on && filter.sheet != s) continue;
    const model::Sheet& sheet = *wb.sheets[s];
    for (const auto& entry : sheet.cells.iter()) {
      const model::Cell& cell = entry.cell;
      const auto& f = cell.formula();
      if (!f) continue;
      if (filter.on &&
          !(entry.at.row >= filter.range.start.row && entry.at.row <= filter.range.end.row &&
            entry.at.col >= filter.range.start.col && entry.at.col <= filter.range.end.col))
        continue;
      const auto tree = f->expr_arc();
      if (!tree) continue;
      if (!candidate(mode, sheet, entry.at, cell, *f, *tree)) continue;
      if (++count > kMaxScannedFormulas) return std::unexpected(std::string(kTooManyFormulas));
      Evaluator ev(probe, s, entry.at.row, entry.at.col);
      ev.lambda_budget = kLambdaCallBudget;
      ev.implicit_intersection = f->implicit_intersection && !f->array;
      (void)ev.value(*tree);
    }
  }
  if (probe.overflow) return std::unexpected(std::string(kTooManyRequests));
  return std::move(probe.uses);
}

namespace {

constexpr std::string_view kImportedText = "Imported Excel cached response; not refreshed";
constexpr std::string_view kImportedImage = "Imported Excel IMAGE cached result; not refreshed";

// The uses the scan noted for the cell of `use`, of any function or of IMAGE only.
std::size_t uses_at(std::span<const RequestUse> uses, const RequestUse& use, bool images_only) {
  return static_cast<std::size_t>(std::count_if(uses.begin(), uses.end(), [&](const RequestUse& o) {
    return o.sheet == use.sheet && o.row == use.row && o.col == use.col &&
           (!images_only || o.request.function == "IMAGE");
  }));
}

// A picture some cache entry holds already, whatever request it answers.
bool picture_cached(const model::ExternalData& data, const model::CellPicture& picture) {
  return std::any_of(data.entries.begin(), data.entries.end(), [&](const model::ExternalEntry& e) {
    return e.image && e.image->picture && e.image->picture->data == picture.data &&
           e.image->picture->mime == picture.mime;
  });
}

}  // namespace

std::expected<std::size_t, std::string> adopt_native_images(model::Workbook& wb) {
  auto uses = scan_requests(wb, {}, ScanMode::Import);
  if (!uses) return std::unexpected(std::move(uses.error()));
  std::vector<model::ExternalEntry> added;
  for (const RequestUse& use : *uses) {
    if (cached_entry(wb.external_data, use.request)) continue;
    const model::Sheet& sheet = *wb.sheets[use.sheet];
    const model::Cell* cell = sheet.cells.get(use.row, use.col);
    if (!cell || !cell->formula()) continue;
    const auto tree = cell->formula()->expr_arc();
    const std::string& function = use.request.function;
    // The result belongs to the cell's own call, not to a request made on the way to it.
    if (!tree || call_name(*tree) != function) continue;
    if (function == "IMAGE") {
      if (uses_at(*uses, use, true) != 1) continue;
      const auto pic = sheet.cell_pictures.find(core::CellRef{use.row, use.col});
      if (pic == sheet.cell_pictures.end() || picture_cached(wb.external_data, *pic->second))
        continue;
      // The cache gets a picture of its own: the sheet's keeps its display options.
      model::CellPicture copy = *pic->second;
      copy.options = image_options(use.request.arguments);
      const model::ImageOptions options = copy.options;
      added.push_back(
          {use.request, Value::error(CellError::Value),
           model::ExternalImage{core::Shared<model::CellPicture>::make(std::move(copy)), options},
           std::string(kImportedImage)});
    } else if ((function == "TRANSLATE" || function == "WEBSERVICE" ||
                function == "DETECTLANGUAGE") &&
               cell->value.is_text() && uses_at(*uses, use, false) == 1) {
      added.push_back({use.request, cell->value, std::nullopt, std::string(kImportedText)});
    }
  }
  // All or nothing: the workbook's cache changes only once every entry was taken.
  model::ExternalData data = wb.external_data;
  for (model::ExternalEntry& entry : added)
    if (auto put = data.put(std::move(entry)); !put) return std::unexpected(std::move(put.error()));
  wb.external_data = std::move(data);
  return added.size();
}

}  // namespace tabrix::calc::external
