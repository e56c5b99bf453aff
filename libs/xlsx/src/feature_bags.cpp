#include "tabrix/xlsx/feature_bags.hpp"

#include "tabrix/core/ascii.hpp"

namespace tabrix::xlsx::feature_bags {

namespace {

constexpr std::string_view kXfComplementUri = "{C7286773-470A-42A8-94C5-96B5CB345126}";

// A bag position: a trimmed unsigned decimal number with an optional "+".
std::optional<std::uint32_t> position(const xml::El& bag_id) {
  return xml::read_u32(bag_id.text);
}

bool has_type(const std::vector<const xml::El*>& bags, std::uint32_t at, std::string_view type) {
  return at < bags.size() && bags[at]->attr("type") == type;
}

// The first "bagId" child keyed `key` decides, even when its text does not read.
std::optional<std::uint32_t> lookup(const xml::El& bag, std::string_view key) {
  for (const xml::El& c : bag.children) {
    if (c.name != "bagId") continue;
    const auto k = c.attr("k");
    if (!k || *k != key) continue;
    return position(c);
  }
  return std::nullopt;
}

}  // namespace

std::vector<bool> checkbox_complements(const xml::El& root) {
  std::vector<const xml::El*> bags;
  for (const xml::El& c : root.children)
    if (c.name == "bag") bags.push_back(&c);
  const xml::El* complements = nullptr;
  for (const xml::El* b : bags)
    if (b->attr("type") == "XFComplements") {
      complements = b;
      break;
    }
  if (!complements) return {};
  const xml::El* array = nullptr;
  for (const xml::El& c : complements->children)
    if (c.name == "a" && c.attr("k") == "MappedFeaturePropertyBags") {
      array = &c;
      break;
    }
  if (!array) return {};
  std::vector<bool> flags;
  for (const xml::El& c : array->children) {
    if (c.name != "bagId") continue;
    if (flags.size() >= kMaxComplements) break;
    bool ok = false;
    if (const auto e = position(c); e && has_type(bags, *e, "XFComplement")) {
      if (const auto g = lookup(*bags[*e], "XFControls"); g && has_type(bags, *g, "XFControls")) {
        const auto h = lookup(*bags[*g], "CellControl");
        ok = h && has_type(bags, *h, "Checkbox");
      }
    }
    flags.push_back(ok);
  }
  return flags;
}

bool xf_is_checkbox(const xml::El& xf, const std::vector<bool>& complements) {
  const xml::El* ext_lst = xf.child("extLst");
  if (!ext_lst) return false;
  for (const xml::El& ext : ext_lst->children) {
    if (ext.name != "ext") continue;
    const auto uri = ext.attr("uri");
    if (!uri || !core::ascii_iequals(*uri, kXfComplementUri)) continue;
    const xml::El* comp = ext.child("xfComplement");
    if (!comp) continue;
    const auto i = comp->attr_u32("i");
    if (i && *i < complements.size() && complements[*i]) return true;
  }
  return false;
}

}  // namespace tabrix::xlsx::feature_bags
