#pragma once
// The sheet-wide settings of a worksheet or chart-sheet part: properties, the first view
// with its panes and selections, print settings, breaks and protection. Each reader takes
// one child element of the part's root and never fails: what does not read keeps the
// sheet's value. Also the protection password attributes, shared with the workbook part.

#include <optional>
#include <string>
#include <string_view>

#include "tabrix/model/password_min.hpp"
#include "tabrix/xlsx/read.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::model {
struct Sheet;
}

namespace tabrix::xlsx::sheet_read {

// The attribute name of a password field under a prefix: "workbook" and "algorithmName"
// give "workbookAlgorithmName"; the empty prefix gives the name itself.
std::string password_attr(std::string_view prefix, std::string_view name);
// The stored hash of a protection element; a legacy hash that does not read becomes an
// iterated hash no password matches, so the element still protects.
std::optional<model::PasswordHash> read_password(const xml::El& element, std::string_view prefix);

// Applies the settings elements among `root`'s children to the sheet, in document order.
void read_settings(const Ctx& ctx, const xml::El& root, model::Sheet& sheet);

}  // namespace tabrix::xlsx::sheet_read
