#pragma once
// Changing XML kept from a source package without ever writing it out again.
//
// A kept text is parsed into a flat list of element nodes that remember where their tags
// and content lie (byte offsets into the text); every change is a splice of that text, so
// whatever is not spliced (unknown elements, extension lists, comments, quoting, prefixes,
// white space) comes out byte for byte as it went in. The document does not hold the text:
// every call that needs it takes it, and it must be the very text that was parsed.
//
// Parsing is strict where a loose reading could splice the wrong bytes: an unbound prefix,
// a document type declaration, a repeated attribute, a mismatched or unclosed element, more
// than 200,000 elements, 256 levels or 64 MiB are refused. Nothing here logs or throws; a
// refusal is an absent result and the caller decides what to do.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabrix::xlsx::xml_patch {

inline constexpr std::size_t kMaxText = 64ULL << 20;
inline constexpr std::size_t kMaxNodes = 200'000;
inline constexpr std::size_t kMaxDepth = 256;
inline constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
inline constexpr std::string_view kDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/main";

// The pull tokenizer under `Document::parse`: tags with their byte spans; text, comments,
// processing instructions and CDATA as spans to step over. A malformed construct, a bad
// reference or a document type declaration ends it with nothing.
struct Token {
  enum Kind : std::uint8_t { Open, Close, Text, Other, End };
  Kind kind = End;
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view name;   // tags: the qualified name
  std::string_view attrs;  // start tags: the raw attribute text
  bool self_closing = false;
};
struct RawAttr {
  std::string_view name;
  std::string_view value;  // between the quotes, undecoded
};
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  std::optional<Token> next();
  // The attributes of a start tag; false on a malformed or repeated attribute.
  static bool attributes(std::string_view raw, std::vector<RawAttr>& out);
  static bool name_end(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '=' ||
           c == '<' || c == '"' || c == '\'';
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string scratch_;
};

// Character and entity references resolved; in an attribute value white space becomes
// spaces and "<" is refused.
std::optional<std::string> decode(std::string_view raw, bool attribute);

// Names and namespaces are views of texts the document interns once each, so a node costs
// no allocation for its names; they live as long as the document.
struct Attribute {
  std::string_view qname;  // as written: "r:embed", "xmlns:a"
  std::string_view ns;     // resolved; declarations have `kXmlnsNs`; unprefixed ones none
  std::string_view local;  // after the prefix; empty for "xmlns"
  std::string value;       // references resolved, white space normalised
};

// An attribute change for `open_with`: a value sets or adds, none removes.
using AttrChange = std::pair<std::string, std::optional<std::string>>;

// One splice of a text: bytes [start, end) become `text`; start == end inserts.
struct Splice {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

struct Node {
  std::optional<std::size_t> parent;
  std::string_view local;
  std::string_view ns;
  std::string_view qname;
  // Views of the document's own lists: a node holds no allocation of its own.
  std::span<const Attribute> attributes;
  std::span<const std::size_t> children;
  std::size_t start = 0;        // the "<" of the start tag
  std::size_t open_end = 0;     // after the ">" of the start tag
  std::size_t close_start = 0;  // the "<" of the end tag (open_end when self-closing)
  std::size_t end = 0;          // after the end tag (open_end when self-closing)
  bool self_closing = false;

  bool is(std::string_view namespace_uri, std::string_view local_name) const noexcept {
    return ns == namespace_uri && local == local_name;
  }
  // The first attribute of that local name in no namespace.
  std::optional<std::string_view> attribute(std::string_view local_name) const noexcept;
  std::optional<std::string_view> attribute_ns(std::string_view namespace_uri,
                                               std::string_view local_name) const noexcept;
  std::optional<std::string_view> attribute_name_ns(std::string_view namespace_uri,
                                                    std::string_view local_name) const noexcept;
  bool has_attribute_value(std::string_view value) const noexcept;
  // Every attribute is a declaration or one of the (namespace, local name) pairs given.
  bool attributes_supported(
      const std::vector<std::pair<std::string_view, std::string_view>>& allowed) const noexcept;
  // Nearest first; at most 256.
  std::vector<std::size_t> ancestors(const std::vector<Node>& nodes) const;
  // A new start tag: the attributes after the changes, every value double-quoted and escaped.
  std::string open_with(const std::vector<AttrChange>& changes) const;
  // The whole element with this inner markup (kept exactly as given).
  std::optional<std::string> with_inner(std::string_view inner) const;
  // The whole element holding this plain text; none when the element has child elements.
  std::optional<std::string> with_text(std::string_view text) const;
  // Start and end tag under the name of an anchor kind ("absoluteAnchor", "oneCellAnchor",
  // "twoCellAnchor"), "editAs" dropped; none for another kind or a self-closing node.
  std::optional<std::pair<std::string, std::string>> anchor_tags(std::string_view kind) const;
};

class Document {
 public:
  static std::optional<Document> parse(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::vector<Node>& nodes() const noexcept { return nodes_; }
  const Node& root() const noexcept { return nodes_.front(); }

  // The node's element as a text of its own: every namespace declaration in scope is
  // carried onto its start tag.
  std::optional<std::string> standalone(std::string_view text, std::size_t node) const;

 private:
  Document() = default;
  friend class Parser;

  struct Names;
  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;  // every node's, in document order
  std::vector<std::size_t> children_;  // grouped by parent, each group in document order
  // Interned names and namespace URIs; every view in the nodes points here.
  std::unique_ptr<Names> names_;
};

// An empty element of the node's name that declares the node's namespace itself.
std::string empty(const Node& node);

// The text with the splices applied (sorted by range, equal ranges in the order given);
// none when two overlap, a range is reversed, an offset lies inside a character or past the
// end, or the result passes 64 MiB.
std::optional<std::string> apply(std::string_view text, std::vector<Splice> splices);

// One side of a merge: a text, its document and one node of it.
struct Side {
  std::string_view text;
  const Document& doc;
  std::size_t node;
};

// The kept element with the difference between `old` and `new_` carried into it, to be
// spliced over the kept node's span; none when the merge is refused.
std::optional<std::string> merge(const Side& kept, const Side& old, const Side& new_,
                                 int depth = 0);
// Merges a new container into a kept one as if the old rendering had held an empty element.
std::optional<std::string> add_owned(const Side& kept, const Side& new_, int depth);
// The schema position of a child under its parent, for inserting where the schema wants it.
std::optional<std::size_t> schema_order(std::string_view parent, std::string_view child);
// Property containers that are merged into rather than replaced.
bool open_container(std::string_view local);

}  // namespace tabrix::xlsx::xml_patch
