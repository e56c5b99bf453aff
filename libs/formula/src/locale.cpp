#include "tabrix/formula/locale.hpp"

#include <optional>
#include <unordered_set>
#include <utility>

#include "tabrix/formula/lexer.hpp"
#include "tabrix/formula/print.hpp"

namespace tabrix::formula {

void Bindings::push(std::string_view name) {
  std::string folded = fold_name(name);
  ++counts_[folded];
  names_.push_back(std::move(folded));
}

bool Bindings::contains(std::string_view name) const {
  if (names_.empty()) return false;
  return counts_.contains(fold_name(name));
}

void Bindings::truncate(std::size_t length) {
  while (names_.size() > length) {
    auto it = counts_.find(names_.back());
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
    names_.pop_back();
  }
}

namespace {

using Status = std::expected<void, ParseError>;

std::unexpected<ParseError> too_deep() {
  return std::unexpected(ParseError{"formula is nested too deeply", 0});
}

class Normalizer {
 public:
  Normalizer(Direction direction, const IsDefined& is_defined, Bindings& bindings)
      : dir_(direction), is_defined_(is_defined), bindings_(bindings) {}

  // Recursion is bounded by the depth check: every level below the top costs one, except
  // the left operands of binary operators, which are walked in a loop.
  Status node(Expr& e, std::size_t depth) {
    if (depth > kMaxNesting) return too_deep();
    const std::size_t d = depth + 1;
    switch (e.kind()) {
      case Expr::Kind::Name:
        if (dir_ == Direction::ToCanonical && !at_edge(e)) {
          const std::string& n = e.as<Expr::Name>().name;
          if (const auto b = boolean_alias(n); b && !kept(n)) e = Expr::boolean(*b);
        }
        return {};
      case Expr::Kind::Bool:
        if (dir_ == Direction::ToLocale) {
          const std::string_view w = e.as<Expr::Bool>().value ? "VERDADERO" : "FALSO";
          if (!kept(w)) e = Expr::name(std::string(w));
        }
        return {};
      case Expr::Kind::Array:
        // Typed booleans inside arrays were already read by the parser.
        if (dir_ == Direction::ToLocale) {
          for (auto& row : e.as<Expr::Array>().rows)
            for (auto& x : row)
              if (auto r = node(x, d); !r) return r;
        }
        return {};
      case Expr::Kind::Unary:
        if (auto& b = e.as<Expr::Unary>().operand) return node(*b, d);
        return {};
      case Expr::Kind::Paren:
        if (auto& b = e.as<Expr::Paren>().inner) return node(*b, d);
        return {};
      case Expr::Kind::Binary: {
        Expr* cur = &e;
        while (Expr::Binary* b = cur->get_if<Expr::Binary>()) {
          if (b->op == BinOp::Intersect && dir_ == Direction::ToCanonical) keep_edges(*b);
          if (b->right) {
            if (auto r = node(*b->right, d); !r) return r;
          }
          if (!b->left) return {};
          cur = b->left.get();
        }
        return node(*cur, depth);
      }
      case Expr::Kind::Call:
        return call(e.as<Expr::Call>(), d);
      case Expr::Kind::Invoke: {
        auto& inv = e.as<Expr::Invoke>();
        if (inv.callee) {
          if (auto r = node(*inv.callee, d); !r) return r;
        }
        return list(inv.args, d);
      }
      default:
        return {};
    }
  }

 private:
  // A name beside an intersection (A1 verdadero) stays a name: a boolean there would print
  // as text that does not read back.
  bool at_edge(const Expr& e) const { return !edge_names_.empty() && edge_names_.contains(&e); }

  void keep_edges(const Expr::Binary& b) {
    for (const Expr* cur = b.left.get(); cur;) {
      if (cur->is<Expr::Name>()) edge_names_.insert(cur);
      cur = edge_child(*cur, false);
    }
    for (const Expr* cur = b.right.get(); cur;) {
      if (cur->is<Expr::Name>()) edge_names_.insert(cur);
      cur = edge_child(*cur, true);
    }
  }

  // The child whose text starts (`head`) or ends the text of `e`, where that is a child.
  static const Expr* edge_child(const Expr& e, bool head) {
    if (const auto* b = e.get_if<Expr::Binary>()) return head ? b->left.get() : b->right.get();
    if (const auto* inv = e.get_if<Expr::Invoke>()) return head ? inv->callee.get() : nullptr;
    // A trim at the edge prints as TRIMRANGE(...) where its ends would not do.
    const auto* u = e.get_if<Expr::Unary>();
    if (head && u && u->operand && u->op.is(UnOp::Kind::Percent)) return u->operand.get();
    return nullptr;
  }

  // A parameter in scope or a defined name keeps its spelling.
  bool kept(std::string_view name) const {
    return bindings_.contains(name) || (is_defined_ && is_defined_(name));
  }

  Status list(std::vector<Expr>& xs, std::size_t d) {
    for (auto& x : xs)
      if (auto r = node(x, d); !r) return r;
    return {};
  }

  Status call(Expr::Call& c, std::size_t d) {
    auto& args = c.args;
    if (c.name == "LAMBDA") {
      const std::size_t mark = bindings_.size();
      if (!args.empty()) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
          if (const auto* n = args[i].get_if<Expr::Name>()) bindings_.push(n->name);
        if (auto r = node(args.back(), d); !r) return r;
      }
      bindings_.truncate(mark);
      return {};
    }
    if (c.name == "LET" && args.size() >= 3 && args.size() % 2 == 1) {
      const std::size_t mark = bindings_.size();
      for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        // The value first: a name is not in scope inside its own value.
        if (auto r = node(args[i + 1], d); !r) return r;
        if (const auto* n = args[i].get_if<Expr::Name>()) bindings_.push(n->name);
      }
      if (auto r = node(args.back(), d); !r) return r;
      bindings_.truncate(mark);
      return {};
    }
    rename(c.name);
    return list(args, d);
  }

  void rename(std::string& f) const {
    if (dir_ == Direction::ToCanonical) {
      const std::string_view t = canonical_name(FormulaLocale::Es, f);
      if (t.data() == f.data() || t == f) return;
      if (!kept(f)) f.assign(t);
      return;
    }
    const std::string_view t = function_name(FormulaLocale::Es, f);
    if (t.data() == f.data() || t == f) return;
    // A Spanish name that would read back as something else is not used.
    if (!kept(f) && !kept(t)) f.assign(t);
  }

  Direction dir_;
  const IsDefined& is_defined_;
  Bindings& bindings_;
  std::unordered_set<const Expr*> edge_names_;
};

// The nesting the display accepts: every level costs one, except the left operand of a
// binary operator, which stays at its parent's level.
bool nested_too_deeply(const Expr& root) {
  struct Item {
    const Expr* e;
    std::size_t depth;
  };
  std::vector<Item> stack{{&root, 0}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    if (it.depth > kMaxNesting) return true;
    if (const auto* b = it.e->get_if<Expr::Binary>()) {
      if (b->left) stack.push_back({b->left.get(), it.depth});
      if (b->right) stack.push_back({b->right.get(), it.depth + 1});
      continue;
    }
    for_each_child(*it.e, [&](const Expr& c) { stack.push_back({&c, it.depth + 1}); });
  }
  return false;
}

// Spanish separators over canonical text: decimal ",", arguments and array rows ";",
// array columns "\". Only number tokens and commas change, so text constants, names and
// sheet names keep every character.
std::expected<std::string, ParseError> to_spanish_separators(std::string_view canonical) {
  auto toks = tokenize_locale(canonical, false);
  if (!toks)
    return std::unexpected(ParseError{std::move(toks.error().message), toks.error().offset});
  std::string out;
  out.reserve(canonical.size() + 8);
  std::size_t braces = 0;
  std::size_t pos = 0;
  for (const Token& t : *toks) {
    if (t.start > pos) out.append(canonical.substr(pos, t.start - pos));
    const std::string_view src = canonical.substr(t.start, t.end - t.start);
    pos = t.end;
    switch (t.tok.kind) {
      case TokKind::Number:
        for (char ch : src) out.push_back(ch == '.' ? ',' : ch);
        break;
      case TokKind::LBrace:
        ++braces;
        out.append(src);
        break;
      case TokKind::RBrace:
        if (braces > 0) --braces;
        out.append(src);
        break;
      case TokKind::Comma:
        out.push_back(braces > 0 ? '\\' : ';');
        break;
      default:
        out.append(src);
        break;
    }
  }
  if (pos < canonical.size()) out.append(canonical.substr(pos));
  return out;
}

}  // namespace

std::expected<void, ParseError> normalize(Expr& tree, Direction direction,
                                          const IsDefined& is_defined, Bindings& bindings,
                                          std::size_t depth) {
  return Normalizer(direction, is_defined, bindings).node(tree, depth);
}

std::expected<std::string, ParseError> print_input(const Expr& tree, FormulaLocale locale,
                                                   const IsDefined& is_defined) {
  if (nested_too_deeply(tree)) return too_deep();
  if (locale == FormulaLocale::En) return print(tree);
  Expr copy(tree);
  Bindings bindings;
  if (auto r = normalize(copy, Direction::ToLocale, is_defined, bindings, 0); !r)
    return std::unexpected(std::move(r.error()));
  return to_spanish_separators(print(copy));
}

}  // namespace tabrix::formula
