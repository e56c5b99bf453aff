#pragma once
// The workbook theme: a name, twelve colours and the heading and body typefaces per script.
//
// `colors` is in theme-index order, light before dark: light 1, dark 1, light 2, dark 2,
// accents 1 to 6, hyperlink, followed hyperlink. A `Theme` colour of a style reads entry i
// for index i (`Color::resolve(theme.colors)`); the theme part of a spreadsheet file lists
// dark before light, and its writer swaps the first two pairs.
//
// JSON: an object with all ten keys in declared order; readers also take the positional
// array form. "name", "colors", "major_font" and "minor_font" are required; the others
// default to empty.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/core/json.hpp"

namespace tabrix::model {

// A script and the typeface used for it ("Jpan", "Yu Gothic").
using ScriptFont = std::pair<std::string, std::string>;

struct Theme {
  std::string name = "QARN DORU";
  std::array<std::uint32_t, 12> colors = {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841,
                                          0x156082, 0xE97132, 0x196B24, 0x0F9ED5,
                                          0xA02B93, 0x4EA72E, 0x467886, 0x96607D};
  std::string major_font = "Calibri";  // headings, Latin script
  std::string minor_font = "Calibri";  // body, Latin script
  std::string major_font_ea;           // East Asian
  std::string minor_font_ea;
  std::string major_font_cs;  // complex scripts
  std::string minor_font_cs;
  std::vector<ScriptFont> major_font_scripts;
  std::vector<ScriptFont> minor_font_scripts;

  friend bool operator==(const Theme&, const Theme&) = default;
};

void json_write(core::JsonWriter& w, const Theme& theme);
core::JsonResult<void> json_read(core::JsonIn& in, Theme& out);
// An in-memory JSON value (keys in byte order).
void to_json(nlohmann::json& out, const Theme& theme);

}  // namespace tabrix::model
