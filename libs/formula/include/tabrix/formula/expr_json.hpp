#pragma once
// JSON form of formula trees, as the snapshot stream stores them beside each cell, so that
// a workbook comes back with exactly the trees it had whatever its formula texts would
// parse to today.
//
// The form mirrors the tree: choices in the external-tag form ("Missing", {"Number":2.0},
// {"Binary":["Add",left,right]}), records as objects of all their members in order,
// compact text. Nothing is shared: a subtree held twice is written twice and read back as
// two copies.
//
//   {"Binary":["Mul",{"Call":["SUM",[{"Ref":{"sheet":"Current","kind":{"Cell":
//     {"row":0,"col":0,"row_abs":false,"col_abs":false}}}}]]},{"Number":2.0}]}
//
// A chain of binary operators nests one level per operator along its left operands, so a
// formula within the length limit gives trees thousands of levels deep. Writing and
// reading never recurse along the tree. Reading refuses what the parser could never have
// built, with "formula is nested too deeply": more than 256 prefix, postfix, parenthesis
// and call-on-a-value nodes on one path, or a path that passes more than 255 arguments,
// right operands, parenthesised and prefixed operands, postfix "%" and calls on a value.
// Left operands and array elements cost nothing, as in the parser.

#include <string>
#include <string_view>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::formula {

// --- Writing ------------------------------------------------------------------------------
// A number node that is not finite has no JSON form; it is written as the #NUM! error
// literal it would evaluate to ({"Error":"Num"}), so every written tree reads back. The
// parser never builds one.

void json_write(core::JsonWriter& w, const Expr& tree);
void json_write(core::JsonWriter& w, const Reference& ref);
void json_write(core::JsonWriter& w, const SheetSel& sheet);
void json_write(core::JsonWriter& w, const RefKind& kind);
void json_write(core::JsonWriter& w, const Anchor& anchor);
void json_write(core::JsonWriter& w, const StructRef& ref);
void json_write(core::JsonWriter& w, StructItem item);
void json_write(core::JsonWriter& w, UnOp op);
void json_write(core::JsonWriter& w, BinOp op);
void json_write(core::JsonWriter& w, TrimMode mode);

// The compact text of a tree. Fails only when the tree holds text that is not valid UTF-8,
// which no JSON reader would accept.
core::JsonResult<std::string> expr_to_json(const Expr& tree);

// The tree element of a cell entry: the tree, or null when the cell has none.
void write_entry_tree(core::JsonWriter& w, const core::Shared<Expr>& tree);

// --- Reading ------------------------------------------------------------------------------
// Each reads one value at the input's position and leaves the position just behind it.
// The first failure ends the read; no partial tree is returned. The tree reader never
// recurses along the tree, so a text that carries trees is read with the nesting limit
// lifted (`core::kJsonNoDepthLimit`); with the general limit a long chain would be refused.

core::JsonResult<Expr> read_expr(core::JsonIn& in);
// A tree of its own in a new shared block, as a cell entry's formula holds it.
core::JsonResult<core::Shared<Expr>> read_shared_expr(core::JsonIn& in);
// A tree in a new heap node for a parent to own.
core::JsonResult<Box<Expr>> read_boxed_expr(core::JsonIn& in);
// The tree element of a cell entry: null gives an empty handle.
core::JsonResult<core::Shared<Expr>> read_entry_tree(core::JsonIn& in);

core::JsonResult<Reference> read_reference(core::JsonIn& in);
core::JsonResult<SheetSel> read_sheet_sel(core::JsonIn& in);
core::JsonResult<RefKind> read_ref_kind(core::JsonIn& in);
core::JsonResult<Anchor> read_anchor(core::JsonIn& in);
core::JsonResult<StructRef> read_struct_ref(core::JsonIn& in);
core::JsonResult<StructItem> read_struct_item(core::JsonIn& in);
core::JsonResult<UnOp> read_unop(core::JsonIn& in);
core::JsonResult<BinOp> read_binop(core::JsonIn& in);
core::JsonResult<TrimMode> read_trim_mode(core::JsonIn& in);

// For `core::json_field`.
core::JsonResult<void> json_read(core::JsonIn& in, Expr& out);

// One tree as a whole JSON text (white space around it allowed). Unlike the general
// record reader, no fixed nesting limit applies: a long operator chain reads at any
// length. Errors end with " at line {} column {}".
core::JsonResult<Expr> expr_from_json(std::string_view text);

}  // namespace tabrix::formula
