#pragma once
// The JSON form of cell styles, the one form in which styles travel: documents, the snapshot
// stream, rules, report styles and command parameters and results.
//
// Keys in declaration order (also the element order of the positional array form, which
// every reader accepts and no writer produces):
//   Fill          "pattern", "fg", "bg"
//   GradientFill  "attributes" (name → text, written in byte order of the names), "stops",
//                 "fallback"
//   GradientStop  "position" (the stored number text, unchanged), "color"
//   Borders       "left", "right", "top", "bottom", "diag_down", "diag_up"
//   BorderLine    "style", "color"
//   Alignment     "h", "v", "wrap", "shrink", "indent" (0-255), "rotation" (i16)
//   Protection    "locked", "hidden"
//   DxfStated     "bold", "italic", "strike", "underline", "size", "name", "scheme" (text or
//                 null), "protection"
//   Style         "font", "fill", "gradient" (only when present), "borders", "align",
//                 "num_fmt" (a plain string), "num_fmt_builtin" (only when present),
//                 "protection", "dxf_stated"
//   StyleTable    "styles": every style in id order
//
// Every key is required on reading except: a style's "gradient" and "num_fmt_builtin"
// (absent or null: none; the positional form needs the element, null for none) and
// "dxf_stated" (absent: every flag false; null is refused; may be left off the end of the
// positional form); DxfStated's "scheme" (absent or null: none). Enumerations are their
// variant names ("Solid", "MediumDashDot", "CenterAcross"), or an object whose one key is the
// name with null as its value. Values are read as they stand: a gradient is not checked for
// validity (interning drops one that is not in effect), a number-format code not parsed.
//
// A style table read back keeps every style at its position, equal ones included, so the
// ids stored in cells still address the same styles; its equality index is rebuilt on the
// next intern.

#include <nlohmann/json_fwd.hpp>

#include "tabrix/core/json.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"

namespace tabrix::model {

// Text writers: compact or indented, as the writer was made. Writing fails only through
// the writer's sink, or on a non-finite font size, which has no JSON form.
void json_write(core::JsonWriter& w, PatternType p);
void json_write(core::JsonWriter& w, const Fill& f);
void json_write(core::JsonWriter& w, const GradientStop& s);
void json_write(core::JsonWriter& w, const GradientFill& g);
void json_write(core::JsonWriter& w, BorderStyle b);
void json_write(core::JsonWriter& w, const BorderLine& b);
void json_write(core::JsonWriter& w, const Borders& b);
void json_write(core::JsonWriter& w, HAlign h);
void json_write(core::JsonWriter& w, VAlign v);
void json_write(core::JsonWriter& w, const Alignment& a);
void json_write(core::JsonWriter& w, const NumFmt& n);
void json_write(core::JsonWriter& w, const Protection& p);
void json_write(core::JsonWriter& w, const DxfStated& d);
void json_write(core::JsonWriter& w, const Style& s);
void json_write(core::JsonWriter& w, const StyleTable& t);

// Readers for text, document trees and captured values alike (`record_from_text`,
// `record_from_tree`). A failed read leaves nothing usable in `out`.
core::JsonResult<void> json_read(core::JsonIn& in, PatternType& out);
core::JsonResult<void> json_read(core::JsonIn& in, Fill& out);
core::JsonResult<void> json_read(core::JsonIn& in, GradientStop& out);
core::JsonResult<void> json_read(core::JsonIn& in, GradientFill& out);
core::JsonResult<void> json_read(core::JsonIn& in, BorderStyle& out);
core::JsonResult<void> json_read(core::JsonIn& in, BorderLine& out);
core::JsonResult<void> json_read(core::JsonIn& in, Borders& out);
core::JsonResult<void> json_read(core::JsonIn& in, HAlign& out);
core::JsonResult<void> json_read(core::JsonIn& in, VAlign& out);
core::JsonResult<void> json_read(core::JsonIn& in, Alignment& out);
core::JsonResult<void> json_read(core::JsonIn& in, NumFmt& out);
core::JsonResult<void> json_read(core::JsonIn& in, Protection& out);
core::JsonResult<void> json_read(core::JsonIn& in, DxfStated& out);
core::JsonResult<void> json_read(core::JsonIn& in, Style& out);
core::JsonResult<void> json_read(core::JsonIn& in, StyleTable& out);

// In-memory JSON values (objects keyed in byte order, so printed keys come out sorted).
void to_json(nlohmann::json& out, PatternType p);
void to_json(nlohmann::json& out, const Fill& f);
void to_json(nlohmann::json& out, const GradientStop& s);
void to_json(nlohmann::json& out, const GradientFill& g);
void to_json(nlohmann::json& out, BorderStyle b);
void to_json(nlohmann::json& out, const BorderLine& b);
void to_json(nlohmann::json& out, const Borders& b);
void to_json(nlohmann::json& out, HAlign h);
void to_json(nlohmann::json& out, VAlign v);
void to_json(nlohmann::json& out, const Alignment& a);
void to_json(nlohmann::json& out, const NumFmt& n);
void to_json(nlohmann::json& out, const Protection& p);
void to_json(nlohmann::json& out, const DxfStated& d);
// Fails only on a non-finite font size.
core::JsonResult<void> style_to_json_tree(const Style& style, nlohmann::json& out);

// Whole-text conveniences.
core::JsonResult<Style> style_from_json(std::string_view text);
core::JsonResult<Style> style_from_json_tree(const nlohmann::json& tree);
core::JsonResult<StyleTable> style_table_from_json(std::string_view text);

}  // namespace tabrix::model
