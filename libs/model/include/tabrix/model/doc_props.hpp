#pragma once
// A workbook's document properties: title, author, dates and the other descriptive texts
// that spreadsheet packages keep in their core and extended properties. Nothing here is
// parsed or checked: every value is carried as text from where it was read or typed to
// where it is written, dates included.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "tabrix/core/json.hpp"

namespace tabrix::model {

struct DocProps {
  std::string title;
  std::string subject;
  std::string author;
  std::string company;
  std::string keywords;
  std::string description;
  std::string created;
  std::string modified;
  std::string last_printed;
  std::string last_modified_by;
  std::string category;
  std::string content_status;
  std::string identifier;
  std::string language;
  std::string revision;
  std::string version;

  friend bool operator==(const DocProps&, const DocProps&) = default;
};

// All sixteen keys in field order, each a string (empty ones included).
void json_write(core::JsonWriter& w, const DocProps& props);
// Keys in any order, each optional; unknown keys skipped; every value must be a string.
// Also the positional form: up to sixteen strings in field order. On failure `out` is
// unchanged.
core::JsonResult<void> json_read(core::JsonIn& in, DocProps& out);
// The same content as a document tree (members in ascending name order).
core::JsonResult<void> to_json_tree(const DocProps& props, nlohmann::json& out);

}  // namespace tabrix::model
