#pragma once
// A compact, unambiguous text of a tree for test expectations and failure messages.

#include <charconv>
#include <string>

#include "tabrix/core/addr.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::formula::testing {

inline void dump_anchor(std::string& out, const Anchor& a) {
  if (a.col_abs) out += '$';
  core::append_col_letters(out, a.col);
  if (a.row_abs) out += '$';
  out += std::to_string(std::uint64_t{a.row} + 1);
}

inline void dump_ref(std::string& out, const Reference& r) {
  if (const auto* n = r.sheet.as_named()) out += "[" + n->name + "]";
  if (const auto* s = r.sheet.as_span()) out += "[" + s->first + ".." + s->last + "]";
  if (const auto* c = std::get_if<RefKind::Cell>(&r.kind)) {
    dump_anchor(out, c->anchor);
  } else if (const auto* g = std::get_if<RefKind::Range>(&r.kind)) {
    dump_anchor(out, g->first);
    out += ':';
    dump_anchor(out, g->last);
  } else if (const auto* w = std::get_if<RefKind::Rows>(&r.kind)) {
    out += "rows ";
    if (w->first_abs) out += '$';
    out += std::to_string(std::uint64_t{w->first} + 1) + ':';
    if (w->last_abs) out += '$';
    out += std::to_string(std::uint64_t{w->last} + 1);
  } else if (const auto* c2 = std::get_if<RefKind::Cols>(&r.kind)) {
    out += "cols ";
    if (c2->first_abs) out += '$';
    core::append_col_letters(out, c2->first);
    out += ':';
    if (c2->last_abs) out += '$';
    core::append_col_letters(out, c2->last);
  }
}

inline const char* binop_name(BinOp op) {
  static const char* names[] = {"Add", "Sub", "Mul", "Div", "Pow",   "Concat", "Eq",       "Ne",
                                "Lt",  "Gt",  "Le",  "Ge",  "Range", "Union",  "Intersect"};
  return names[static_cast<int>(op)];
}

inline std::string unop_name(UnOp op) {
  switch (op.kind) {
    case UnOp::Kind::Neg:
      return "Neg";
    case UnOp::Kind::Plus:
      return "Plus";
    case UnOp::Kind::Percent:
      return "Percent";
    case UnOp::Kind::At:
      return "At";
    case UnOp::Kind::Spill:
      return "Spill";
    case UnOp::Kind::Trim:
      return op.mode == TrimMode::Leading    ? "TrimLeading"
             : op.mode == TrimMode::Trailing ? "TrimTrailing"
                                             : "TrimAll";
  }
  return "?";
}

inline void dump(std::string& out, const Expr& e);

inline void dump_list(std::string& out, const std::vector<Expr>& xs) {
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i) out += ", ";
    dump(out, xs[i]);
  }
}

inline void dump(std::string& out, const Expr& e) {
  switch (e.kind()) {
    case Expr::Kind::Number: {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, e.as<Expr::Number>().value);
      out.append(buf, r.ptr);
      break;
    }
    case Expr::Kind::Text:
      out += '"';
      out += e.as<Expr::Text>().view();
      out += '"';
      break;
    case Expr::Kind::Bool:
      out += e.as<Expr::Bool>().value ? "TRUE" : "FALSE";
      break;
    case Expr::Kind::Error: {
      static const char* texts[] = {"#NULL!",    "#DIV/0!",   "#VALUE!",       "#REF!",   "#NAME?",
                                    "#NUM!",     "#N/A",      "#GETTING_DATA", "#SPILL!", "#CALC!",
                                    "#CONNECT!", "#BLOCKED!", "#CIRC!"};
      out += texts[static_cast<int>(e.as<Expr::Error>().error)];
      break;
    }
    case Expr::Kind::Array: {
      out += '{';
      const auto& rows = e.as<Expr::Array>().rows;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += "; ";
        dump_list(out, rows[i]);
      }
      out += '}';
      break;
    }
    case Expr::Kind::Ref:
      dump_ref(out, e.as<Expr::Ref>().ref);
      break;
    case Expr::Kind::Name:
      out += "Name(" + e.as<Expr::Name>().name + ")";
      break;
    case Expr::Kind::Struct: {
      const StructRef& s = *e.as<Expr::Struct>().ref;
      out += "Struct(" + s.table;
      for (StructItem it : s.specifiers) {
        static const char* names[] = {"#All", "#Data", "#Headers", "#Totals", "#This Row"};
        out += std::string(" ") + names[static_cast<int>(it)];
      }
      if (s.col_start) out += " col=" + *s.col_start;
      if (s.col_end) out += " to=" + *s.col_end;
      out += ")";
      break;
    }
    case Expr::Kind::Unary: {
      const auto& u = e.as<Expr::Unary>();
      out += unop_name(u.op) + "(";
      dump(out, *u.operand);
      out += ")";
      break;
    }
    case Expr::Kind::Binary: {
      const auto& b = e.as<Expr::Binary>();
      out += binop_name(b.op);
      out += '(';
      dump(out, *b.left);
      out += ", ";
      dump(out, *b.right);
      out += ')';
      break;
    }
    case Expr::Kind::Call: {
      const auto& c = e.as<Expr::Call>();
      out += c.name + "(";
      dump_list(out, c.args);
      out += ")";
      break;
    }
    case Expr::Kind::Invoke: {
      const auto& i = e.as<Expr::Invoke>();
      out += "Invoke(";
      dump(out, *i.callee);
      out += "; ";
      dump_list(out, i.args);
      out += ")";
      break;
    }
    case Expr::Kind::Missing:
      out += "_";
      break;
    case Expr::Kind::Paren:
      out += "Paren(";
      dump(out, *e.as<Expr::Paren>().inner);
      out += ")";
      break;
  }
}

inline std::string dump(const Expr& e) {
  std::string out;
  dump(out, e);
  return out;
}

}  // namespace tabrix::formula::testing
