#pragma once
// The in-memory JSON tree of a record, made through the text writer so that the tree holds
// exactly what the text form holds.

#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/core/json.hpp"

namespace tabrix::model::detail {

template <class T>
core::JsonResult<void> tree_of(const T& record, nlohmann::json& out) {
  std::string text;
  core::JsonWriter w(text);
  json_write(w, record);
  if (auto r = w.finish(); !r) return r;
  return core::parse_json_tree(text, out);
}

}  // namespace tabrix::model::detail
