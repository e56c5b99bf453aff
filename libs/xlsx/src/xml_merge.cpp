// The three-way merge of an edited element into kept XML: what changed between the old and
// the new rendering of the model is carried into the kept element by splices, so whatever
// the model never rendered stays as it was.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>

#include "tabrix/core/utf8.hpp"
#include "tabrix/xlsx/xml.hpp"
#include "tabrix/xlsx/xml_patch.hpp"

namespace tabrix::xlsx::xml_patch {

namespace {

constexpr int kMaxMergeDepth = 63;
constexpr int kMaxGeneratedPrefix = 10'000;

using Key = std::pair<std::string_view, std::string_view>;  // namespace, local name

constexpr std::string_view kFills[] = {"noFill",   "solidFill", "gradFill",
                                       "blipFill", "pattFill",  "grpFill"};

bool in(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool is_fill(std::string_view s) {
  return std::find(std::begin(kFills), std::end(kFills), s) != std::end(kFills);
}

// The alternatives an element holds one of; 0 for none.
int choice_group(std::string_view local) {
  if (is_fill(local)) return 1;
  if (local == "prstGeom" || local == "custGeom") return 2;
  if (local == "numRef" || local == "numLit") return 3;
  if (local == "strRef" || local == "strLit") return 4;
  return 0;
}

bool char_boundary(std::string_view text, std::size_t at) {
  if (at > text.size()) return false;
  if (at == text.size()) return true;
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

const Node* node_of(const Side& s) {
  const auto& nodes = s.doc.nodes();
  if (s.node >= nodes.size()) return nullptr;
  const Node& n = nodes[s.node];
  if (n.start > n.open_end || n.open_end > n.close_start || n.close_start > n.end ||
      n.end > s.text.size())
    return nullptr;
  for (const std::size_t at : {n.start, n.open_end, n.close_start, n.end})
    if (!char_boundary(s.text, at)) return nullptr;
  return &n;
}

std::string_view slice(const Side& s, const Node& n) {
  return s.text.substr(n.start, n.end - n.start);
}

std::string_view inner(const Side& s, const Node& n) {
  return s.text.substr(n.open_end, n.close_start - n.open_end);
}

const Attribute* find_attr(const Node& n, Key key) {
  for (const Attribute& a : n.attributes)
    if (a.ns == key.first && a.local == key.second) return &a;
  return nullptr;
}

std::vector<std::size_t> children_with(const Side& s, const Node& n, Key key) {
  std::vector<std::size_t> out;
  for (const std::size_t c : n.children) {
    const Node& ch = s.doc.nodes()[c];
    if (ch.ns == key.first && ch.local == key.second) out.push_back(c);
  }
  return out;
}

bool has_child_key(const Side& s, const Node& n, Key key) {
  return std::any_of(n.children.begin(), n.children.end(), [&](std::size_t c) {
    const Node& ch = s.doc.nodes()[c];
    return ch.ns == key.first && ch.local == key.second;
  });
}

bool prefix_free(const Document& doc, const std::string& prefix,
                 const std::vector<AttrChange>& changes) {
  const std::string colon = prefix + ":";
  const std::string decl = "xmlns:" + prefix;
  for (const Node& n : doc.nodes()) {
    if (n.qname.starts_with(colon)) return false;
    for (const Attribute& a : n.attributes)
      if (a.qname.starts_with(colon) || a.qname == decl) return false;
  }
  return std::none_of(changes.begin(), changes.end(),
                      [&](const AttrChange& c) { return c.first == decl; });
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The first `count` characters of `s` and the rest.
std::pair<std::string_view, std::string_view> take_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < count; ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return {s.substr(0, i), s.substr(i)};
}

// The one main-namespace "t" child of a run, or nothing when there is not exactly one.
std::optional<std::size_t> single_t(const Side& s, const Node& run) {
  std::optional<std::size_t> found;
  for (const std::size_t c : run.children) {
    if (!s.doc.nodes()[c].is(kDrawingNs, "t")) continue;
    if (found) return std::nullopt;
    found = c;
  }
  return found;
}

struct Parsed {
  std::string text;
  Document doc;
};

std::optional<Parsed> parse_owned(std::string text) {
  auto doc = Document::parse(text);
  if (!doc) return std::nullopt;
  return Parsed{std::move(text), std::move(*doc)};
}

class Merger {
 public:
  Merger(const Side& kept, const Side& old, const Side& new_, int depth)
      : kept_(kept), old_(old), new_(new_), depth_(depth) {}

  std::optional<std::string> run() {
    if (depth_ > kMaxMergeDepth) return std::nullopt;
    k_ = node_of(kept_);
    o_ = node_of(old_);
    n_ = node_of(new_);
    if (!k_ || !o_ || !n_) return std::nullopt;
    if (slice(old_, *o_) == slice(new_, *n_)) return std::string(slice(kept_, *k_));
    if (o_->ns != n_->ns || o_->local != n_->local || k_->ns != o_->ns || k_->local != o_->local)
      return new_.doc.standalone(new_.text, new_.node);
    if (k_->self_closing && !n_->self_closing) return open_kept();
    if (!attributes()) return std::nullopt;
    const bool old_children = !o_->children.empty();
    const bool new_children = !n_->children.empty();
    if (old_children || new_children) {
      if (!children()) return std::nullopt;
    } else {
      const std::string_view a = inner(old_, *o_), b = inner(new_, *n_);
      if (a != b) {
        if (k_->self_closing) return new_.doc.standalone(new_.text, new_.node);
        splices_.push_back({k_->open_end, k_->close_start, std::string(b)});
      }
    }
    for (Splice& s : splices_) {
      if (s.start < k_->start || s.end < k_->start) return std::nullopt;
      s.start -= k_->start;
      s.end -= k_->start;
    }
    return apply(slice(kept_, *k_), std::move(splices_));
  }

 private:
  // A kept empty-element tag that must hold children is first written as a start and an
  // end tag, then merged as such.
  std::optional<std::string> open_kept() {
    auto alone = kept_.doc.standalone(kept_.text, kept_.node);
    if (!alone) return std::nullopt;
    auto parsed = Document::parse(*alone);
    if (!parsed || parsed->nodes().empty()) return std::nullopt;
    const Node& root = parsed->root();
    std::string tag = root.open_with({});
    if (tag.size() < 2) return std::nullopt;
    tag.resize(tag.size() - 2);
    tag += "></" + std::string(root.qname) + ">";
    auto opened = parse_owned(std::move(tag));
    if (!opened) return std::nullopt;
    return merge(Side{opened->text, opened->doc, 0}, old_, new_, depth_ + 1);
  }

  bool attributes() {
    std::set<Key> keys;
    for (const Node* n : {o_, n_})
      for (const Attribute& a : n->attributes)
        if (a.ns != kXmlnsNs) keys.emplace(a.ns, a.local);
    std::vector<AttrChange> changes;
    for (const Key& key : keys) {
      const Attribute* a_old = find_attr(*o_, key);
      const Attribute* a_new = find_attr(*n_, key);
      const Attribute* a_kept = find_attr(*k_, key);
      if (!a_old && !a_new) continue;
      if (a_old && a_new && a_old->value == a_new->value) continue;
      if (!a_new) {
        if (a_kept) changes.emplace_back(std::string(a_kept->qname), std::nullopt);
        continue;
      }
      if (a_kept) {
        changes.emplace_back(std::string(a_kept->qname), a_new->value);
      } else if (key.first.empty()) {
        changes.emplace_back(std::string(a_new->qname), a_new->value);
      } else {
        std::optional<std::string> prefix;
        for (int i = 1; i <= kMaxGeneratedPrefix && !prefix; ++i) {
          std::string p = "qarnAttribute" + std::to_string(i);
          if (prefix_free(kept_.doc, p, changes)) prefix = std::move(p);
        }
        if (!prefix) return false;
        changes.emplace_back("xmlns:" + *prefix, std::string(key.first));
        changes.emplace_back(*prefix + ":" + std::string(key.second), a_new->value);
      }
    }
    if (!changes.empty()) splices_.push_back({k_->start, k_->open_end, k_->open_with(changes)});
    return true;
  }

  bool children() {
    std::set<Key> keys;
    for (const auto& [side, node] : {std::pair{&old_, o_}, std::pair{&new_, n_}})
      for (const std::size_t c : node->children) {
        const Node& ch = side->doc.nodes()[c];
        keys.emplace(ch.ns, ch.local);
      }
    for (const Key& key : keys)
      if (!child_key(key)) return false;
    return true;
  }

  bool replace_span(const Node& kept_child, std::optional<std::string> text) {
    if (!text) return false;
    splices_.push_back({kept_child.start, kept_child.end, std::move(*text)});
    return true;
  }

  bool child_key(Key key) {
    const auto olds = children_with(old_, *o_, key);
    const auto news = children_with(new_, *n_, key);
    const auto kepts = children_with(kept_, *k_, key);
    const std::size_t o = olds.size(), n = news.size(), k = kepts.size();
    const auto& kn = kept_.doc.nodes();
    if (o == n) {
      bool same = true;
      for (std::size_t i = 0; i < o && same; ++i)
        same = slice(old_, old_.doc.nodes()[olds[i]]) == slice(new_, new_.doc.nodes()[news[i]]);
      if (same) return true;
    }
    if (o == 0 && n == 1 && k == 1 && open_container(key.second))
      return replace_span(kn[kepts[0]], add_owned(Side{kept_.text, kept_.doc, kepts[0]},
                                                  Side{new_.text, new_.doc, news[0]}, depth_));
    if (o == 1 && n == 0 && k == 1 && open_container(key.second)) {
      auto e = parse_owned(empty(old_.doc.nodes()[olds[0]]));
      if (!e) return false;
      return replace_span(kn[kepts[0]], merge(Side{kept_.text, kept_.doc, kepts[0]},
                                              Side{old_.text, old_.doc, olds[0]},
                                              Side{e->text, e->doc, 0}, depth_ + 1));
    }
    if (key.first == kDrawingNs && key.second == "r" && o == 1 && n == 1 && k > 1) {
      const auto ot = single_t(old_, old_.doc.nodes()[olds[0]]);
      const auto nt = single_t(new_, new_.doc.nodes()[news[0]]);
      if (ot && nt && inner(old_, old_.doc.nodes()[*ot]) != inner(new_, new_.doc.nodes()[*nt]))
        return run_text(olds[0], news[0], *nt, kepts);
    }
    if (o == n && (k == o || (o == 1 && key.second == "r"))) {
      if (o == 1 && k == 0) return true;
      for (std::size_t i = 0; i < k; ++i) {
        const std::size_t partner = o > 1 ? i : 0;
        if (!replace_span(kn[kepts[i]],
                          merge(Side{kept_.text, kept_.doc, kepts[i]},
                                Side{old_.text, old_.doc, olds[partner]},
                                Side{new_.text, new_.doc, news[partner]}, depth_ + 1)))
          return false;
      }
      return true;
    }
    return replacement(key, news, kepts);
  }

  // One model run that the kept text splits over several runs: the new text is shared out
  // over the kept runs, each keeping its own formatting.
  bool run_text(std::size_t old_run, std::size_t new_run, std::size_t new_t,
                const std::vector<std::size_t>& kepts) {
    auto text = decode(inner(new_, new_.doc.nodes()[new_t]), false);
    if (!text) return false;
    auto alone = new_.doc.standalone(new_.text, new_run);
    if (!alone) return false;
    auto run_doc = Document::parse(*alone);
    if (!run_doc) return false;
    const Side run_side{*alone, *run_doc, 0};
    const auto t_in_run = single_t(run_side, run_doc->root());
    if (!t_in_run) return false;
    const Node& t_node = run_doc->nodes()[*t_in_run];
    std::string_view rest = *text;
    for (std::size_t i = 0; i < kepts.size(); ++i) {
      const Node& kept_run = kept_.doc.nodes()[kepts[i]];
      const auto kt = single_t(kept_, kept_run);
      if (!kt) return false;
      const auto own = decode(inner(kept_, kept_.doc.nodes()[*kt]), false);
      if (!own) return false;
      std::string_view share;
      if (i + 1 < kepts.size()) {
        std::tie(share, rest) = take_chars(rest, char_count(*own));
      } else {
        share = rest;
        rest = {};
      }
      std::optional<std::string> adjusted;
      if (t_node.self_closing) {
        auto el = t_node.with_text(share);
        if (!el) return false;
        adjusted = apply(*alone, {Splice{t_node.start, t_node.end, std::move(*el)}});
      } else {
        adjusted = apply(*alone, {Splice{t_node.open_end, t_node.close_start, xml::esc(share)}});
      }
      if (!adjusted) return false;
      auto parsed = parse_owned(std::move(*adjusted));
      if (!parsed) return false;
      if (!replace_span(kept_run, merge(Side{kept_.text, kept_.doc, kepts[i]},
                                        Side{old_.text, old_.doc, old_run},
                                        Side{parsed->text, parsed->doc, 0}, depth_ + 1)))
        return false;
    }
    return true;
  }

  bool replacement(Key key, const std::vector<std::size_t>& news,
                   const std::vector<std::size_t>& kepts) {
    std::string joined;
    for (const std::size_t c : news) {
      auto alone = new_.doc.standalone(new_.text, c);
      if (!alone) return false;
      joined += *alone;
    }
    const auto& kn = kept_.doc.nodes();
    if (!kepts.empty()) {
      splices_.push_back({kn[kepts[0]].start, kn[kepts[0]].end, std::move(joined)});
      for (std::size_t i = 1; i < kepts.size(); ++i)
        splices_.push_back({kn[kepts[i]].start, kn[kepts[i]].end, std::string()});
      return true;
    }
    if (joined.empty()) return true;
    // A kept alternative the model never rendered gives way to the new one.
    if (const int group = choice_group(key.second)) {
      for (const std::size_t c : k_->children) {
        const Node& ch = kn[c];
        const Key ck{ch.ns, ch.local};
        if (ch.ns != key.first || choice_group(ch.local) != group) continue;
        if (has_child_key(old_, *o_, ck) || has_child_key(new_, *n_, ck)) continue;
        splices_.push_back({ch.start, ch.end, std::move(joined)});
        return true;
      }
    }
    std::optional<std::size_t> sibling, schema;
    const auto& nn = new_.doc.nodes();
    const std::size_t last_end = nn[news.back()].end;
    for (const std::size_t c : n_->children) {
      const Node& ch = nn[c];
      if (ch.start < last_end) continue;
      const auto counterpart = children_with(kept_, *k_, Key{ch.ns, ch.local});
      if (counterpart.empty()) continue;
      sibling = kn[counterpart[0]].start;
      break;
    }
    if (const auto p = schema_order(k_->local, key.second)) {
      for (const std::size_t c : k_->children) {
        const Node& ch = kn[c];
        if (ch.ns != key.first) continue;
        const auto q = schema_order(k_->local, ch.local);
        if (q && *q > *p) {
          schema = ch.start;
          break;
        }
      }
    }
    std::size_t at = k_->close_start;
    if (sibling)
      at = schema ? std::min(*sibling, *schema) : *sibling;
    else if (schema)
      at = *schema;
    splices_.push_back({at, at, std::move(joined)});
    return true;
  }

  const Side& kept_;
  const Side& old_;
  const Side& new_;
  int depth_;
  const Node* k_ = nullptr;
  const Node* o_ = nullptr;
  const Node* n_ = nullptr;
  std::vector<Splice> splices_;
};

}  // namespace

bool open_container(std::string_view local) {
  return in(local, {"rPr", "spPr", "defRPr", "bodyPr", "effectLst", "endParaRPr"});
}

std::optional<std::size_t> schema_order(std::string_view parent, std::string_view child) {
  using Groups = std::initializer_list<std::initializer_list<std::string_view>>;
  static const Groups kSpPr = {
      {"xfrm"},
      {"prstGeom", "custGeom"},
      {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"},
      {"ln"},
      {"effectLst", "effectDag"},
      {"scene3d"},
      {"sp3d"},
      {"extLst"}};
  static const Groups kRPr = {
      {"ln"},
      {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"},
      {"effectLst", "effectDag"},
      {"highlight"},
      {"uLnTx", "uLn"},
      {"uFillTx", "uFill"},
      {"latin"},
      {"ea"},
      {"cs"},
      {"sym"},
      {"hlinkClick"},
      {"hlinkMouseOver"},
      {"rtl"},
      {"extLst"}};
  static const Groups kBodyPr = {{"prstTxWarp"},
                                 {"noAutofit", "normAutofit", "spAutoFit"},
                                 {"scene3d"},
                                 {"sp3d", "flatTx"},
                                 {"extLst"}};
  static const Groups kEffects = {{"blur"},      {"fillOverlay"}, {"glow"},       {"innerShdw"},
                                  {"outerShdw"}, {"prstShdw"},    {"reflection"}, {"softEdge"}};
  static const Groups kChart = {
      {"title"},        {"autoTitleDeleted"}, {"pivotFmts"}, {"view3D"}, {"floor"},
      {"sideWall"},     {"backWall"},         {"plotArea"},  {"legend"}, {"plotVisOnly"},
      {"dispBlanksAs"}, {"showDLblsOverMax"}, {"extLst"}};
  const Groups* table = nullptr;
  if (parent == "spPr")
    table = &kSpPr;
  else if (parent == "rPr" || parent == "defRPr" || parent == "endParaRPr")
    table = &kRPr;
  else if (parent == "bodyPr")
    table = &kBodyPr;
  else if (parent == "effectLst")
    table = &kEffects;
  else if (parent == "chart")
    table = &kChart;
  if (!table) return std::nullopt;
  std::size_t i = 0;
  for (const auto& group : *table) {
    if (in(child, group)) return i;
    ++i;
  }
  return std::nullopt;
}

std::optional<std::string> merge(const Side& kept, const Side& old, const Side& new_, int depth) {
  return Merger(kept, old, new_, depth).run();
}

std::optional<std::string> add_owned(const Side& kept, const Side& new_, int depth) {
  if (new_.node >= new_.doc.nodes().size()) return std::nullopt;
  auto e = parse_owned(empty(new_.doc.nodes()[new_.node]));
  if (!e) return std::nullopt;
  return merge(kept, Side{e->text, e->doc, 0}, new_, depth + 1);
}

}  // namespace tabrix::xlsx::xml_patch
