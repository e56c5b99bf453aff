#include "tabrix/xlsx/theme.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/xlsx/xml_pull.hpp"

namespace tabrix::xlsx::theme {

namespace {

// The slots of the colour scheme by theme colour index: light before dark.
constexpr std::array<std::string_view, 12> kSlots = {"lt1",     "dk1",     "lt2",     "dk2",
                                                     "accent1", "accent2", "accent3", "accent4",
                                                     "accent5", "accent6", "hlink",   "folHlink"};
// The order the part lists them in.
constexpr std::array<std::size_t, 12> kWriteOrder = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr std::string_view kDefaultName = "QARN DORU";

bool xml_space(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// What a visitor tells the walk about an element whose parent it follows.
enum class Seen : std::uint8_t { Follow, Skip, Fail };

// One pass over a theme part under the limits both the reader and the patch keep: tags
// matched, namespaces resolved for the elements the visitor follows (the root, and children
// of followed elements), one root, no DTD, nothing but white space outside the root. The
// visitor sees `start(token, namespace, local name, depth)` for each element it may follow
// and `end()` when a followed element closes; subtrees it skips cost the tokenizer's pass.
template <class Visitor>
bool walk(std::string_view text, std::uint32_t max_depth, Visitor& v) {
  struct Binding {
    std::string_view prefix;
    std::string uri;
  };
  struct Frame {
    std::string_view qname;
    std::uint32_t bindings = 0;
    bool followed = false;
  };
  std::vector<Binding> bindings;
  std::vector<Frame> stack;
  stack.reserve(64);
  std::uint32_t elements = 0;
  bool root_done = false;

  auto resolve = [&](std::string_view prefix) -> std::string_view {
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->prefix == prefix) return it->uri;
    return {};
  };
  // Declarations of a followed tag; false on a value that does not decode.
  auto declare = [&](std::string_view attrs, std::uint32_t& added) {
    bool ok = true;
    xml::for_each_attr(attrs, [&](const xml::RawAttr& a) {
      std::string_view prefix;
      if (a.name == "xmlns")
        prefix = "";
      else if (a.name.starts_with("xmlns:"))
        prefix = a.name.substr(6);
      else
        return true;
      auto uri = xml::decode_attr(a.value);
      if (!uri) return ok = false;
      bindings.push_back({prefix, std::move(*uri)});
      ++added;
      return true;
    });
    return ok;
  };
  auto pop = [&](const Frame& f) { bindings.resize(bindings.size() - f.bindings); };

  xml::Tokenizer tokens(text);
  for (;;) {
    const xml::Token t = tokens.next();
    switch (t.kind) {
      case xml::TokenKind::Eof:
        return root_done && stack.empty();
      case xml::TokenKind::Error:
      case xml::TokenKind::Doctype:
        return false;
      case xml::TokenKind::Text:
        if (stack.empty() && !xml_space(text.substr(t.begin, t.end - t.begin))) return false;
        break;
      case xml::TokenKind::Comment:
      case xml::TokenKind::Pi:
      case xml::TokenKind::Cdata:
        break;
      case xml::TokenKind::Start:
      case xml::TokenKind::Empty: {
        if (++elements > kMaxElements) return false;
        if (stack.size() >= max_depth) return false;
        if (t.attr_count > kMaxAttributes) return false;
        if (stack.empty() && root_done) return false;
        Frame f{t.name, 0, false};
        if (stack.empty() || stack.back().followed) {
          if (!declare(t.attrs, f.bindings)) return false;
          const std::string_view ns = resolve(xml::name_prefix(t.name));
          const Seen seen = v.start(t, ns, xml::name_local(t.name), stack.size());
          if (seen == Seen::Fail) return false;
          f.followed = seen == Seen::Follow;
        }
        if (t.kind == xml::TokenKind::Start) {
          stack.push_back(f);
          break;
        }
        pop(f);
        if (f.followed) v.end();
        if (stack.empty()) root_done = true;
        break;
      }
      case xml::TokenKind::End: {
        if (stack.empty() || stack.back().qname != t.name) return false;
        const Frame f = stack.back();
        stack.pop_back();
        pop(f);
        if (f.followed) v.end();
        if (stack.empty()) root_done = true;
        break;
      }
    }
  }
}

// The value of the first unprefixed attribute `name`, decoded; false when it does not
// decode.
bool attr_value(std::string_view attrs, std::string_view name, std::optional<std::string>& out) {
  bool ok = true;
  xml::for_each_attr(attrs, [&](const xml::RawAttr& a) {
    if (a.name != name) return true;
    out = xml::decode_attr(a.value);
    ok = out.has_value();
    return false;
  });
  return ok;
}

bool slot_name(std::string_view local) {
  return std::find(kSlots.begin(), kSlots.end(), local) != kSlots.end();
}

// Builds the tree of the elements the theme record takes.
class Retain {
 public:
  Seen start(const xml::Token& t, std::string_view ns, std::string_view local, std::size_t depth) {
    if (depth == 0) {
      if (local != "theme" || !drawing_namespace(ns)) return Seen::Fail;
      root_.name = "theme";
      open_.push_back(&root_);
      return keep(root_, t) ? Seen::Follow : Seen::Fail;
    }
    if (!drawing_namespace(ns) || !wanted(open_.back()->name, local)) return Seen::Skip;
    xml::El& parent = *open_.back();
    parent.children.emplace_back();
    xml::El& el = parent.children.back();
    el.name = std::string(local);
    open_.push_back(&el);
    return keep(el, t) ? Seen::Follow : Seen::Fail;
  }
  void end() { open_.pop_back(); }
  const xml::El& root() const noexcept { return root_; }

 private:
  static bool wanted(std::string_view parent, std::string_view local) {
    if (parent == "theme") return local == "themeElements";
    if (parent == "themeElements") return local == "clrScheme" || local == "fontScheme";
    if (parent == "clrScheme") return slot_name(local);
    if (slot_name(parent)) return local == "sysClr" || local == "srgbClr";
    if (parent == "fontScheme") return local == "majorFont" || local == "minorFont";
    if (parent == "majorFont" || parent == "minorFont") return local == "latin";
    return false;
  }

  static bool keep(xml::El& el, const xml::Token& t) {
    bool ok = true;
    xml::for_each_attr(t.attrs, [&](const xml::RawAttr& a) {
      if (a.name != "val" && a.name != "name" && a.name != "lastClr" && a.name != "typeface")
        return true;
      auto value = xml::decode_attr(a.value);
      if (!value) return ok = false;
      el.attrs.emplace_back(std::string(a.name), std::move(*value));
      return true;
    });
    return ok;
  }

  xml::El root_;
  std::vector<xml::El*> open_;
};

// A hexadecimal colour text: white space around it, an optional "+", at least one digit,
// at most 32 bits; the low 24 bits are the colour.
std::optional<std::uint32_t> hex_rgb(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * 16 + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v & 0xFFFFFF);
}

void push_hex6(std::string& out, std::uint32_t rgb) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
}

// ` name="escaped"`
void push_text_attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  xml::push_esc_attr(out, value);
  out += '"';
}

void push_font_group(std::string& out, std::string_view element, const std::string& latin,
                     const std::string& ea, const std::string& cs,
                     const std::vector<model::ScriptFont>& scripts) {
  out += "<a:";
  out += element;
  out += '>';
  const std::pair<std::string_view, const std::string*> faces[] = {
      {"latin", &latin}, {"ea", &ea}, {"cs", &cs}};
  for (const auto& [name, face] : faces) {
    out += "<a:";
    out += name;
    push_text_attr(out, "typeface", *face);
    out += "/>";
  }
  for (const auto& [script, face] : scripts) {
    out += "<a:font";
    push_text_attr(out, "script", script);
    push_text_attr(out, "typeface", face);
    out += "/>";
  }
  out += "</a:";
  out += element;
  out += '>';
}

bool typeface_acceptable(std::string_view face) {
  if (face.empty() || face.size() > kMaxTypefaceBytes) return false;
  for (std::size_t i = 0; i < face.size();) {
    const core::Utf8Char u = core::utf8_decode(face, i);
    if (u.length == 0) return false;
    if (u.code < 0x20 || (u.code >= 0x7F && u.code <= 0x9F)) return false;
    i += u.length;
  }
  return true;
}

// Follows theme / themeElements / fontScheme / majorFont|minorFont / latin, each place once,
// and records the splices of the typefaces that changed.
class LatinPatch {
 public:
  struct Splice {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };

  LatinPatch(std::string_view text, const model::Theme& preserved, const model::Theme& model)
      : text_(text), preserved_(preserved), model_(model) {}

  Seen start(const xml::Token& t, std::string_view ns, std::string_view local, std::size_t depth) {
    if (!drawing_namespace(ns)) return depth == 0 ? Seen::Fail : Seen::Skip;
    const Place parent = depth == 0 ? Place::None : open_.back();
    Place place = Place::None;
    if (depth == 0 && local == "theme")
      place = Place::Root;
    else if (parent == Place::Root && local == "themeElements")
      place = Place::Elements;
    else if (parent == Place::Elements && local == "fontScheme")
      place = Place::FontScheme;
    else if (parent == Place::FontScheme && local == "majorFont")
      place = Place::Major;
    else if (parent == Place::FontScheme && local == "minorFont")
      place = Place::Minor;
    else if (parent == Place::Major && local == "latin")
      place = Place::MajorLatin;
    else if (parent == Place::Minor && local == "latin")
      place = Place::MinorLatin;
    if (place == Place::None) return depth == 0 ? Seen::Fail : Seen::Skip;
    if (seen_[static_cast<std::size_t>(place)]++) return Seen::Fail;
    if (place == Place::MajorLatin || place == Place::MinorLatin)
      if (!splice(t, place == Place::MajorLatin)) return Seen::Fail;
    open_.push_back(place);
    return Seen::Follow;
  }
  void end() { open_.pop_back(); }

  std::vector<Splice> splices;

 private:
  enum class Place : std::uint8_t {
    None,
    Root,
    Elements,
    FontScheme,
    Major,
    Minor,
    MajorLatin,
    MinorLatin
  };

  bool splice(const xml::Token& t, bool major) {
    const std::string& before = major ? preserved_.major_font : preserved_.minor_font;
    const std::string& after = major ? model_.major_font : model_.minor_font;
    if (before == after) return true;
    std::optional<std::string> value;
    if (!attr_value(t.attrs, "typeface", value) || !value || *value != before) return false;
    const std::string_view tag = text_.substr(t.begin, t.end - t.begin);
    const auto range = typeface_value_range(tag);
    if (!range) return false;
    // Written so that it fits between either kind of quote.
    std::string replacement;
    for (const char c : xml::esc_attr(after)) {
      if (c == '\'')
        replacement += "&apos;";
      else
        replacement += c;
    }
    splices.push_back({t.begin + range->first, t.begin + range->second, std::move(replacement)});
    return true;
  }

  std::string_view text_;
  const model::Theme& preserved_;
  const model::Theme& model_;
  std::vector<Place> open_;
  std::array<std::uint8_t, 8> seen_{};
};

}  // namespace

bool drawing_namespace(std::string_view ns) noexcept {
  return ns == kDrawingNamespace || ns == kStrictDrawingNamespace;
}

std::optional<std::uint32_t> scheme_rgb(const xml::El& slot) {
  if (const xml::El* srgb = slot.child("srgbClr"))
    if (const auto val = srgb->attr("val")) return hex_rgb(*val);
  if (const xml::El* sys = slot.child("sysClr")) {
    if (const auto last = sys->attr("lastClr"))
      if (const auto rgb = hex_rgb(*last)) return rgb;
    const auto val = sys->attr("val");
    if (val == "window") return 0xFFFFFF;
    if (val == "windowText") return 0x000000;
  }
  return std::nullopt;
}

model::Theme read_theme(const xml::El& root) {
  model::Theme theme;
  if (const auto name = root.attr("name")) theme.name = std::string(*name);
  const xml::El* elements = root.child("themeElements");
  if (!elements) return theme;
  if (const xml::El* scheme = elements->child("clrScheme"))
    for (std::size_t i = 0; i < kSlots.size(); ++i)
      if (const xml::El* slot = scheme->child(kSlots[i]))
        if (const auto rgb = scheme_rgb(*slot)) theme.colors[i] = *rgb;
  if (const xml::El* fonts = elements->child("fontScheme")) {
    auto latin = [&](std::string_view group, std::string& out) {
      if (const xml::El* latin_el = fonts->path({group, "latin"}))
        if (const auto face = latin_el->attr("typeface"); face && !face->empty())
          out = std::string(*face);
    };
    latin("majorFont", theme.major_font);
    latin("minorFont", theme.minor_font);
  }
  return theme;
}

std::optional<model::Theme> read_theme_xml(std::string_view bytes) {
  if (bytes.size() > kMaxPartBytes) return std::nullopt;
  std::string storage;
  const std::string_view text = xml::utf8_text(bytes, storage);
  Retain retain;
  if (!walk(text, kMaxDepth, retain)) return std::nullopt;
  return read_theme(retain.root());
}

std::string write_theme(const model::Theme& theme) {
  // A name of nothing but characters XML cannot carry is as good as none.
  std::string name = xml::esc_attr(theme.name);
  if (name.empty()) name = kDefaultName;
  std::string out;
  out.reserve(2048);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  out += "<a:theme xmlns:a=\"";
  out += kDrawingNamespace;
  out += "\" name=\"" + name + "\"><a:themeElements><a:clrScheme name=\"" + name + "\">";
  for (const std::size_t i : kWriteOrder) {
    out += "<a:";
    out += kSlots[i];
    out += "><a:srgbClr val=\"";
    push_hex6(out, theme.colors[i]);
    out += "\"/></a:";
    out += kSlots[i];
    out += '>';
  }
  out += "</a:clrScheme><a:fontScheme name=\"" + name + "\">";
  push_font_group(out, "majorFont", theme.major_font, theme.major_font_ea, theme.major_font_cs,
                  theme.major_font_scripts);
  push_font_group(out, "minorFont", theme.minor_font, theme.minor_font_ea, theme.minor_font_cs,
                  theme.minor_font_scripts);
  out += "</a:fontScheme><a:fmtScheme name=\"QARN DORU\"><a:fillStyleLst>";
  constexpr std::string_view kSolid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  for (int i = 0; i < 3; ++i) out += kSolid;
  out += "</a:fillStyleLst><a:lnStyleLst>";
  for (const std::string_view w : {"6350", "12700", "19050"}) {
    out += "<a:ln w=\"";
    out += w;
    out += "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">";
    out += kSolid;
    out += "<a:prstDash val=\"solid\"/></a:ln>";
  }
  out += "</a:lnStyleLst><a:effectStyleLst>";
  for (int i = 0; i < 3; ++i) out += "<a:effectStyle><a:effectLst/></a:effectStyle>";
  out += "</a:effectStyleLst><a:bgFillStyleLst>";
  for (int i = 0; i < 3; ++i) out += kSolid;
  out +=
      "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/>"
      "<a:extraClrSchemeLst/></a:theme>";
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> typeface_value_range(
    std::string_view tag) noexcept {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  const std::size_t n = tag.size();
  if (n == 0) return std::nullopt;
  std::size_t i = 1;
  while (i < n && !ws(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  for (;;) {
    while (i < n && ws(tag[i])) ++i;
    const std::size_t name_at = i;
    while (i < n && !ws(tag[i]) && tag[i] != '/' && tag[i] != '=' && tag[i] != '>') ++i;
    const std::string_view name = tag.substr(name_at, i - name_at);
    while (i < n && ws(tag[i])) ++i;
    if (i >= n || tag[i] != '=') return std::nullopt;
    ++i;
    while (i < n && ws(tag[i])) ++i;
    if (i >= n || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    const std::size_t value_at = i + 1;
    const std::size_t close = tag.find(tag[i], value_at);
    if (close == std::string_view::npos) return std::nullopt;
    if (name == "typeface") return std::pair{value_at, close};
    i = close + 1;
  }
}

std::optional<std::string> patch_latin_fonts(std::string_view bytes, const model::Theme& preserved,
                                             const model::Theme& model) {
  if (bytes.size() > kMaxPatchBytes) return std::nullopt;
  if (preserved.name != model.name || preserved.colors != model.colors) return std::nullopt;
  const std::size_t changed = (preserved.major_font != model.major_font ? 1 : 0) +
                              (preserved.minor_font != model.minor_font ? 1 : 0);
  if (changed == 0) return std::nullopt;
  if (!typeface_acceptable(model.major_font) || !typeface_acceptable(model.minor_font))
    return std::nullopt;
  if (!core::utf8_valid(bytes)) return std::nullopt;

  LatinPatch patch(bytes, preserved, model);
  if (!walk(bytes, kMaxPatchDepth, patch)) return std::nullopt;
  if (patch.splices.size() != changed) return std::nullopt;
  std::string out;
  std::size_t at = 0;
  for (const LatinPatch::Splice& s : patch.splices) {
    if (s.begin < at) return std::nullopt;
    out.append(bytes.substr(at, s.begin - at));
    out += s.text;
    at = s.end;
  }
  out.append(bytes.substr(at));
  if (out.size() > kMaxPatchBytes) return std::nullopt;
  const auto again = read_theme_xml(out);
  if (!again || *again != model) return std::nullopt;
  return out;
}

}  // namespace tabrix::xlsx::theme
