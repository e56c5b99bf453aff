// Rich values of a save: the indexes cells ask for, and the parts written from them.

#include <string>

#include "fmt/format.h"
#include "tabrix/xlsx/richdata.hpp"
#include "tabrix/xlsx/write.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::richdata {

namespace {

constexpr std::string_view kRichNs =
    "http://schemas.microsoft.com/office/spreadsheetml/2017/richdata";
constexpr std::string_view kRelNs2022 =
    "http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel";
constexpr std::uint64_t kImageLimit = 16ULL << 20;
constexpr std::uint64_t kImageTotal = 128ULL << 20;

void push_int(std::string& out, std::int64_t v) {
  fmt::format_to(std::back_inserter(out), "{}", v);
}

}  // namespace

std::int32_t ValuesOut::error_type(core::CellError kind) noexcept {
  switch (kind) {
    case core::CellError::Value:
      return 2;
    case core::CellError::Spill:
      return 8;
    case core::CellError::Connect:
      return 9;
    case core::CellError::Blocked:
      return 10;
    default:
      return 13;
  }
}

bool ValuesOut::at_limit() {
  if (values_.size() < kMaxRecords) return false;
  full_ = true;
  return true;
}

std::uint32_t ValuesOut::error_index(core::CellError kind, const model::RichError* detail) {
  ErrorKey key{static_cast<std::int32_t>(kind), std::nullopt, std::nullopt};
  if (detail) {
    key.subtype = detail->subtype;
    if (kind == core::CellError::Spill) key.offset = detail->spill_offset;
  }
  if (const auto it = errors_.find(key); it != errors_.end()) return it->second;
  if (at_limit()) return 0;
  model::RichError value;
  value.error = kind;
  value.subtype = key.subtype;
  value.spill_offset = key.offset;
  values_.emplace_back(std::move(value));
  const auto index = static_cast<std::uint32_t>(values_.size());
  errors_.emplace(key, index);
  return index;
}

std::uint32_t ValuesOut::picture_index(const core::Shared<model::CellPicture>& picture,
                                       std::uint8_t calc_origin) {
  const std::pair<const void*, std::uint8_t> key{picture.get(), calc_origin};
  if (const auto it = pictures_.find(key); it != pictures_.end()) return it->second;
  if (at_limit()) return 0;
  values_.emplace_back(picture);
  const auto index = static_cast<std::uint32_t>(values_.size());
  pictures_.emplace(key, index);
  origins_.emplace(index, calc_origin);
  return index;
}

std::uint8_t ValuesOut::calc_origin(std::size_t position) const noexcept {
  const auto it = origins_.find(static_cast<std::uint32_t>(position + 1));
  return it == origins_.end() ? 5 : it->second;
}

Result<void> write(write::Out& out, write::Rels& workbook_rels) {
  const ValuesOut collected = std::exchange(out.values, ValuesOut{});
  if (collected.full()) return fail(IoError::too_large("too many rich-value records"));
  const std::size_t n = collected.size();
  const bool dynamic = out.dynamic_array;

  std::vector<std::string> structures;
  std::string data, rels_text;
  write::Rels picture_rels;
  std::uint64_t picture_total = 0;
  std::size_t pictures = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const RichValue& value = collected.values()[i];
    std::string structure, values;
    if (const auto* pic = std::get_if<core::Shared<model::CellPicture>>(&value)) {
      const std::vector<std::uint8_t>& bytes = (*pic)->data;
      picture_total += bytes.size();
      if (bytes.size() > kImageLimit || picture_total > kImageTotal)
        return fail(
            IoError::too_large("cell pictures exceed the 16 MiB image or 128 MiB workbook limit"));
      const auto type = image_type(bytes);
      if (!type)
        return fail(
            IoError::invalid("cell pictures must be PNG/JPEG with at most 8192 pixels per side and "
                             "16 million pixels"));
      const std::string file = fmt::format("cellImage{}.{}", pictures + 1, type->ext);
      out.default_type(type->ext, type->mime);
      out.part("xl/media/" + file, std::nullopt, std::string(bytes.begin(), bytes.end()));
      const std::string id = picture_rels.add("image", "../media/" + file);
      rels_text += "<rel r:id=\"" + id + "\"/>";
      values = "<v>";
      push_int(values, static_cast<std::int64_t>(pictures));
      values += "</v><v>";
      push_int(values, collected.calc_origin(i));
      values += "</v><v>";
      xml::push_esc(values, (*pic)->alt);
      values += "</v>";
      structure =
          "<s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/><k n=\"CalcOrigin\" "
          "t=\"i\"/><k n=\"Text\" t=\"s\"/></s>";
      ++pictures;
    } else {
      const auto& err = std::get<model::RichError>(value);
      const bool spill = err.error == core::CellError::Spill;
      structure = "<s t=\"_error\"><k n=\"errorType\" t=\"i\"/>";
      if (err.subtype) structure += "<k n=\"subType\" t=\"i\"/>";
      if (spill) structure += "<k n=\"colOffset\" t=\"i\"/><k n=\"rwOffset\" t=\"i\"/>";
      structure += "</s>";
      values = "<v>";
      push_int(values, ValuesOut::error_type(err.error));
      values += "</v>";
      if (err.subtype) {
        values += "<v>";
        push_int(values, *err.subtype);
        values += "</v>";
      }
      if (spill) {
        const auto off = err.spill_offset.value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
        values += "<v>";
        push_int(values, off.first);
        values += "</v><v>";
        push_int(values, off.second);
        values += "</v>";
      }
    }
    std::size_t s = 0;
    while (s < structures.size() && structures[s] != structure) ++s;
    if (s == structures.size()) structures.push_back(std::move(structure));
    data += "<rv s=\"";
    push_int(data, static_cast<std::int64_t>(s));
    data += "\">" + values + "</rv>";
  }

  std::string rv = std::string(write::kDeclaration) + "<rvData xmlns=\"" + std::string(kRichNs) +
                   "\" count=\"" + std::to_string(n) + "\">" + data + "</rvData>";
  std::string st = std::string(write::kDeclaration) + "<rvStructures xmlns=\"" +
                   std::string(kRichNs) + "\" count=\"" + std::to_string(structures.size()) + "\">";
  for (const std::string& s : structures) st += s;
  st += "</rvStructures>";
  out.part("xl/richData/rdrichvalue.xml", "application/vnd.ms-excel.rdRichValue+xml",
           std::move(rv));
  out.part("xl/richData/rdrichvaluestructure.xml",
           "application/vnd.ms-excel.rdRichValueStructure+xml", std::move(st));
  workbook_rels.add_uri("http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue",
                        "richData/rdrichvalue.xml");
  workbook_rels.add_uri(
      "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure",
      "richData/rdrichvaluestructure.xml");
  if (pictures > 0) {
    out.part("xl/richData/richValueRel.xml", "application/vnd.ms-excel.richvaluerel+xml",
             std::string(write::kDeclaration) + "<richValueRels xmlns=\"" +
                 std::string(kRelNs2022) + "\" xmlns:r=\"" + std::string(write::kRelNs) + "\">" +
                 rels_text + "</richValueRels>");
    workbook_rels.add_uri("http://schemas.microsoft.com/office/2022/10/relationships/richValueRel",
                          "richData/richValueRel.xml");
    out.part("xl/richData/_rels/richValueRel.xml.rels", std::nullopt, picture_rels.xml());
  }

  const std::string flags =
      " minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" merge=\"1\" "
      "splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\" "
      "coerce=\"1\"";
  std::string meta = std::string(write::kDeclaration) + "<metadata xmlns=\"" +
                     std::string(write::kMainNs) + "\" xmlns:rv=\"" + std::string(kRichNs) +
                     "\" xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/"
                     "dynamicarray\"><metadataTypes count=\"" +
                     std::to_string(dynamic ? 2 : 1) + "\">";
  if (dynamic) meta += "<metadataType name=\"XLDAPR\"" + flags + " cellMeta=\"1\"/>";
  meta += "<metadataType name=\"XLRICHVALUE\"" + flags + "/></metadataTypes>";
  if (dynamic)
    meta +=
        "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext "
        "uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\"><xda:dynamicArrayProperties "
        "fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>";
  meta += "<futureMetadata name=\"XLRICHVALUE\" count=\"" + std::to_string(n) + "\">";
  for (std::size_t i = 0; i < n; ++i)
    meta += "<bk><extLst><ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><rv:rvb i=\"" +
            std::to_string(i) + "\"/></ext></extLst></bk>";
  meta += "</futureMetadata>";
  if (dynamic) meta += "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata>";
  meta += "<valueMetadata count=\"" + std::to_string(n) + "\">";
  const std::string type = std::to_string(dynamic ? 2 : 1);
  for (std::size_t i = 0; i < n; ++i)
    meta += "<bk><rc t=\"" + type + "\" v=\"" + std::to_string(i) + "\"/></bk>";
  meta += "</valueMetadata></metadata>";
  out.part("xl/metadata.xml",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml",
           std::move(meta));
  workbook_rels.add("sheetMetadata", "metadata.xml");
  return {};
}

}  // namespace tabrix::xlsx::richdata
