#include "tabrix/core/value.hpp"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/parse.hpp"

namespace tabrix::core {

namespace {

struct ErrorInfo {
  std::string_view text;
  std::string_view name;
  int order;
};

constexpr ErrorInfo kErrors[kCellErrorCount] = {
    {"#NULL!", "Null", 1},
    {"#DIV/0!", "Div0", 2},
    {"#VALUE!", "Value", 3},
    {"#REF!", "Ref", 4},
    {"#NAME?", "Name", 5},
    {"#NUM!", "Num", 6},
    {"#N/A", "NA", 7},
    {"#GETTING_DATA", "GettingData", 8},
    {"#SPILL!", "Spill", 9},
    {"#CALC!", "Calc", 14},
    {"#CONNECT!", "Connect", 10},
    {"#BLOCKED!", "Blocked", 11},
    {"#CIRC!", "Circ", 15},
};

}  // namespace

std::string_view error_text(CellError e) noexcept {
  return kErrors[std::size_t(e)].text;
}
std::string_view error_name(CellError e) noexcept {
  return kErrors[std::size_t(e)].name;
}
int error_order(CellError e) noexcept {
  return kErrors[std::size_t(e)].order;
}

std::optional<CellError> parse_error(std::string_view text) noexcept {
  if (text.empty() || text[0] != '#') return std::nullopt;
  for (std::size_t k = 0; k < kCellErrorCount; ++k)
    if (ascii_iequals(text, kErrors[k].text)) return CellError(k);
  return std::nullopt;
}

std::optional<CellError> error_from_name(std::string_view name) noexcept {
  for (std::size_t k = 0; k < kCellErrorCount; ++k)
    if (kErrors[k].name == name) return CellError(k);
  return std::nullopt;
}

// ---- shared payloads -------------------------------------------------------------------

// Text payload: count, length and the bytes in one allocation.
struct Value::TextRep {
  std::atomic<std::size_t> refs;
  std::size_t size;
  char* chars() { return reinterpret_cast<char*>(this + 1); }

  static TextRep* make(std::string_view s) {
    void* mem = ::operator new(sizeof(TextRep) + s.size());
    auto* rep = new (mem) TextRep{{1}, s.size()};
    if (!s.empty()) std::memcpy(rep->chars(), s.data(), s.size());
    return rep;
  }
  static void destroy(TextRep* rep) {
    rep->~TextRep();
    ::operator delete(rep);
  }
};

struct Value::ArrayRep {
  std::atomic<std::size_t> refs;
  Array array;
};

void Value::retain() const noexcept {
  if (kind_ == Kind::Text)
    text_->refs.fetch_add(1, std::memory_order_relaxed);
  else if (kind_ == Kind::Array)
    array_->refs.fetch_add(1, std::memory_order_relaxed);
}

void Value::release() noexcept {
  if (kind_ == Kind::Text) {
    if (text_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) TextRep::destroy(text_);
  } else if (kind_ == Kind::Array) {
    if (array_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete array_;
  }
  kind_ = Kind::Empty;
}

Value Value::finite(double x) noexcept {
  return std::isfinite(x) ? number(x) : error(CellError::Num);
}

Value Value::text(std::string_view s) {
  Value v;
  v.text_ = TextRep::make(s);
  v.kind_ = Kind::Text;
  return v;
}

Value Value::text(std::string&& s) {
  // The characters live beside the count, so the string's buffer is released here.
  std::string owned = std::move(s);
  return text(std::string_view(owned));
}

Value Value::array(Array a) {
  Value v;
  v.array_ = new ArrayRep{{1}, std::move(a)};
  v.kind_ = Kind::Array;
  return v;
}

std::string_view Value::as_text() const noexcept {
  return {text_->chars(), text_->size};
}
const Array& Value::as_array() const noexcept {
  return array_->array;
}

bool operator==(const Value& a, const Value& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::Empty:
      return true;
    case Value::Kind::Number:
      return a.num_ == b.num_;
    case Value::Kind::Text:
      return a.text_ == b.text_ || a.as_text() == b.as_text();
    case Value::Kind::Bool:
      return a.bool_ == b.bool_;
    case Value::Kind::Error:
      return a.err_ == b.err_;
    case Value::Kind::Array:
      return a.as_array() == b.as_array();
  }
  return false;
}

// ---- conversions -----------------------------------------------------------------------

namespace {

// The first value of an array, descending through nested arrays; null for an array without
// values (which the invariant excludes, but a conversion must not read past one).
const Value* first_scalar(const Value& v) noexcept {
  const Value* p = &v;
  while (p->is_array()) {
    const auto& data = p->as_array().data();
    if (data.empty()) return nullptr;
    p = &data.front();
  }
  return p;
}

}  // namespace

std::expected<double, CellError> Value::to_number() const {
  return to_number_in(DateSystem::D1900);
}

std::expected<double, CellError> Value::to_number_in(DateSystem system) const {
  const Value* v = first_scalar(*this);
  if (!v) return 0.0;
  switch (v->kind_) {
    case Kind::Empty:
      return 0.0;
    case Kind::Number:
      return v->num_;
    case Kind::Bool:
      return v->bool_ ? 1.0 : 0.0;
    case Kind::Error:
      return std::unexpected(v->err_);
    case Kind::Text: {
      auto reading = parse_numeric(trim_white_space(v->as_text()), system);
      // A reading is never allowed to manufacture an infinity or a NaN from text: such a
      // number could not be shown or saved.
      if (!reading || !std::isfinite(reading->value)) return std::unexpected(CellError::Value);
      return reading->value;
    }
    case Kind::Array:
      break;
  }
  return 0.0;
}

std::expected<bool, CellError> Value::to_bool() const {
  const Value* v = first_scalar(*this);
  if (!v) return false;
  switch (v->kind_) {
    case Kind::Empty:
      return false;
    case Kind::Number:
      return v->num_ != 0;  // a NaN is not zero: TRUE
    case Kind::Bool:
      return v->bool_;
    case Kind::Error:
      return std::unexpected(v->err_);
    case Kind::Text: {
      std::string_view t = v->as_text();
      if (ascii_iequals(t, "TRUE")) return true;
      if (ascii_iequals(t, "FALSE")) return false;
      return std::unexpected(CellError::Value);
    }
    case Kind::Array:
      break;
  }
  return false;
}

std::expected<std::string, CellError> Value::to_text() const {
  const Value* v = first_scalar(*this);
  if (!v) return std::string();
  switch (v->kind_) {
    case Kind::Empty:
      return std::string();
    case Kind::Number:
      return number_to_text(v->num_);
    case Kind::Text:
      return std::string(v->as_text());
    case Kind::Bool:
      return std::string(v->bool_ ? "TRUE" : "FALSE");
    case Kind::Error:
      return std::unexpected(v->err_);
    case Kind::Array:
      break;
  }
  return std::string();
}

std::string Value::display() const {
  const Value* v = first_scalar(*this);
  if (v && v->kind_ == Kind::Error) return std::string(error_text(v->err_));
  auto text = to_text();
  return text ? std::move(*text) : std::string();
}

Value Value::scalar() const {
  if (kind_ != Kind::Array) return *this;
  const auto& data = as_array().data();
  return data.empty() ? Value() : data.front();
}

// ---- arrays --------------------------------------------------------------------------

std::optional<Array> Array::make(std::size_t rows, std::size_t cols, std::vector<Value> data) {
  if (rows == 0 || cols == 0) return std::nullopt;
  if (rows > std::numeric_limits<std::size_t>::max() / cols) return std::nullopt;
  if (rows * cols != data.size()) return std::nullopt;
  return Array(rows, cols, std::move(data));
}

Array Array::row(std::vector<Value> data) {
  if (data.empty()) return scalar(Value::error(CellError::Calc));
  std::size_t n = data.size();
  return Array(1, n, std::move(data));
}

Array Array::column(std::vector<Value> data) {
  if (data.empty()) return scalar(Value::error(CellError::Calc));
  std::size_t n = data.size();
  return Array(n, 1, std::move(data));
}

Array Array::scalar(Value v) {
  std::vector<Value> data;
  data.push_back(std::move(v));
  return Array(1, 1, std::move(data));
}

Array Array::transpose(const Array& a) {
  std::vector<Value> out;
  out.reserve(a.data_.size());
  for (std::size_t c = 0; c < a.cols_; ++c)
    for (std::size_t r = 0; r < a.rows_; ++r) {
      std::size_t i = r * a.cols_ + c;
      out.push_back(i < a.data_.size() ? a.data_[i] : Value());
    }
  return Array(a.cols_, a.rows_, std::move(out));
}

std::expected<Array, std::string> Array::from_fields(ArrayFields fields) {
  auto a = make(fields.rows, fields.cols, std::move(fields.data));
  if (!a)
    return std::unexpected(std::string("Invalid array: dimensions must match the stored values"));
  return std::move(*a);
}

bool operator==(const Array& a, const Array& b) noexcept {
  if (a.rows_ != b.rows_ || a.cols_ != b.cols_ || a.data_.size() != b.data_.size()) return false;
  for (std::size_t i = 0; i < a.data_.size(); ++i)
    if (!(a.data_[i] == b.data_[i])) return false;
  return true;
}

}  // namespace tabrix::core
