// Joining values into one text, values rendered as text, and numbers read out of text.

#include <cmath>

#include "tabrix/core/parse.hpp"
#include "text_common.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

namespace {

// Appends one item's text; false once the text passes the work bound.
bool append_item(std::string& out, std::string_view item) {
  out.append(item);
  return out.size() <= kWorkBound;
}

// The text of one joined value; an error value ends the join with that error.
std::expected<std::string, CellError> item_text(const Value& v) {
  return piece(v);
}

std::expected<bool, CellError> format_option(std::span<const Arg> args) {
  if (args.size() < 2) return false;
  auto f = int_option(args, 1, 0);
  if (!f) return fail(f.error());
  if (*f != 0 && *f != 1) return fail(CellError::Value);
  return *f == 1;
}

}  // namespace

Value concatenate(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    std::string out;
    for (const Arg& a : args) {
      auto s = item_text(a.value.scalar());
      if (!s) return fail(s.error());
      if (!append_item(out, *s)) return fail(CellError::Value);
    }
    return check_len(std::move(out));
  }());
}

Value concat(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    std::string out;
    for (const Arg& a : args) {
      const util::ArrayRef arr = util::as_array(a);
      for (const Value& v : arr->data()) {
        if (v.is_text()) {
          if (!append_item(out, v.as_text())) return fail(CellError::Value);
          continue;
        }
        auto s = item_text(v);
        if (!s) return fail(s.error());
        if (!append_item(out, *s)) return fail(CellError::Value);
      }
    }
    return check_len(std::move(out));
  }());
}

Value textjoin(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    if (args.size() < 3) return fail(CellError::Value);
    const util::ArrayRef delims = util::as_array(args[0]);
    for (const Value& d : delims->data())
      if (d.is_error()) return fail(d.as_error());
    auto ignore_empty = util::boolean(args, 1);
    if (!ignore_empty) return fail(ignore_empty.error());
    std::vector<util::ArrayRef> items;
    items.reserve(args.size() - 2);
    for (std::size_t i = 2; i < args.size(); ++i) {
      items.push_back(util::as_array(args[i]));
      for (const Value& v : items.back()->data())
        if (v.is_error()) return fail(v.as_error());
    }
    std::string out;
    std::size_t next_delim = 0;
    bool first = true;
    for (const auto& arr : items) {
      for (const Value& v : arr->data()) {
        auto s = item_text(v);
        if (!s) return fail(s.error());
        if (*ignore_empty && s->empty()) continue;
        if (!first && !delims->data().empty()) {
          auto d = piece(delims->data()[next_delim]);
          if (!d) return fail(d.error());
          next_delim = (next_delim + 1) % delims->data().size();
          if (!append_item(out, *d)) return fail(CellError::Value);
        }
        first = false;
        if (!append_item(out, *s)) return fail(CellError::Value);
      }
    }
    return check_len(std::move(out));
  }());
}

Value valuetotext(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto strict = format_option(args);
    if (!strict) return fail(strict.error());
    if (args.empty()) return fail(CellError::Value);
    return check_len(value_text(args[0].value.scalar(), *strict));
  }());
}

Value arraytotext(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto strict = format_option(args);
    if (!strict) return fail(strict.error());
    if (args.empty()) return fail(CellError::Value);
    const util::ArrayRef arr = util::as_array(args[0]);
    std::string out;
    if (*strict) out.push_back('{');
    for (std::size_t r = 0; r < arr->rows(); ++r) {
      for (std::size_t c = 0; c < arr->cols(); ++c) {
        if (*strict) {
          if (c > 0)
            out.push_back(',');
          else if (r > 0)
            out.push_back(';');
        } else if (r > 0 || c > 0) {
          out.append(", ");
        }
        if (!append_item(out, value_text(arr->at(r, c), *strict))) return fail(CellError::Value);
      }
    }
    if (*strict) out.push_back('}');
    return check_len(std::move(out));
  }());
}

Value value(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Outcome {
    if (args.empty()) return fail(CellError::Value);
    const Value v = args[0].value.scalar();
    switch (v.kind()) {
      case Value::Kind::Number:
        if (!std::isfinite(v.as_number())) return fail(CellError::Num);
        return Value::number(v.as_number() == 0 ? 0.0 : v.as_number());
      case Value::Kind::Text: {
        const auto r = core::parse_numeric(trim_space(v.as_text()), ctx.date_system());
        if (!r) return fail(CellError::Value);
        if (!std::isfinite(r->value)) return fail(CellError::Num);
        return Value::number(r->value);
      }
      case Value::Kind::Bool:
        return fail(CellError::Value);
      case Value::Kind::Error:
        return fail(v.as_error());
      case Value::Kind::Empty:
      case Value::Kind::Array:
        break;
    }
    return Value::number(0);
  }());
}

Value numbervalue(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Outcome {
    auto s = util::text(args, 0);
    if (!s) return fail(s.error());
    char32_t decimal = '.';
    char32_t group = ',';
    const auto first_char = [&](std::size_t i) -> std::expected<char32_t, CellError> {
      auto t = util::text(args, i);
      if (!t) return fail(t.error());
      if (t->empty()) return fail(CellError::Value);
      return core::utf8_decode_lenient(*t, 0).code;
    };
    if (args.size() > 1) {
      auto d = first_char(1);
      if (!d) return fail(d.error());
      decimal = *d;
      if (args.size() > 2) {
        auto g = first_char(2);
        if (!g) return fail(g.error());
        group = *g;
      }
      if (decimal == group) return fail(CellError::Value);
    }
    std::vector<char32_t> cs;
    for (char32_t c : chars(*s))
      if (!is_space(c)) cs.push_back(c);
    if (cs.empty()) return Value::number(0);
    int percents = 0;
    while (!cs.empty() && cs.back() == '%') {
      cs.pop_back();
      ++percents;
    }
    std::string rewritten;
    bool seen_decimal = false;
    for (char32_t c : cs) {
      if (c == decimal) {
        if (seen_decimal) return fail(CellError::Value);
        seen_decimal = true;
        rewritten.push_back('.');
      } else if (c == group) {
        if (seen_decimal) return fail(CellError::Value);
      } else if (c == '.' || c == ',') {
        return fail(CellError::Value);
      } else {
        append(rewritten, c);
      }
    }
    const auto r = core::parse_numeric(trim_space(rewritten), ctx.date_system());
    if (!r) return fail(CellError::Value);
    double x = r->value;
    for (int i = 0; i < percents; ++i) x /= 100;
    if (!std::isfinite(x)) return fail(CellError::Num);
    return Value::number(x == 0 ? 0.0 : x);
  }());
}

}  // namespace tabrix::functions::text
