#include "tabrix/model/doc_props.hpp"

#include <nlohmann/json.hpp>

#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

void json_write(core::JsonWriter& w, const DocProps& p) {
  w.begin_object();
  w.field("title", p.title);
  w.field("subject", p.subject);
  w.field("author", p.author);
  w.field("company", p.company);
  w.field("keywords", p.keywords);
  w.field("description", p.description);
  w.field("created", p.created);
  w.field("modified", p.modified);
  w.field("last_printed", p.last_printed);
  w.field("last_modified_by", p.last_modified_by);
  w.field("category", p.category);
  w.field("content_status", p.content_status);
  w.field("identifier", p.identifier);
  w.field("language", p.language);
  w.field("revision", p.revision);
  w.field("version", p.version);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, DocProps& out) {
  DocProps p;
  auto r = read_record(
      in, "DocProps", defaulted_field("title", p.title), defaulted_field("subject", p.subject),
      defaulted_field("author", p.author), defaulted_field("company", p.company),
      defaulted_field("keywords", p.keywords), defaulted_field("description", p.description),
      defaulted_field("created", p.created), defaulted_field("modified", p.modified),
      defaulted_field("last_printed", p.last_printed),
      defaulted_field("last_modified_by", p.last_modified_by),
      defaulted_field("category", p.category), defaulted_field("content_status", p.content_status),
      defaulted_field("identifier", p.identifier), defaulted_field("language", p.language),
      defaulted_field("revision", p.revision), defaulted_field("version", p.version));
  if (r) out = std::move(p);
  return r;
}

core::JsonResult<void> to_json_tree(const DocProps& props, nlohmann::json& out) {
  // Through the text writer, so that the tree holds exactly what the text form holds.
  std::string text;
  core::JsonWriter w(text);
  json_write(w, props);
  if (auto r = w.finish(); !r) return r;
  return core::parse_json_tree(text, out);
}

}  // namespace tabrix::model
