#pragma once
// Checkbox cell formats: the workbook's feature property bag part, read into one flag per
// complement index, and the test of one cell format against those flags.

#include <vector>

#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::feature_bags {

inline constexpr std::size_t kMaxComplements = 100'000;

std::vector<bool> checkbox_complements(const xml::El& root);
bool xf_is_checkbox(const xml::El& xf, const std::vector<bool>& complements);

}  // namespace tabrix::xlsx::feature_bags
