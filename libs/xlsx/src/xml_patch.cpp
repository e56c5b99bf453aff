#include "tabrix/xlsx/xml_patch.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_map>

#include "tabrix/core/utf8.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::xml_patch {

namespace {

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Offsets that split a multi-byte character cannot be spliced at.
bool char_boundary(std::string_view text, std::size_t at) {
  if (at > text.size()) return false;
  if (at == text.size()) return true;
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::string_view prefix_of(std::string_view qname) {
  const auto colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

}  // namespace

// --- Scanning --------------------------------------------------------------------------------

namespace {

bool resolve_reference(std::string& out, std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '#') {
    std::string_view body = name.substr(1);
    int base = 10;
    if (!body.empty() && body[0] == 'x') {
      base = 16;
      body.remove_prefix(1);
    }
    if (body.empty() || body.size() > 8) return false;
    std::uint32_t v = 0;
    for (const char c : body) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    const bool ok = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                    (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
    if (!ok) return false;
    core::utf8_append(out, static_cast<char32_t>(v));
    return true;
  }
  const auto c = xml::named_entity(name);
  if (!c) return false;
  out += *c;
  return true;
}

}  // namespace

std::optional<std::string> decode(std::string_view raw, bool attribute) {
  const bool plain = std::none_of(raw.begin(), raw.end(), [&](char c) {
    return c == '&' || (attribute && (c == '<' || c == '\t' || c == '\n' || c == '\r'));
  });
  if (plain) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const auto semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) return std::nullopt;
      if (!resolve_reference(out, raw.substr(i + 1, semi - i - 1))) return std::nullopt;
      i = semi;
    } else if (c == '<' && attribute) {
      return std::nullopt;
    } else if (attribute && (c == '\t' || c == '\n' || c == '\r')) {
      out += ' ';
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Token> Scanner::next() {
  Token t;
  if (pos_ >= text_.size()) {
    t.kind = Token::End;
    return t;
  }
  t.start = pos_;
  if (text_[pos_] != '<') {
    const auto lt = text_.find('<', pos_);
    const std::size_t stop = lt == std::string_view::npos ? text_.size() : lt;
    // References in text must resolve; the text itself is left as it is.
    for (std::size_t amp = text_.find('&', pos_); amp < stop; amp = text_.find('&', amp + 1)) {
      const auto semi = text_.find(';', amp + 1);
      if (semi == std::string_view::npos || semi > stop) return std::nullopt;
      scratch_.clear();
      if (!resolve_reference(scratch_, text_.substr(amp + 1, semi - amp - 1))) return std::nullopt;
    }
    pos_ = stop;
    t.kind = Token::Text;
    t.end = pos_;
    return t;
  }
  const std::string_view rest = text_.substr(pos_);
  auto skip_to = [&](std::string_view close) -> bool {
    const auto at = text_.find(close, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + close.size();
    return true;
  };
  if (rest.starts_with("<?")) {
    if (!skip_to("?>")) return std::nullopt;
    t.kind = Token::Other;
  } else if (rest.starts_with("<!--")) {
    if (!skip_to("-->")) return std::nullopt;
    t.kind = Token::Other;
  } else if (rest.starts_with("<![CDATA[")) {
    if (!skip_to("]]>")) return std::nullopt;
    t.kind = Token::Other;
  } else if (rest.starts_with("<!")) {
    return std::nullopt;  // a document type declaration, or markup this reader refuses
  } else if (rest.starts_with("</")) {
    std::size_t i = pos_ + 2;
    const std::size_t name_start = i;
    while (i < text_.size() && !name_end(text_[i])) ++i;
    t.name = text_.substr(name_start, i - name_start);
    while (i < text_.size() && is_space(text_[i])) ++i;
    if (t.name.empty() || i >= text_.size() || text_[i] != '>') return std::nullopt;
    pos_ = i + 1;
    t.kind = Token::Close;
  } else {
    std::size_t i = pos_ + 1;
    const std::size_t name_start = i;
    while (i < text_.size() && !name_end(text_[i])) ++i;
    t.name = text_.substr(name_start, i - name_start);
    if (t.name.empty()) return std::nullopt;
    const std::size_t attrs_start = i;
    // Attribute values may hold ">"; walk them quote by quote.
    for (;;) {
      if (i >= text_.size()) return std::nullopt;
      const char c = text_[i];
      if (c == '"' || c == '\'') {
        const auto q = text_.find(c, i + 1);
        if (q == std::string_view::npos) return std::nullopt;
        i = q + 1;
      } else if (c == '>') {
        break;
      } else if (c == '<') {
        return std::nullopt;
      } else {
        ++i;
      }
    }
    t.self_closing = i > attrs_start && text_[i - 1] == '/';
    t.attrs = text_.substr(attrs_start, i - attrs_start - (t.self_closing ? 1 : 0));
    pos_ = i + 1;
    t.kind = Token::Open;
  }
  t.end = pos_;
  return t;
}

bool Scanner::attributes(std::string_view raw, std::vector<RawAttr>& out) {
  out.clear();
  std::size_t i = 0;
  for (;;) {
    const std::size_t before = i;
    while (i < raw.size() && is_space(raw[i])) ++i;
    if (i >= raw.size()) return true;
    if (i == before) return false;  // attributes are separated by white space
    const std::size_t n0 = i;
    while (i < raw.size() && !name_end(raw[i])) ++i;
    if (i == n0) return false;
    const std::string_view name = raw.substr(n0, i - n0);
    while (i < raw.size() && is_space(raw[i])) ++i;
    if (i >= raw.size() || raw[i] != '=') return false;
    ++i;
    while (i < raw.size() && is_space(raw[i])) ++i;
    if (i >= raw.size() || (raw[i] != '"' && raw[i] != '\'')) return false;
    const char q = raw[i];
    const auto close = raw.find(q, i + 1);
    if (close == std::string_view::npos) return false;
    for (const RawAttr& a : out)
      if (a.name == name) return false;
    out.push_back({name, raw.substr(i + 1, close - i - 1)});
    i = close + 1;
  }
}

// --- Parsing ---------------------------------------------------------------------------------

struct Document::Names {
  std::deque<std::string> texts;
  std::unordered_map<std::string_view, std::string_view> index;
  // The same few names come back again and again: a small direct-mapped cache in front of
  // the map, keyed by length and the first and last bytes.
  std::array<std::string_view, 256> recent{};

  std::string_view intern(std::string_view s) {
    std::size_t slot = s.size() * 31;
    if (!s.empty())
      slot += static_cast<unsigned char>(s.front()) * 7 + static_cast<unsigned char>(s.back());
    std::string_view& cached = recent[slot & 255];
    if (cached.data() && cached == s) return cached;
    const auto it = index.find(s);
    if (it != index.end()) return cached = it->second;
    const std::string_view kept = texts.emplace_back(s);
    index.emplace(kept, kept);
    return cached = kept;
  }
};

Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

class Parser {
 public:
  std::optional<Document> run(std::string_view text) {
    if (text.size() > kMaxText) return std::nullopt;
    Document doc;
    doc.names_ = std::make_unique<Document::Names>();
    doc_ = &doc;
    // One pass of memchr sizes the node list: every "<" not followed by "/" may open one.
    std::size_t opens = 0;
    const char* const end = text.data() + text.size();
    for (const char* p = text.data();
         (p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p))));
         ++p)
      opens += p + 1 < end && p[1] != '/';
    doc.nodes_.reserve(std::min(opens, kMaxNodes));
    Scanner scan(text);
    std::vector<RawAttr> raw;
    for (;;) {
      const auto tok = scan.next();
      if (!tok) return std::nullopt;
      if (tok->kind == Token::End) break;
      if (tok->kind == Token::Open) {
        if (doc.nodes_.size() >= kMaxNodes || open_.size() >= kMaxDepth) return std::nullopt;
        if (!Scanner::attributes(tok->attrs, raw)) return std::nullopt;
        if (!open_element(*tok, raw)) return std::nullopt;
      } else if (tok->kind == Token::Close) {
        if (open_.empty()) return std::nullopt;
        Node& n = doc.nodes_[open_.back()];
        if (n.qname != tok->name) return std::nullopt;
        n.close_start = tok->start;
        n.end = tok->end;
        open_.pop_back();
        scopes_.resize(scope_marks_.back());
        scope_marks_.pop_back();
      }
    }
    if (!open_.empty() || doc.nodes_.empty()) return std::nullopt;
    // The lists are final now: hand each node its views of them.
    std::vector<std::size_t> at(doc.nodes_.size());
    std::size_t sum = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
      at[i] = sum;
      sum += child_counts_[i];
    }
    doc.children_.resize(sum);
    std::vector<std::size_t> fill = at;
    for (std::size_t i = 0; i < doc.nodes_.size(); ++i)
      if (const auto& p = doc.nodes_[i].parent) doc.children_[fill[*p]++] = i;
    for (std::size_t i = 0; i < doc.nodes_.size(); ++i) {
      Node& n = doc.nodes_[i];
      n.attributes = std::span<const Attribute>(doc.attributes_.data() + attr_ranges_[i].first,
                                                attr_ranges_[i].second);
      n.children = std::span<const std::size_t>(doc.children_.data() + at[i], child_counts_[i]);
    }
    return doc;
  }

 private:
  std::string_view intern(std::string_view text) { return doc_->names_->intern(text); }

  std::optional<std::string_view> lookup(std::string_view prefix) const {
    if (prefix == "xml") return kXmlNs;
    if (prefix == "xmlns") return kXmlnsNs;
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
      if (it->first == prefix) return it->second;
    if (prefix.empty()) return std::string_view();
    return std::nullopt;
  }

  bool open_element(const Token& tok, const std::vector<RawAttr>& raw) {
    Node n;
    n.qname = intern(tok.name);
    n.start = tok.start;
    n.open_end = n.close_start = n.end = tok.end;
    n.self_closing = tok.self_closing;
    const std::size_t mark = scopes_.size();
    std::vector<Attribute>& attrs = doc_->attributes_;
    const std::size_t first_attr = attrs.size();
    for (const RawAttr& a : raw) {
      auto value = decode(a.value, true);
      if (!value) return false;
      Attribute attr;
      attr.qname = intern(a.name);
      attr.value = std::move(*value);
      if (a.name == "xmlns" || a.name.starts_with("xmlns:")) {
        attr.ns = kXmlnsNs;
        attr.local = attr.qname.size() > 6 ? attr.qname.substr(6) : std::string_view();
        if (a.name.size() > 6 && attr.value.empty()) return false;  // a prefix cannot be unbound
        scopes_.emplace_back(attr.local, intern(attr.value));
      }
      attrs.push_back(std::move(attr));
    }
    const std::string_view prefix = prefix_of(n.qname);
    n.local = prefix.empty() ? n.qname : n.qname.substr(prefix.size() + 1);
    const auto ns = lookup(prefix);
    if (!ns) return false;
    n.ns = *ns;
    for (std::size_t k = first_attr; k < attrs.size(); ++k) {
      Attribute& a = attrs[k];
      if (a.ns == kXmlnsNs) continue;
      const std::string_view p = prefix_of(a.qname);
      a.local = p.empty() ? a.qname : a.qname.substr(p.size() + 1);
      if (p.empty()) continue;  // unprefixed attributes never take the default namespace
      const auto ans = lookup(p);
      if (!ans) return false;
      a.ns = *ans;
    }
    const std::size_t index = doc_->nodes_.size();
    attr_ranges_.emplace_back(first_attr, attrs.size() - first_attr);
    child_counts_.push_back(0);
    if (!open_.empty()) {
      n.parent = open_.back();
      ++child_counts_[open_.back()];
    }
    doc_->nodes_.push_back(std::move(n));
    if (tok.self_closing) {
      scopes_.resize(mark);
    } else {
      open_.push_back(index);
      scope_marks_.push_back(mark);
    }
    return true;
  }

  Document* doc_ = nullptr;
  std::vector<std::size_t> open_;
  std::vector<std::pair<std::string_view, std::string_view>> scopes_;
  std::vector<std::pair<std::size_t, std::size_t>> attr_ranges_;  // first, count
  std::vector<std::size_t> child_counts_;
  std::vector<std::size_t> scope_marks_;
};

std::optional<Document> Document::parse(std::string_view text) {
  return Parser().run(text);
}

std::optional<std::string> Document::standalone(std::string_view text, std::size_t index) const {
  if (index >= nodes_.size()) return std::nullopt;
  const Node& node = nodes_[index];
  std::vector<std::size_t> chain = node.ancestors(nodes_);
  std::reverse(chain.begin(), chain.end());
  chain.push_back(index);
  std::map<std::string, std::string> decls;
  for (const std::size_t i : chain)
    for (const Attribute& a : nodes_[i].attributes)
      if (a.ns == kXmlnsNs) decls[std::string(a.qname)] = a.value;
  if (node.end < node.start || !char_boundary(text, node.start) || !char_boundary(text, node.end))
    return std::nullopt;
  const std::string_view slice = text.substr(node.start, node.end - node.start);
  if (decls.empty()) return std::string(slice);
  if (node.open_end < node.start) return std::nullopt;
  std::vector<AttrChange> changes;
  for (auto& [name, value] : decls) changes.emplace_back(name, value);
  return apply(slice, {Splice{0, node.open_end - node.start, node.open_with(changes)}});
}

// --- Node queries ----------------------------------------------------------------------------

std::optional<std::string_view> Node::attribute(std::string_view local_name) const noexcept {
  for (const Attribute& a : attributes)
    if (a.ns.empty() && a.local == local_name) return a.value;
  return std::nullopt;
}

std::optional<std::string_view> Node::attribute_ns(std::string_view uri,
                                                   std::string_view local_name) const noexcept {
  for (const Attribute& a : attributes)
    if (a.ns == uri && a.local == local_name) return a.value;
  return std::nullopt;
}

std::optional<std::string_view> Node::attribute_name_ns(
    std::string_view uri, std::string_view local_name) const noexcept {
  for (const Attribute& a : attributes)
    if (a.ns == uri && a.local == local_name) return a.qname;
  return std::nullopt;
}

bool Node::has_attribute_value(std::string_view value) const noexcept {
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const Attribute& a) { return a.value == value; });
}

bool Node::attributes_supported(
    const std::vector<std::pair<std::string_view, std::string_view>>& allowed) const noexcept {
  for (const Attribute& a : attributes) {
    if (a.ns == kXmlnsNs) continue;
    const bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const auto& p) {
      return p.first == a.ns && p.second == a.local;
    });
    if (!ok) return false;
  }
  return true;
}

std::vector<std::size_t> Node::ancestors(const std::vector<Node>& nodes) const {
  std::vector<std::size_t> out;
  std::optional<std::size_t> at = parent;
  while (at && *at < nodes.size() && out.size() < kMaxDepth) {
    out.push_back(*at);
    at = nodes[*at].parent;
  }
  return out;
}

std::string Node::open_with(const std::vector<AttrChange>& changes) const {
  std::vector<std::pair<std::string, std::string>> attrs;
  attrs.reserve(attributes.size() + changes.size());
  for (const Attribute& a : attributes) attrs.emplace_back(a.qname, a.value);
  for (const auto& [name, value] : changes) {
    auto it =
        std::find_if(attrs.begin(), attrs.end(), [&](const auto& a) { return a.first == name; });
    if (it != attrs.end()) {
      if (value)
        it->second = *value;
      else
        attrs.erase(it);
    } else if (value) {
      attrs.emplace_back(name, *value);
    }
  }
  std::string out = "<" + std::string(qname);
  for (const auto& [name, value] : attrs) {
    out += ' ';
    out += name;
    out += "=\"";
    out += xml::esc_attr(value);
    out += '"';
  }
  out += self_closing ? "/>" : ">";
  return out;
}

std::optional<std::string> Node::with_inner(std::string_view inner) const {
  std::string tag = open_with({});
  if (self_closing) {
    if (tag.size() < 2) return std::nullopt;
    tag.resize(tag.size() - 2);
    tag += '>';
  }
  tag += inner;
  tag += "</" + std::string(qname) + ">";
  return tag;
}

std::optional<std::string> Node::with_text(std::string_view text) const {
  if (!children.empty()) return std::nullopt;
  std::string escaped;
  xml::push_esc(escaped, text);
  return with_inner(escaped);
}

std::optional<std::pair<std::string, std::string>> Node::anchor_tags(std::string_view kind) const {
  if (kind != "absoluteAnchor" && kind != "oneCellAnchor" && kind != "twoCellAnchor")
    return std::nullopt;
  if (self_closing) return std::nullopt;
  const auto colon = qname.rfind(':');
  const std::string name = colon == std::string::npos
                               ? std::string(kind)
                               : std::string(qname.substr(0, colon + 1)) + std::string(kind);
  const std::string tag = open_with({{"editAs", std::nullopt}});
  if (!char_boundary(tag, 1 + qname.size())) return std::nullopt;
  return std::pair{"<" + name + tag.substr(1 + qname.size()), "</" + name + ">"};
}

std::string empty(const Node& node) {
  const std::string_view prefix = prefix_of(node.qname);
  const std::string decl = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  const std::string q(node.qname);
  return "<" + q + " " + decl + "=\"" + xml::esc_attr(node.ns) + "\"></" + q + ">";
}

std::optional<std::string> apply(std::string_view text, std::vector<Splice> splices) {
  const auto before = [](const Splice& a, const Splice& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  if (!std::is_sorted(splices.begin(), splices.end(), before))
    std::stable_sort(splices.begin(), splices.end(), before);
  std::size_t total = text.size();
  for (const Splice& s : splices) total += s.text.size();
  std::string out;
  out.reserve(std::min(total, kMaxText + 1));
  std::size_t cursor = 0;
  for (const Splice& s : splices) {
    if (s.start < cursor || s.end < s.start || !char_boundary(text, cursor) ||
        !char_boundary(text, s.start) || !char_boundary(text, s.end))
      return std::nullopt;
    out.append(text, cursor, s.start - cursor);
    out += s.text;
    if (out.size() > kMaxText) return std::nullopt;
    cursor = s.end;
  }
  if (!char_boundary(text, cursor)) return std::nullopt;
  out.append(text, cursor);
  if (out.size() > kMaxText) return std::nullopt;
  return out;
}

}  // namespace tabrix::xlsx::xml_patch
