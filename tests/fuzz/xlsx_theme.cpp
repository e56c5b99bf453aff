// The theme part reader, writer and typeface patch. A part the writer made always reads
// back and settles after one pass; a patch, when it is given, reads back as the theme it
// was asked for; the typeface range stays inside the tag.

#include "fuzz_check.hpp"
#include "tabrix/xlsx/theme.hpp"

using namespace tabrix;
using namespace tabrix::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto range = theme::typeface_value_range(text))
    FUZZ_CHECK(range->first <= range->second && range->second < text.size(),
               "typeface range outside the tag");

  const auto read = theme::read_theme_xml(text);
  if (!read) return 0;
  // What the writer makes reads back, and from then on reads and writes without change
  // (the first pass may settle a name or typeface that XML cannot carry).
  const auto first = theme::read_theme_xml(theme::write_theme(*read));
  FUZZ_CHECK(first.has_value(), "a written theme does not read: " + fuzz::escaped(text));
  const std::string written = theme::write_theme(*first);
  const auto second = theme::read_theme_xml(written);
  FUZZ_CHECK(second && *second == *first, "a written theme reads as another theme");
  FUZZ_CHECK(theme::write_theme(*second) == written, "a written theme does not write again");

  model::Theme changed = *read;
  changed.minor_font = read->minor_font == "Aptos" ? "O'Brien & Sons" : "Aptos";
  if (const auto patched = theme::patch_latin_fonts(text, *read, changed)) {
    const auto again = theme::read_theme_xml(*patched);
    FUZZ_CHECK(again && *again == changed, "a patched theme reads as another theme");
  }
  return 0;
}
