#include "tabrix/model/rich_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

bool is_continuation(char c) noexcept {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte length of the character ending at `end` in valid UTF-8, not reaching below `floor`.
std::size_t last_char_length(std::string_view s, std::size_t floor, std::size_t end) noexcept {
  std::size_t start = end - 1;
  while (start > floor && is_continuation(s[start])) --start;
  return end - start;
}

}  // namespace

// --- Fonts --------------------------------------------------------------------------------

Font RichFont::resolve(const Font& base) const {
  Font out;
  out.name = name ? *name : base.name;
  out.size = size ? *size : base.size;
  out.bold = bold ? *bold : base.bold;
  out.italic = italic ? *italic : base.italic;
  out.underline = underline ? *underline : base.underline;
  out.strike = strike ? *strike : base.strike;
  out.color = color ? *color : base.color;
  out.vert = vert ? *vert : base.vert;
  out.charset = base.charset;
  out.family = base.family;
  if (!scheme) {
    out.metadata = base.metadata;
    out.minor = base.minor;
    // A run that names another face no longer follows the theme's body font.
    if (name && base.minor) out.minor = core::ascii_iequals(*name, base.name);
  } else {
    FontMetadata m = base.metadata ? *base.metadata : FontMetadata{};
    m.name = out.name;
    m.scheme = *scheme;
    out.metadata = core::Shared<FontMetadata>::make(std::move(m));
    out.minor = *scheme == RichFontScheme::Minor;
  }
  return out;
}

// --- Runs ---------------------------------------------------------------------------------

void append_run(std::vector<RichTextRun>& runs, std::string_view piece, const RichFont& font) {
  if (piece.empty()) return;
  if (!runs.empty() && runs.back().font == font) {
    runs.back().text.append(piece);
    return;
  }
  runs.push_back(RichTextRun{std::string(piece), font});
}

RichText RichText::from_runs(std::vector<RichTextRun> runs) {
  std::size_t total = 0;
  for (const auto& r : runs) total += r.text.size();
  std::string text;
  text.reserve(total);
  for (const auto& r : runs) text.append(r.text);
  return RichText{core::Shared<std::string>::make(std::move(text)), std::move(runs)};
}

bool RichText::is_valid() const noexcept {
  if (runs.size() > kMaxRichRuns) return false;
  const std::string_view all = plain();
  std::size_t at = 0;
  for (const auto& run : runs) {
    if (run.font.size) {
      const float s = *run.font.size;
      // NaN fails both comparisons.
      if (!(s > 0.0f && s <= kMaxRichFontSize)) return false;
    }
    if (run.text.size() > all.size() - at) return false;
    if (all.compare(at, run.text.size(), run.text) != 0) return false;
    at += run.text.size();
  }
  return at == all.size() && core::utf8_valid(all);
}

std::optional<RichText> RichText::edited_text(std::string_view new_text) const {
  if (runs.size() > kMaxRichRuns || !is_valid()) return std::nullopt;
  if (!core::utf8_valid(new_text)) return std::nullopt;
  const std::string_view old = plain();
  if (new_text == old) return *this;

  // Common prefix, whole characters: in valid UTF-8 equal characters have equal bytes, so
  // the first differing byte lies in the first differing character.
  std::size_t p = 0;
  const std::size_t limit = std::min(old.size(), new_text.size());
  while (p < limit && old[p] == new_text[p]) ++p;
  // A lead byte fixes its character's length, so backing up in the old text suffices.
  while (p > 0 && p < old.size() && is_continuation(old[p])) --p;
  // Common suffix of the two remainders, whole characters, never into the prefix.
  std::size_t old_end = old.size();
  std::size_t new_end = new_text.size();
  while (old_end > p && new_end > p) {
    const std::size_t lo = last_char_length(old, p, old_end);
    const std::size_t ln = last_char_length(new_text, p, new_end);
    if (lo != ln || old.substr(old_end - lo, lo) != new_text.substr(new_end - ln, ln)) break;
    old_end -= lo;
    new_end -= ln;
  }
  const std::string_view inserted = new_text.substr(p, new_end - p);

  std::vector<RichTextRun> out;
  // Before the edit.
  std::size_t start = 0;
  for (const auto& run : runs) {
    if (start >= p) break;
    const std::size_t end = start + run.text.size();
    append_run(out, std::string_view(run.text).substr(0, std::min(end, p) - start), run.font);
    start = end;
    if (end >= p) break;
  }
  // The inserted characters continue the character before them, or the first character for
  // an edit at the very start.
  if (!inserted.empty()) {
    const RichFont* font = nullptr;
    const std::size_t threshold = p == 0 ? 0 : p - 1;
    start = 0;
    for (const auto& run : runs) {
      const std::size_t end = start + run.text.size();
      if (end > threshold) {
        font = &run.font;
        break;
      }
      start = end;
    }
    static const RichFont kEmpty;
    append_run(out, inserted, font ? *font : kEmpty);
  }
  // After the edit.
  start = 0;
  for (const auto& run : runs) {
    const std::size_t end = start + run.text.size();
    if (end > old_end) {
      const std::size_t from = std::max(start, old_end) - start;
      append_run(out, std::string_view(run.text).substr(from), run.font);
    }
    start = end;
  }

  RichText result{core::Shared<std::string>::make(new_text), std::move(out)};
  if (!result.is_valid()) return std::nullopt;
  return result;
}

// --- JSON ---------------------------------------------------------------------------------

std::string rich_size_text(float size) {
  char sci[32];
  const auto r = std::to_chars(sci, sci + sizeof sci, size, std::chars_format::scientific);
  // Shortest float digits: [-]d[.ddd]e±x.
  const char* p = sci;
  std::string out;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[16];
  int n = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  int e = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, e);
  if (e >= -5 && e <= 12) {
    if (e >= 0) {
      if (n <= e + 1) {
        out.append(digits, static_cast<std::size_t>(n));
        out.append(static_cast<std::size_t>(e + 1 - n), '0');
        out.append(".0");
      } else {
        out.append(digits, static_cast<std::size_t>(e + 1));
        out.push_back('.');
        out.append(digits + e + 1, static_cast<std::size_t>(n - e - 1));
      }
    } else {
      out.append("0.");
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(digits, static_cast<std::size_t>(n));
    }
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    char exp[8];
    const auto x = std::to_chars(exp, exp + sizeof exp, e < 0 ? -e : e);
    out.append(exp, x.ptr);
  }
  return out;
}

void json_write(core::JsonWriter& w, const RichFont& f) {
  w.begin_object();
  w.field("name", f.name);
  if (f.family) w.field("family", *f.family);
  if (f.charset) w.field("charset", *f.charset);
  if (f.scheme) w.field("scheme", *f.scheme);
  w.key("size");
  if (!f.size)
    w.null();
  else if (!std::isfinite(*f.size))
    w.number(static_cast<double>(*f.size));  // fails the writer
  else
    w.raw(rich_size_text(*f.size));
  w.field("bold", f.bold);
  w.field("italic", f.italic);
  w.field("underline", f.underline);
  w.field("strike", f.strike);
  w.field("color", f.color);
  w.field("vert", f.vert);
  w.end_object();
}

void json_write(core::JsonWriter& w, const RichTextRun& r) {
  w.begin_object();
  w.field("text", r.text);
  w.key("font");
  json_write(w, r.font);
  w.end_object();
}

void json_write(core::JsonWriter& w, const RichText& t) {
  w.begin_object();
  w.field("text", t.plain());
  w.key("runs");
  w.begin_array();
  for (const auto& r : t.runs) json_write(w, r);
  w.end_array();
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, RichFont& out) {
  return read_record(in, "RichFont", optional_field("name", out.name),
                     optional_field("family", out.family), optional_field("charset", out.charset),
                     optional_field("scheme", out.scheme), optional_field("size", out.size),
                     optional_field("bold", out.bold), optional_field("italic", out.italic),
                     optional_field("underline", out.underline),
                     optional_field("strike", out.strike), optional_field("color", out.color),
                     optional_field("vert", out.vert));
}

core::JsonResult<void> json_read(core::JsonIn& in, RichTextRun& out) {
  return read_record(in, "RichTextRun", required_field("text", out.text),
                     required_field("font", out.font));
}

core::JsonResult<void> json_read(core::JsonIn& in, RichText& out) {
  return read_record(in, "RichText", required_field("text", out.text),
                     required_field("runs", out.runs));
}

}  // namespace tabrix::model
