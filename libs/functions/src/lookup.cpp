// VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP and XMATCH.

#include "tabrix/functions/lookup.hpp"

#include <cmath>
#include <vector>

#include "tabrix/functions/util.hpp"

namespace tabrix::functions::lookups {

namespace {

using core::CellError;
using core::Value;
using util::finish;

Value fail(CellError e) {
  return Value::error(e);
}

// The lookup value, after the checks every lookup makes first: arguments missing, an error
// key (the result before the count is looked at further), an error where the values to
// search are. An array key stands for its first element. The classic lookups look for 0
// where the key is empty; XLOOKUP and XMATCH look for an empty cell.
std::expected<Value, CellError> key_arg(std::span<const Arg> args, bool empty_as_zero) {
  if (args.empty()) return std::unexpected(CellError::Value);
  const Value& first = args[0].value;
  if (first.is_error()) return std::unexpected(first.as_error());
  if (args.size() < 2) return std::unexpected(CellError::Value);
  if (args[1].value.is_error()) return std::unexpected(args[1].value.as_error());
  Value key = first.scalar();
  if (empty_as_zero && key.is_empty()) return Value::number(0);
  return key;
}

// A found cell as a lookup returns it: an empty cell reads 0.
Value zero_if_empty(const Value& v) {
  return v.is_empty() ? Value::number(0) : v;
}

// The values of a one-row or one-column argument, in order; a single value is a list of
// one. Nothing for a block of several rows and columns.
std::optional<SearchList> vector_arg(const Arg& a) {
  if (!a.value.is_array()) return SearchList(&a.value, 1, 1);
  const core::Array& arr = a.value.as_array();
  if (arr.rows() != 1 && arr.cols() != 1) return std::nullopt;
  return SearchList(arr.data());
}

}  // namespace

// ---- classic lookups --------------------------------------------------------------------

Value vh_lookup(std::span<const Arg> args, bool vertical) {
  auto key = key_arg(args, true);
  if (!key) return fail(key.error());
  const util::ArrayRef table = util::as_array(args[1]);

  auto number = util::num(args, 2);
  if (!number) return fail(number.error());
  // Also refuses a NaN, which names no column.
  if (!(*number >= 1)) return fail(CellError::Value);
  const std::size_t index = *saturating_index(*number) - 1;
  auto approximate = util::opt_bool(args, 3, true);
  if (!approximate) return fail(approximate.error());

  // An index beyond the table is a broken reference whether or not the key is there.
  if (index >= (vertical ? table->cols() : table->rows())) return fail(CellError::Ref);
  const SearchList list = vertical ? SearchList::column(*table, 0) : SearchList::row(*table, 0);
  const auto found = *approximate ? bsearch_last(*key, list, false) : find_exact(*key, list);
  if (!found) return fail(CellError::NA);
  return finish(zero_if_empty(vertical ? table->at(*found, index) : table->at(index, *found)));
}

Value vlookup(std::span<const Arg> args, Ctx&) {
  return vh_lookup(args, true);
}

Value hlookup(std::span<const Arg> args, Ctx&) {
  return vh_lookup(args, false);
}

Value lookup(std::span<const Arg> args, Ctx&) {
  auto key = key_arg(args, true);
  if (!key) return fail(key.error());
  const util::ArrayRef table = util::as_array(args[1]);
  const core::Array& t = *table;

  if (args.size() == 2) {
    // Array form: search along the longer side, answer from the opposite edge.
    const bool across = t.cols() > t.rows();
    const SearchList list = across ? SearchList::row(t, 0) : SearchList::column(t, 0);
    const auto found = bsearch_last(*key, list, false);
    if (!found) return fail(CellError::NA);
    return finish(zero_if_empty(across ? t.at(t.rows() - 1, *found) : t.at(*found, t.cols() - 1)));
  }

  const SearchList list =
      t.rows() == 1 || t.cols() == 1 ? SearchList(t.data()) : SearchList::column(t, 0);
  const auto found = bsearch_last(*key, list, false);
  if (!found) return fail(CellError::NA);
  if (args[2].value.is_error()) return args[2].value;
  const util::ArrayRef result = util::as_array(args[2]);
  const core::Array& r = *result;
  if (r.rows() == 1 || r.cols() == 1) {
    if (*found >= r.data().size()) return fail(CellError::NA);
    return finish(zero_if_empty(r.data()[*found]));
  }
  if (r.rows() < list.size()) return fail(CellError::NA);
  return finish(zero_if_empty(r.at(*found, 0)));
}

Value match(std::span<const Arg> args, Ctx&) {
  auto key = key_arg(args, true);
  if (!key) return fail(key.error());
  const auto list = vector_arg(args[1]);
  if (!list) return fail(CellError::NA);
  auto type = util::opt_num(args, 2, 1);
  if (!type) return fail(type.error());
  // A NaN has no sign to choose a search by.
  if (std::isnan(*type)) return fail(CellError::Num);

  const auto found = *type == 0 ? find_exact(*key, *list) : bsearch_last(*key, *list, *type < 0);
  if (!found) return fail(CellError::NA);
  return finish(Value::number(static_cast<double>(*found + 1)));
}

// ---- XLOOKUP and XMATCH ---------------------------------------------------------------------

Value xmatch(std::span<const Arg> args, Ctx&) {
  auto key = key_arg(args, false);
  if (!key) return fail(key.error());
  const auto list = vector_arg(args[1]);
  if (!list) return fail(CellError::Value);
  auto match_mode = int_arg(args, 2, 0);
  if (!match_mode) return fail(match_mode.error());
  auto search_mode = int_arg(args, 3, 1);
  if (!search_mode) return fail(search_mode.error());

  auto found = xsearch(*key, *list, *match_mode, *search_mode);
  if (!found) return fail(found.error());
  if (!*found) return fail(CellError::NA);
  return finish(Value::number(static_cast<double>(**found + 1)));
}

Value xlookup(std::span<const Arg> args, Ctx&) {
  auto key = key_arg(args, false);
  if (!key) return fail(key.error());
  if (args.size() < 3) return fail(CellError::Value);
  if (args[2].value.is_error()) return args[2].value;
  const util::ArrayRef look = util::as_array(args[1]);
  const util::ArrayRef ret = util::as_array(args[2]);
  if (look->rows() != 1 && look->cols() != 1) return fail(CellError::Value);

  // A column answers with rows of the return array, a row with its columns; a single cell
  // takes the orientation the return array allows.
  bool vertical = false;
  if (look->rows() > 1) {
    vertical = true;
    if (ret->rows() != look->rows()) return fail(CellError::Value);
  } else if (look->cols() > 1) {
    if (ret->cols() != look->cols()) return fail(CellError::Value);
  } else if (ret->rows() == 1) {
    vertical = true;
  } else if (ret->cols() != 1) {
    return fail(CellError::Value);
  }

  auto match_mode = int_arg(args, 4, 0);
  if (!match_mode) return fail(match_mode.error());
  auto search_mode = int_arg(args, 5, 1);
  if (!search_mode) return fail(search_mode.error());
  auto found = xsearch(*key, SearchList(look->data()), *match_mode, *search_mode);
  if (!found) return fail(found.error());

  if (!*found) {
    if (util::given(args, 3)) return finish(args[3].value);
    return fail(CellError::NA);
  }
  const std::size_t i = **found;
  const core::Array& r = *ret;
  const SearchList hit = vertical ? SearchList::row(r, i) : SearchList::column(r, i);
  if (hit.size() == 1) return finish(zero_if_empty(hit[0]));
  const std::size_t n = hit.size();
  return finish(vertical ? util::array_val(1, n, hit.values())
                         : util::array_val(n, 1, hit.values()));
}

}  // namespace tabrix::functions::lookups
