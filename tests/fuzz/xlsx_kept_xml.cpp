// The kept-XML engine: parsing, stand-alone extraction, splicing and the three-way merge.
// Every span of an accepted document lies inside the text and inside its parent; a node's
// stand-alone text parses by itself; splicing a node over itself changes nothing; and a
// merge (the input cut at two 0x01 bytes into kept, old and new texts) never reads outside
// its texts.

#include "fuzz_check.hpp"
#include "tabrix/xlsx/xml_patch.hpp"

namespace {

using namespace tabrix::xlsx::xml_patch;

void check_document(std::string_view text, const Document& doc) {
  const auto& nodes = doc.nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    FUZZ_CHECK(n.start < n.open_end && n.open_end <= n.close_start && n.close_start <= n.end &&
                   n.end <= text.size(),
               "node span out of order: " + tabrix::fuzz::escaped(text));
    if (n.parent) {
      const Node& p = nodes[*n.parent];
      FUZZ_CHECK(p.open_end <= n.start && n.end <= p.close_start,
                 "child outside its parent: " + tabrix::fuzz::escaped(text));
    }
    if (i < 64) {
      const auto alone = doc.standalone(text, i);
      FUZZ_CHECK(alone.has_value(), "no stand-alone text: " + tabrix::fuzz::escaped(text));
      FUZZ_CHECK(Document::parse(*alone).has_value(),
                 "stand-alone text does not parse: " + tabrix::fuzz::escaped(*alone));
      const auto same =
          apply(text, {Splice{n.start, n.end, std::string(text.substr(n.start, n.end - n.start))}});
      FUZZ_CHECK(same && *same == text, "an identity splice changed the text");
    }
  }
  const auto self = merge(Side{text, doc, 0}, Side{text, doc, 0}, Side{text, doc, 0});
  FUZZ_CHECK(self && *self == text.substr(doc.root().start, doc.root().end - doc.root().start),
             "merging a document with itself changed it: " + tabrix::fuzz::escaped(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto a = input.find('\x01');
  const auto b = a == std::string_view::npos ? a : input.find('\x01', a + 1);
  if (b == std::string_view::npos) {
    if (auto doc = Document::parse(input)) check_document(input, *doc);
    return 0;
  }
  const std::string_view kept = input.substr(0, a), old = input.substr(a + 1, b - a - 1),
                         now = input.substr(b + 1);
  auto k = Document::parse(kept);
  auto o = Document::parse(old);
  auto n = Document::parse(now);
  if (!k || !o || !n) return 0;
  check_document(kept, *k);
  for (std::size_t i = 0; i < k->nodes().size() && i < 16; ++i)
    (void)merge(Side{kept, *k, i}, Side{old, *o, 0}, Side{now, *n, 0});
  return 0;
}
