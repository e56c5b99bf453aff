#include "tabrix/xlsx/fmla.hpp"

#include <vector>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/xlsx/tables.hpp"

namespace tabrix::xlsx::fmla {

namespace {

using formula::Expr;

constexpr std::string_view kParam = "_xlpm.";

std::string_view drop_eq(std::string_view t) {
  if (!t.empty() && t[0] == '=') t.remove_prefix(1);
  return t;
}

bool in_scope(const std::vector<std::string>& scope, std::string_view name) {
  for (const std::string& s : scope)
    if (core::ascii_iequals(s, name)) return true;
  return false;
}

Expr prefix(Expr e, std::vector<std::string>& scope);

std::vector<Expr> prefix_all(std::vector<Expr> args, std::vector<std::string>& scope) {
  for (Expr& a : args) a = prefix(std::move(a), scope);
  return args;
}

Expr prefix(Expr e, std::vector<std::string>& scope) {
  if (auto* n = e.get_if<Expr::Name>()) {
    if (in_scope(scope, n->name)) n->name = std::string(kParam) + n->name;
    return e;
  }
  if (auto* c = e.get_if<Expr::Call>()) {
    const bool let = c->name == "LET";
    const bool lambda = c->name == "LAMBDA";
    if (let || lambda) {
      const std::size_t n = c->args.size();
      std::vector<std::string> inner = scope;
      std::optional<std::string> pending;  // a LET name waits for its value
      for (std::size_t j = 0; j < n; ++j) {
        Expr& a = c->args[j];
        const bool param = j + 1 < n && (lambda || j % 2 == 0);
        if (param && a.is<Expr::Name>()) {
          std::string name = a.as<Expr::Name>().name;
          a.as<Expr::Name>().name = std::string(kParam) + name;
          if (lambda)
            inner.push_back(std::move(name));
          else
            pending = std::move(name);
          continue;
        }
        a = prefix(std::move(a), inner);
        if (pending) {
          inner.push_back(std::move(*pending));
          pending.reset();
        }
      }
      return e;
    }
    if (in_scope(scope, c->name)) c->name = std::string(kParam) + c->name;
    c->args = prefix_all(std::move(c->args), scope);
    return e;
  }
  if (auto* inv = e.get_if<Expr::Invoke>()) {
    *inv->callee = prefix(std::move(*inv->callee), scope);
    inv->args = prefix_all(std::move(inv->args), scope);
    return e;
  }
  if (auto* u = e.get_if<Expr::Unary>()) {
    *u->operand = prefix(std::move(*u->operand), scope);
    return e;
  }
  if (auto* p = e.get_if<Expr::Paren>()) {
    *p->inner = prefix(std::move(*p->inner), scope);
    return e;
  }
  if (e.is<Expr::Binary>()) {
    // A long chain leans left: walk its spine in a loop, not by recursion.
    std::vector<Expr*> spine;
    Expr* at = &e;
    while (at->is<Expr::Binary>()) {
      spine.push_back(at);
      at = at->as<Expr::Binary>().left.get();
    }
    *at = prefix(std::move(*at), scope);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
      auto& b = (*it)->as<Expr::Binary>();
      *b.right = prefix(std::move(*b.right), scope);
    }
    return e;
  }
  return e;
}

Expr node_to_file(Expr e) {
  if (auto* c = e.get_if<Expr::Call>()) {
    if (auto stored = tables::file_function_name(c->name)) c->name = std::move(*stored);
    return e;
  }
  if (auto* u = e.get_if<Expr::Unary>()) {
    using K = formula::UnOp::Kind;
    switch (u->op.kind) {
      case K::At: {
        std::vector<Expr> args;
        args.push_back(std::move(*u->operand));
        return Expr::call("_xlfn.SINGLE", std::move(args));
      }
      case K::Spill: {
        if (u->operand->is<Expr::Error>()) return std::move(*u->operand);
        std::vector<Expr> args;
        args.push_back(std::move(*u->operand));
        return Expr::call("_xlfn.ANCHORARRAY", std::move(args));
      }
      case K::Trim: {
        const double n = u->op.mode == formula::TrimMode::Leading    ? 1
                         : u->op.mode == formula::TrimMode::Trailing ? 2
                                                                     : 3;
        std::vector<Expr> args;
        args.push_back(std::move(*u->operand));
        args.push_back(Expr::number(n));
        args.push_back(Expr::number(n));
        return Expr::call("_xlfn.TRIMRANGE", std::move(args));
      }
      default:
        return e;
    }
  }
  if (auto* s = e.get_if<Expr::Struct>())
    return Expr::name(formula::write_struct_ref(*s->ref, false));
  return e;
}

bool needs_file_form(const Expr& e) {
  bool needs = false;
  e.walk([&](const Expr& n) {
    if (needs) return;
    if (const auto* c = n.get_if<Expr::Call>()) {
      needs = c->name == "LET" || c->name == "LAMBDA" || tables::file_function_name(c->name);
    } else if (const auto* u = n.get_if<Expr::Unary>()) {
      using K = formula::UnOp::Kind;
      needs = u->op.kind == K::At || u->op.kind == K::Spill || u->op.kind == K::Trim;
    } else if (n.is<Expr::Struct>()) {
      needs = true;
    }
  });
  return needs;
}

std::string print_file(Expr e) {
  std::vector<std::string> scope;
  e = prefix(std::move(e), scope);
  e = std::move(e).map([](Expr n) { return node_to_file(std::move(n)); });
  std::string out;
  formula::write_expr(out, e, formula::Xlsx());
  return out;
}

bool starts_param(std::string_view s) {
  return core::ascii_istarts_with(s, kParam);
}

// IFERROR(__xludf.DUMMYFUNCTION("text"), cached) whose text parses with known functions.
std::optional<Expr> unwrapped(const Expr& e, const KnownFunction& known) {
  const auto* c = e.get_if<Expr::Call>();
  if (!c || !core::ascii_iequals(c->name, "iferror") || c->args.size() != 2) return std::nullopt;
  const auto* d = c->args[0].get_if<Expr::Call>();
  if (!d || !core::ascii_iequals(d->name, "__xludf.DUMMYFUNCTION") || d->args.size() != 1)
    return std::nullopt;
  const auto* t = d->args[0].get_if<Expr::Text>();
  if (!t) return std::nullopt;
  const std::string_view text = t->view();
  if (core::utf8_char_count(text) > formula::kMaxFormulaChars) return std::nullopt;
  auto parsed = formula::parse_top(text);
  if (!parsed) return std::nullopt;
  for (std::string_view f : parsed->functions())
    if (!known(f)) return std::nullopt;
  return std::move(*parsed);
}

bool atomic(const Expr& e) {
  return e.is<Expr::Number>() || e.is<Expr::Text>() || e.is<Expr::Bool>() || e.is<Expr::Error>() ||
         e.is<Expr::Array>() || e.is<Expr::Ref>() || e.is<Expr::Name>() || e.is<Expr::Struct>() ||
         e.is<Expr::Call>() || e.is<Expr::Paren>();
}

}  // namespace

Expr strip_params(Expr expr) {
  return std::move(expr).map([](Expr n) {
    if (auto* name = n.get_if<Expr::Name>(); name && starts_param(name->name))
      name->name.erase(0, kParam.size());
    else if (auto* c = n.get_if<Expr::Call>(); c && starts_param(c->name))
      c->name.erase(0, kParam.size());
    return n;
  });
}

std::string to_file(const model::Formula& f) {
  const core::Shared<Expr> tree = f.expr_arc();
  if (!tree) return f.text();
  if (!needs_file_form(*tree)) {
    std::string out;
    formula::write_expr(out, *tree, formula::Xlsx());
    return out;
  }
  return print_file(*tree);
}

std::string text_to_file(std::string_view text) {
  text = drop_eq(text);
  auto parsed = formula::parse_top(text);
  if (!parsed) return std::string(text);
  return print_file(std::move(*parsed));
}

std::string from_file(std::string_view text) {
  text = drop_eq(text);
  auto parsed = formula::parse_top(text);
  if (!parsed) return std::string(text);
  return formula::print(strip_params(std::move(*parsed)));
}

std::optional<std::string> unwrap_google_sheets(std::string_view text, const KnownFunction& known) {
  bool mentions = false;
  constexpr std::string_view kDummy = "dummyfunction";
  for (std::size_t i = 0; i + kDummy.size() <= text.size() && !mentions; ++i)
    mentions = core::ascii_iequals(text.substr(i, kDummy.size()), kDummy);
  if (!mentions || !known) return std::nullopt;
  auto parsed = formula::parse_top(drop_eq(text));
  if (!parsed) return std::nullopt;
  Expr taken;
  if (auto whole = unwrapped(*parsed, known)) {
    taken = std::move(*whole);
  } else {
    bool replaced = false;
    Expr changed = std::move(*parsed).map([&](Expr n) {
      auto inner = unwrapped(n, known);
      if (!inner) return n;
      replaced = true;
      return atomic(*inner) ? std::move(*inner) : Expr::paren(std::move(*inner));
    });
    if (!replaced) return std::nullopt;
    auto again = formula::parse_top(formula::print(changed));
    if (!again) return std::nullopt;
    taken = std::move(*again);
  }
  return formula::print(strip_params(std::move(taken)));
}

}  // namespace tabrix::xlsx::fmla
