// The styles part reader and writer. Whatever a part holds, reading never fails, the part
// written from what was read is well-formed, and reading that part gives back as many cell
// formats as the style table held, the same named styles and the same differential formats
// by count. The element readers see every element of the input.

#include <functional>

#include "fuzz_check.hpp"
#include "tabrix/xlsx/styles.hpp"

namespace {

using namespace tabrix;
using namespace tabrix::xlsx;

void visit(const xml::El& e, const std::function<void(const xml::El&)>& f) {
  f(e);
  for (const xml::El& c : e.children) visit(c, f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto root = xml::parse(text);
  if (!root) return 0;
  const std::vector<bool> checkbox = {true, false};
  const styles::StylesRead read = styles::read_styles(*root, checkbox, "Calibri");

  model::Workbook wb;
  if (!read.cell_formats.empty()) {
    wb.styles = model::StyleTable::with_default(read.cell_formats[0]);
    for (std::size_t i = 1; i < read.cell_formats.size(); ++i)
      wb.styles.intern(read.cell_formats[i]);
  }
  wb.cell_styles = read.named_styles;
  styles::DxfList dxfs;
  for (const model::Style& d : read.dxfs) styles::dxf_id(dxfs, d);
  const styles::StylesWrite written = styles::write_styles(wb, dxfs, {}, {}, {});

  auto again = xml::parse(written.xml);
  FUZZ_CHECK(again.has_value(), "the written part does not parse: " + fuzz::escaped(text));
  const styles::StylesRead back = styles::read_styles(*again, {}, "Calibri");
  FUZZ_CHECK(back.cell_formats.size() == wb.styles.size(), "cell formats lost");
  std::size_t named = 0;
  for (const auto& [name, style] : wb.cell_styles) {
    const std::string written = xml::esc_attr(name);
    named += written.empty() || written == "Normal" ? 0 : 1;
  }
  FUZZ_CHECK(back.named_styles.size() == named, "named styles lost");
  FUZZ_CHECK(back.dxfs.size() == dxfs.entries.size(), "differential formats lost");

  // Every element through every element reader and writer.
  styles::NumFmts table;
  visit(*root, [&](const xml::El& e) {
    const model::Color c = styles::read_color(e, read.palette);
    (void)styles::color_attrs(c);
    const model::Font f = styles::read_font(e, read.palette);
    (void)styles::font_xml(f, nullptr, true);
    const model::Fill fill = styles::read_fill(e, read.palette, true);
    const auto gradient = styles::read_gradient(e, read.palette, fill);
    (void)styles::style_fill_xml(fill, gradient.get(), false);
    (void)styles::border_xml(styles::read_border(e, read.palette));
    (void)styles::alignment_xml(styles::read_alignment(e));
    (void)styles::dxf_xml("dxf", styles::read_dxf(e, read.palette, read.num_fmts), table);
  });
  return 0;
}
