#include "tabrix/functions/xml.hpp"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tabrix/core/parse.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::functions::xml {

using core::CellError;
using core::Value;

namespace {

bool space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool name_char(char c) noexcept {
  return !space(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'';
}

// A cursor over the document with the item budget.
class Pass {
 public:
  explicit Pass(std::string_view s) : s_(s) {}

  bool run() {
    while (at_ < s_.size()) {
      const bool ok = s_[at_] == '<' ? markup() : text();
      if (!ok) return false;
    }
    return names_.empty() && roots_ == 1;
  }
  std::size_t items() const noexcept { return items_; }

 private:
  bool bump() {
    ++items_;
    return items_ <= kMaxItems;
  }
  bool starts(std::string_view p) const { return s_.substr(at_).starts_with(p); }
  // Moves past the next `end`; false when there is none.
  bool skip_past(std::string_view end) {
    const std::size_t e = s_.find(end, at_);
    if (e == std::string_view::npos) return false;
    at_ = e + end.size();
    return true;
  }
  void skip_space() {
    while (at_ < s_.size() && space(s_[at_])) ++at_;
  }
  std::string_view name() {
    const std::size_t b = at_;
    while (at_ < s_.size() && name_char(s_[at_])) ++at_;
    return s_.substr(b, at_ - b);
  }

  bool markup() {
    if (starts("<?xml") && at_ + 5 < s_.size() && (space(s_[at_ + 5]) || s_[at_ + 5] == '?'))
      return skip_past("?>");  // the declaration counts for nothing
    if (starts("<?")) return skip_past("?>") && bump();
    if (starts("<!--")) return skip_past("-->") && bump();
    if (starts("<![CDATA[")) return skip_past("]]>") && bump();
    if (starts("<!")) return false;  // a document type declaration, or worse
    if (starts("</")) {
      at_ += 2;
      const std::string_view n = name();
      skip_space();
      if (n.empty() || at_ >= s_.size() || s_[at_] != '>') return false;
      ++at_;
      if (names_.empty() || names_.back() != n) return false;
      names_.pop_back();
      return true;
    }
    ++at_;
    const std::string_view n = name();
    if (n.empty() || !bump()) return false;
    // A well-formed document has exactly one root element.
    if (names_.empty() && roots_++ > 0) return false;
    std::vector<std::string_view> attrs;
    for (;;) {
      const std::size_t before = at_;
      skip_space();
      if (at_ >= s_.size()) return false;
      if (starts("/>")) {
        at_ += 2;
        return true;
      }
      if (s_[at_] == '>') {
        ++at_;
        if (names_.size() >= kMaxDepth) return false;
        names_.push_back(n);
        return true;
      }
      if (at_ == before) return false;  // attributes are separated by white space
      const std::string_view a = name();
      skip_space();
      if (a.empty() || at_ >= s_.size() || s_[at_] != '=') return false;
      ++at_;
      skip_space();
      if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return false;
      const char quote = s_[at_++];
      const std::size_t close = s_.find(quote, at_);
      if (close == std::string_view::npos ||
          s_.substr(at_, close - at_).find('<') != std::string_view::npos)
        return false;
      at_ = close + 1;
      if (std::find(attrs.begin(), attrs.end(), a) != attrs.end() || !bump()) return false;
      attrs.push_back(a);
    }
  }

  // A run of text up to the next tag: each piece between entity references is one item,
  // and so is each reference.
  bool text() {
    std::size_t end = s_.find('<', at_);
    if (end == std::string_view::npos) end = s_.size();
    if (names_.empty()) {
      // Outside the root only white space may stand.
      for (std::size_t i = at_; i < end; ++i)
        if (!space(s_[i])) return false;
    }
    while (at_ < end) {
      if (s_[at_] == '&') {
        const std::size_t semi = s_.find(';', at_);
        if (semi == std::string_view::npos || semi > end) return false;
        at_ = semi + 1;
      } else {
        at_ = std::min(s_.find('&', at_), end);
      }
      if (!bump()) return false;
    }
    return true;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::size_t items_ = 1;
  std::size_t roots_ = 0;
  std::vector<std::string_view> names_;
};

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

// The XPath string value: an attribute's or a text's value, or an element's text content.
std::string string_value(const pugi::xpath_node& n) {
  if (n.attribute()) return n.attribute().value();
  const pugi::xml_node node = n.node();
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata ||
      node.type() == pugi::node_comment || node.type() == pugi::node_pi)
    return node.value();
  std::string out;
  for (pugi::xml_node d = node.first_child(); d;) {
    if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata) out += d.value();
    if (d.first_child()) {
      d = d.first_child();
      continue;
    }
    while (d && d != node && !d.next_sibling()) d = d.parent();
    if (!d || d == node) break;
    d = d.next_sibling();
  }
  return out;
}

}  // namespace

std::optional<std::size_t> document_items(std::string_view xml) {
  Pass pass(xml);
  if (!pass.run()) return std::nullopt;
  return pass.items();
}

std::optional<ExpressionShape> expression_shape(std::string_view x) {
  if (x.empty() || x.size() > kMaxExpressionBytes) return std::nullopt;
  ExpressionShape shape;
  char stack[kMaxBrackets];
  std::size_t top = 0, predicates = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const char c = x[i];
    switch (c) {
      case '\'':
      case '"': {
        const std::size_t close = x.find(c, i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        i = close;
        break;
      }
      case '(':
      case '[':
        if (top == kMaxBrackets) return std::nullopt;
        stack[top++] = c;
        ++shape.tokens;
        if (c == '[') shape.predicate_depth = std::max(shape.predicate_depth, ++predicates);
        break;
      case ')':
      case ']':
        if (top == 0 || stack[top - 1] != (c == ')' ? '(' : '[')) return std::nullopt;
        --top;
        if (c == ']') --predicates;
        break;
      case '*':
      case '+':
      case ',':
      case '-':
      case '/':
      case '<':
      case '=':
      case '>':
      case '|':
        ++shape.tokens;
        break;
      case ':': {
        // Only the axis separator "::"; a namespace prefix has nothing to bind to.
        const bool pair = (i > 0 && x[i - 1] == ':') || (i + 1 < x.size() && x[i + 1] == ':');
        if (!pair) return std::nullopt;
        break;
      }
      default:
        break;
    }
  }
  if (top != 0 || shape.tokens > kMaxTokens) return std::nullopt;
  return shape;
}

util::Outcome filterxml(std::span<const Arg> args) {
  auto text = util::text(args, 0);
  if (!text) return std::unexpected(text.error());
  auto xpath = util::text(args, 1);
  if (!xpath) return std::unexpected(xpath.error());
  const auto refuse = std::unexpected(CellError::Value);
  if (text->size() > kMaxDocumentBytes || core::utf8_char_count(*text) > kMaxDocumentChars)
    return refuse;
  const auto items = document_items(*text);
  if (!items) return refuse;
  const auto shape = expression_shape(*xpath);
  if (!shape) return refuse;
  std::uint64_t cost = shape->tokens;
  for (std::size_t i = 0; i < std::max<std::size_t>(shape->predicate_depth, 1) + 1; ++i)
    cost = saturating_mul(cost, *items);
  if (cost > kMaxCost) return refuse;

  pugi::xml_document doc;
  const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
  if (!doc.load_buffer(text->data(), text->size(), options, pugi::encoding_utf8)) return refuse;
  pugi::xpath_node_set nodes;
  try {
    const pugi::xpath_query query(xpath->c_str());
    if (query.return_type() != pugi::xpath_type_node_set) return refuse;
    nodes = query.evaluate_node_set(doc);
  } catch (const pugi::xpath_exception&) {
    return refuse;
  } catch (const std::bad_alloc&) {
    return refuse;
  }
  if (nodes.empty() || nodes.size() > kMaxNodes) return refuse;
  nodes.sort();
  std::vector<Value> values;
  values.reserve(nodes.size());
  for (const pugi::xpath_node& n : nodes) {
    std::string s = string_value(n);
    if (core::utf8_char_count(s) > kMaxDocumentChars) return refuse;
    auto x = core::parse_number_text(s);
    values.push_back(x && std::isfinite(*x) ? Value::number(*x) : Value::text(std::move(s)));
  }
  if (values.size() == 1) return values.front();
  const std::size_t n = values.size();
  return util::array_val(n, 1, std::move(values));
}

}  // namespace tabrix::functions::xml
