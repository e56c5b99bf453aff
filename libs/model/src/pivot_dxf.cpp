#include "tabrix/model/pivot_dxf.hpp"

#include <algorithm>

namespace tabrix::model {

namespace report_style {

bool operator==(const OriginalDxf& a, const OriginalDxf& b) noexcept {
  const bool xml_equal = a.xml.same(b.xml) || (a.xml && b.xml && *a.xml == *b.xml);
  return xml_equal && a.style == b.style && a.fields == b.fields;
}

void ReportDxf::mark(std::string_view name) {
  if (fields.size() >= kMaxDxfFields) return;
  if (std::find(fields.begin(), fields.end(), name) != fields.end()) return;
  fields.emplace_back(name);
}

bool operator==(const ReportDxf& a, const ReportDxf& b) noexcept {
  if (!(a.style == b.style) || a.fields != b.fields) return false;
  if (a.original.same(b.original)) return true;
  if (!a.original || !b.original) return false;
  return *a.original == *b.original;
}

bool original_slots_equal(const std::vector<core::Shared<OriginalDxf>>& a,
                          const std::vector<core::Shared<OriginalDxf>>& b) noexcept {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const OriginalDxf* x = i < a.size() ? a[i].get() : nullptr;
    const OriginalDxf* y = i < b.size() ? b[i].get() : nullptr;
    if (x == y) continue;
    if (!x || !y || !(*x == *y)) return false;
  }
  return true;
}

}  // namespace report_style

void attach_kept_dxf(report_style::ReportDxf& dxf, const KeptDxfTexts& texts,
                     std::uint32_t position) {
  auto it = texts.find(DxfTextKey{0, position});
  if (it == texts.end() || !it->second) return;
  // The text is shared with the map; the style and fields are copied, so later edits of the
  // format leave the original as it was read.
  dxf.original = core::Shared<report_style::OriginalDxf>::make(
      report_style::OriginalDxf{it->second, dxf.style.clone(), dxf.fields});
}

}  // namespace tabrix::model
