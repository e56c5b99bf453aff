#include "tabrix/xlsx/rich_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fmt/format.h"
#include "tabrix/core/ascii.hpp"

namespace tabrix::xlsx {

namespace rich_text {

namespace {

model::RichFont read_font(const xml::El* rpr, const Palette& palette) {
  model::RichFont f;
  if (!rpr) return f;
  if (const xml::El* e = rpr->child("rFont"))
    if (auto v = e->attr("val")) f.name = std::string(*v);
  f.family = styles::read_int32(rpr->child("family"));
  f.charset = styles::read_int32(rpr->child("charset"));
  if (const xml::El* s = rpr->child("scheme")) f.scheme = styles::read_scheme(s->attr("val"));
  if (const xml::El* sz = rpr->child("sz"))
    if (const auto v = sz->attr_f64("val")) f.size = static_cast<float>(std::clamp(*v, 1.0, 409.0));
  f.bold = styles::read_flag(rpr->child("b"));
  f.italic = styles::read_flag(rpr->child("i"));
  f.strike = styles::read_flag(rpr->child("strike"));
  if (const xml::El* u = rpr->child("u")) f.underline = styles::read_underline(*u);
  if (const xml::El* c = rpr->child("color")) f.color = read_color(*c, palette);
  if (const xml::El* va = rpr->child("vertAlign")) f.vert = styles::read_vert_align(*va);
  return f;
}

}  // namespace

Result<Item> read_item(const xml::El& item, const Palette& palette) {
  if (!item.child("r")) return Item{core::Value::text(xml::rich_text(item)), {}};
  std::vector<model::RichTextRun> runs;
  for (const xml::El& c : item.children) {
    model::RichTextRun run;
    if (c.name == "r") {
      std::string raw;
      for (const xml::El& t : c.children)
        if (t.name == "t") raw += t.text;
      run.text = xml::decode_xstring(raw);
      run.font = read_font(c.child("rPr"), palette);
    } else if (c.name == "t") {
      run.text = xml::decode_xstring(c.text);
    } else {
      continue;
    }
    if (runs.size() > kMaxRuns - 1)
      return fail(IoError::too_large("too many rich text runs in one cell string"));
    runs.push_back(std::move(run));
  }
  model::RichText rich = model::RichText::from_runs(std::move(runs));
  core::Value text = core::Value::text(rich.plain());
  return Item{std::move(text), core::Shared<model::RichText>::make(std::move(rich))};
}

}  // namespace rich_text
}  // namespace tabrix::xlsx
