#pragma once
// Items attached to single cells of a sheet, kept in row-major order, and their two record
// forms:
//   - A1-keyed: {"B1": item, "C1": item, "A2": item}, member names the A1 text of the cells;
//   - pairs:    [[{"row": 0, "col": 1}, item], ...], the cell in its object form.
//
// Items are written and read by the functions the caller passes in (by default the item's
// own `json_write` and `json_read`).

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"

namespace tabrix::core {

template <class T>
using CellMap = std::map<CellRef, T>;

namespace cellmap {

// The cell named by a member name of the A1-keyed form: exactly one A1 cell inside the
// grid (`$` markers and either letter case allowed, nothing around it), else
// "invalid cell reference `{name}`".
JsonResult<CellRef> cell_of_key(std::string_view name);

struct DefaultWrite {
  template <class T>
  void operator()(JsonWriter& w, const T& item) const {
    json_write(w, item);
  }
};
struct DefaultRead {
  template <class T>
  JsonResult<void> operator()(JsonIn& in, T& item) const {
    return json_read(in, item);
  }
};

// Writes the A1-keyed form, members in map order. The writer keeps the first failure of
// an item or of its sink (see `JsonWriter::finish`); writing stops there.
template <class T, class Write = DefaultWrite>
void serialize(JsonWriter& w, const CellMap<T>& map, Write&& write_item = {}) {
  w.begin_object();
  std::string name;
  for (const auto& [cell, item] : map) {
    if (w.failed()) break;
    name.clear();
    cell.append_a1(name);
    w.key(name);
    write_item(w, item);
  }
  w.end_object();
}

// Reads the A1-keyed form. A name met twice keeps its last value; names are then taken in
// byte order, so when two names denote one cell (B3, $B$3, b3) the one sorting last wins.
template <class T, class Read = DefaultRead>
JsonResult<CellMap<T>> deserialize(JsonIn& in, Read&& read_item = {}) {
  auto type = in.peek();
  if (!type) return std::unexpected(std::move(type.error()));
  if (*type != JsonType::Object) return std::unexpected(json_invalid_type(in, "a map"));
  if (auto r = in.begin_object(); !r) return std::unexpected(std::move(r.error()));

  std::map<std::string, T, std::less<>> by_name;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    std::string name(**key);  // the view ends with the next call on the input
    T item{};
    if (auto r = read_item(in, item); !r) return std::unexpected(std::move(r.error()));
    by_name.insert_or_assign(std::move(name), std::move(item));
  }

  CellMap<T> out;
  for (auto& [name, item] : by_name) {
    auto cell = cell_of_key(name);
    if (!cell) return std::unexpected(std::move(cell.error()));
    out.insert_or_assign(*cell, std::move(item));
  }
  return out;
}

// Writes the list of pairs, in map order; an empty map is an empty array.
template <class T, class Write = DefaultWrite>
void write_pairs(JsonWriter& w, const CellMap<T>& map, Write&& write_item = {}) {
  w.begin_array();
  for (const auto& [cell, item] : map) {
    if (w.failed()) break;
    w.begin_array();
    json_write(w, cell);
    write_item(w, item);
    w.end_array();
  }
  w.end_array();
}

// Reads a list of [cell, item] pairs; the cell in any form the cell reader takes. Pairs
// may come in any order; of several for one cell the last in the list wins.
template <class T, class Read = DefaultRead>
JsonResult<CellMap<T>> read_pairs(JsonIn& in, Read&& read_item = {}) {
  static constexpr std::string_view kPair = "a tuple of size 2";
  CellMap<T> out;
  auto r = read_json_list(in, [&](JsonIn& in) -> JsonResult<void> {
    auto type = in.peek();
    if (!type) return std::unexpected(std::move(type.error()));
    if (*type != JsonType::Array) return std::unexpected(json_invalid_type(in, kPair));
    if (auto b = in.begin_array(); !b) return b;
    CellRef cell;
    T item{};
    for (std::size_t i = 0; i < 2; ++i) {
      auto more = in.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return std::unexpected(json_invalid_length(i, kPair));
      auto got = i == 0 ? json_read(in, cell) : read_item(in, item);
      if (!got) return got;
    }
    if (auto f = in.finish_array(2); !f) return f;
    out.insert_or_assign(cell, std::move(item));
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

}  // namespace cellmap
}  // namespace tabrix::core
