#include "tabrix/xlsx/richdata.hpp"

#include <charconv>
#include <map>

#include "fmt/format.h"
#include "tabrix/core/ascii.hpp"
#include "tabrix/xlsx/read.hpp"

namespace tabrix::xlsx::richdata {

namespace {

constexpr std::string_view kRvbUri = "{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}";

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

bool size_ok(std::uint64_t w, std::uint64_t h) {
  return w >= 1 && w <= 8192 && h >= 1 && h <= 8192 && w * h <= 16'000'000;
}

std::optional<std::int32_t> read_i32(std::string_view t) {
  const auto v = xml::read_i64(t);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

class Reader {
 public:
  Reader(Ctx& ctx) : ctx_(ctx) {}

  std::optional<std::string> part(const std::vector<Rel>& rels, std::string_view kind) {
    std::optional<std::string> found;
    for (const Rel& r : rels) {
      if (r.rel_type != kind) continue;
      if (r.external) {
        ctx_.report.warn(fmt::format(
            "external {} relationship is unsupported; cell pictures may be missing", kind));
        return std::nullopt;
      }
      if (!found) {
        found = r.target;
      } else if (package::normalize(*found) != package::normalize(r.target)) {
        ctx_.report.warn(
            fmt::format("conflicting {} relationships; cell pictures may be missing", kind));
        return std::nullopt;
      }
    }
    return found;
  }

  Result<std::optional<xml::El>> read_xml(const std::string& name, std::string_view root_name) {
    auto raw = ctx_.package.read_limited(name, kPartLimit);
    if (!raw) {
      if (raw.error().kind == IoError::Kind::TooLarge || is_cancellation(raw.error()))
        return fail(std::move(raw.error()));
      ctx_.report.warn(
          fmt::format("missing or damaged cell-picture part {}: {}", name, raw.error().display()));
      return std::optional<xml::El>();
    }
    if (!*raw) {
      ctx_.report.warn(fmt::format("missing or damaged cell-picture part {}: ", name));
      return std::optional<xml::El>();
    }
    auto root =
        xml::parse(std::string_view(reinterpret_cast<const char*>((*raw)->data()), (*raw)->size()));
    if (!root || root->name != root_name) {
      ctx_.report.warn(fmt::format("invalid cell-picture part {}", name));
      return std::optional<xml::El>();
    }
    return std::optional<xml::El>(std::move(*root));
  }

  Result<std::vector<const xml::El*>> entries(const xml::El& e, std::string_view name) {
    std::vector<const xml::El*> out;
    for (const xml::El& c : e.children) {
      if (c.name != name) continue;
      if (out.size() >= kMaxRecords)
        return fail(IoError::too_large("too many cell-picture metadata records"));
      out.push_back(&c);
    }
    if (const auto count = e.attr("count")) {
      const auto n = xml::read_u32(*count);
      if (!n || *n != out.size())
        ctx_.report.warn(fmt::format("cell-picture {} count does not match its records", e.name));
    }
    return out;
  }

  std::optional<RichValue> read_error(const xml::El& rv, const xml::El& structure) {
    std::vector<const xml::El*> keys, values;
    for (const xml::El& k : structure.children)
      if (k.name == "k" && keys.size() < 5) keys.push_back(&k);
    for (const xml::El& v : rv.children)
      if (v.name == "v" && values.size() < 5) values.push_back(&v);
    if (keys.size() != values.size() || keys.size() >= 5) return std::nullopt;
    std::map<std::string_view, std::int32_t> got;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto n = keys[i]->attr("n");
      if (keys[i]->attr("t") != "i" || !n ||
          !(*n == "errorType" || *n == "colOffset" || *n == "rwOffset" || *n == "subType"))
        return std::nullopt;
      const auto v = read_i32(values[i]->text);
      if (!v) return std::nullopt;
      got[*n] = *v;
    }
    const auto type = got.find("errorType");
    if (type == got.end()) return std::nullopt;
    model::RichError e;
    switch (type->second) {
      case 2:
        e.error = core::CellError::Value;
        break;
      case 8:
        e.error = core::CellError::Spill;
        break;
      case 9:
        e.error = core::CellError::Connect;
        break;
      case 10:
        e.error = core::CellError::Blocked;
        break;
      case 13:
        e.error = core::CellError::Calc;
        break;
      default:
        return std::nullopt;
    }
    const bool has_col = got.contains("colOffset"), has_row = got.contains("rwOffset");
    if (type->second == 8) {
      if (!has_col || !has_row) return std::nullopt;
      if (got["colOffset"] != 0 || got["rwOffset"] != 0)
        e.spill_offset = std::pair(got["colOffset"], got["rwOffset"]);
    } else if (has_col || has_row) {
      return std::nullopt;
    }
    if (const auto s = got.find("subType"); s != got.end()) e.subtype = s->second;
    return RichValue(std::move(e));
  }

  std::optional<RichValue> read_value(const xml::El& rv, const xml::El* structure,
                                      const std::vector<const xml::El*>* rel_list,
                                      const std::vector<Rel>& rv_rels) {
    if (!structure || structure->attr("t") != "_localImage") return std::nullopt;
    std::vector<const xml::El*> keys, values;
    for (const xml::El& k : structure->children)
      if (k.name == "k") keys.push_back(&k);
    for (const xml::El& v : rv.children)
      if (v.name == "v") values.push_back(&v);
    if (keys.size() != values.size()) return std::nullopt;
    auto lookup = [&](std::string_view n, std::string_view t) -> std::optional<std::string_view> {
      std::optional<std::size_t> at;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i]->attr("n") != n) continue;
        if (at) return std::nullopt;
        at = i;
      }
      if (!at || keys[*at]->attr("t") != t) return std::nullopt;
      return std::string_view(values[*at]->text);
    };
    const auto id_text = lookup("_rvRel:LocalImageIdentifier", "i");
    if (!id_text || !rel_list) return std::nullopt;
    const auto index = xml::read_u32(*id_text);
    if (!index || *index >= rel_list->size()) return std::nullopt;
    const auto rel_id = (*rel_list)[*index]->attr("id");
    if (!rel_id) return std::nullopt;
    const Rel* rel = nullptr;
    int matches = 0;
    for (const Rel& r : rv_rels)
      if (r.id == *rel_id) {
        if (!rel) rel = &r;
        ++matches;
      }
    if (!rel) return std::nullopt;
    if (matches > 1 || rel->rel_type != "image" || rel->external) {
      ctx_.report.warn(
          "a cell picture has an external or invalid image relationship; kept its scalar fallback");
      return std::nullopt;
    }
    const std::string alt(lookup("Text", "s").value_or(""));
    const auto key = std::pair(package::normalize(rel->target), alt);
    if (const auto it = cache_.find(key); it != cache_.end()) return RichValue(it->second);
    auto raw = ctx_.package.read_limited(rel->target, kPartLimit);
    if (!raw || !*raw) {
      ctx_.report.warn(
          fmt::format("missing, damaged or oversized cell picture {}: {}; kept its scalar fallback",
                      rel->target, raw ? std::string() : raw.error().display()));
      return std::nullopt;
    }
    const auto type = image_type(**raw);
    if (!type) {
      ctx_.report.warn(
          "a cell picture is not a supported PNG/JPEG or exceeds 8192 pixels per side / 16 million "
          "pixels; kept its "
          "scalar fallback");
      return std::nullopt;
    }
    if (ctx_.picture_bytes + (*raw)->size() > kPictureBudget) {
      ctx_.report.warn(
          "cell pictures exceed the 128 MiB workbook limit; remaining pictures kept their scalar "
          "fallbacks");
      return std::nullopt;
    }
    ctx_.picture_bytes += (*raw)->size();
    model::CellPicture pic;
    pic.data = std::move(**raw);
    pic.mime = std::string(type->mime);
    pic.alt = alt;
    auto shared = core::Shared<model::CellPicture>::make(std::move(pic));
    cache_.emplace(key, shared);
    return RichValue(std::move(shared));
  }

  Ctx& ctx_;
  std::map<std::pair<std::string, std::string>, core::Shared<model::CellPicture>> cache_;
};

}  // namespace

std::optional<ImageType> image_type(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                          0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  if (b.size() >= 33 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) {
    if (!size_ok(be32(b, 16), be32(b, 20))) return std::nullopt;
    return ImageType{"image/png", "png"};
  }
  if (b.size() < 3 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  std::size_t i = 2;
  for (;;) {
    if (i >= b.size() || b[i] != 0xFF) return std::nullopt;
    while (i < b.size() && b[i] == 0xFF) ++i;
    if (i >= b.size()) return std::nullopt;
    const std::uint8_t m = b[i++];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    if (m == 0xD9 || m == 0xDA) return std::nullopt;
    if (i + 2 > b.size()) return std::nullopt;
    const std::uint32_t len = be16(b, i);
    if (len < 2 || i + len > b.size()) return std::nullopt;
    const bool sof = (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) ||
                     (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
    if (sof && len >= 8) {
      const std::uint32_t h = be16(b, i + 3), w = be16(b, i + 5);
      if (!size_ok(w, h)) return std::nullopt;
      return ImageType{"image/jpeg", "jpeg"};
    }
    i += len;
  }
}

Result<std::vector<std::optional<RichValue>>> read(Ctx& ctx,
                                                   const std::vector<Rel>& workbook_rels) {
  using List = std::vector<std::optional<RichValue>>;
  Reader rd(ctx);
  const auto meta_part = rd.part(workbook_rels, "sheetMetadata");
  if (!meta_part) return List{};
  auto meta = rd.read_xml(*meta_part, "metadata");
  if (!meta) return fail(std::move(meta.error()));
  if (!*meta) return List{};
  const xml::El& root = **meta;
  const xml::El* types = root.child("metadataTypes");
  if (!types) return List{};
  auto type_list = rd.entries(*types, "metadataType");
  if (!type_list) return fail(std::move(type_list.error()));
  std::optional<std::uint32_t> type_index;
  for (std::size_t i = 0; i < type_list->size(); ++i) {
    if ((*type_list)[i]->attr("name") != "XLRICHVALUE") continue;
    if (type_index) {
      ctx.report.warn("duplicate XLRICHVALUE metadata types; cell pictures were not loaded");
      return List{};
    }
    type_index = static_cast<std::uint32_t>(i + 1);
  }
  if (!type_index) return List{};

  std::vector<Rel> rels = workbook_rels;
  auto meta_rels = ctx.package.rels(*meta_part);
  if (!meta_rels) return fail(std::move(meta_rels.error()));
  rels.insert(rels.end(), meta_rels->begin(), meta_rels->end());
  const auto data_part = rd.part(rels, "rdRichValue");
  if (!data_part) {
    ctx.report.warn("missing rich-value data relationship; cell pictures were not loaded");
    return List{};
  }
  auto data_rels = ctx.package.rels(*data_part);
  if (!data_rels) return fail(std::move(data_rels.error()));
  rels.insert(rels.end(), data_rels->begin(), data_rels->end());
  const auto struct_part = rd.part(rels, "rdRichValueStructure");
  if (!struct_part) {
    ctx.report.warn("missing rich-value structure relationship; scalar fallbacks were retained");
    return List{};
  }
  auto data = rd.read_xml(*data_part, "rvData");
  if (!data) return fail(std::move(data.error()));
  auto structs = rd.read_xml(*struct_part, "rvStructures");
  if (!structs) return fail(std::move(structs.error()));
  if (!*data || !*structs) return List{};

  std::optional<xml::El> rel_root;
  std::vector<Rel> rv_rels;
  if (const auto rel_part = rd.part(rels, "richValueRel")) {
    auto r = rd.read_xml(*rel_part, "richValueRels");
    if (!r) return fail(std::move(r.error()));
    if (*r) {
      auto own = ctx.package.rels(*rel_part);
      if (!own) return fail(std::move(own.error()));
      rv_rels = std::move(*own);
      rel_root = std::move(**r);
    }
  }
  auto s_list = rd.entries(**structs, "s");
  if (!s_list) return fail(std::move(s_list.error()));
  std::optional<std::vector<const xml::El*>> rel_list;
  if (rel_root) {
    auto l = rd.entries(*rel_root, "rel");
    if (!l) return fail(std::move(l.error()));
    rel_list = std::move(*l);
  }
  auto rv_list = rd.entries(**data, "rv");
  if (!rv_list) return fail(std::move(rv_list.error()));

  List records;
  records.reserve(rv_list->size());
  for (const xml::El* rv : *rv_list) {
    const auto s = rv->attr_u32("s");
    const xml::El* structure = s && *s < s_list->size() ? (*s_list)[*s] : nullptr;
    std::optional<RichValue> value =
        structure && structure->attr("t") == "_error"
            ? rd.read_error(*rv, *structure)
            : rd.read_value(*rv, structure, rel_list ? &*rel_list : nullptr, rv_rels);
    if (!value)
      ctx.report.warn(
          "some rich values are unsupported or malformed; their scalar fallbacks were retained "
          "(cell pictures may be "
          "missing)");
    records.push_back(std::move(value));
  }

  const xml::El* future = nullptr;
  for (const xml::El& c : root.children)
    if (c.name == "futureMetadata" && c.attr("name") == "XLRICHVALUE") {
      future = &c;
      break;
    }
  if (!future) {
    ctx.report.warn("missing XLRICHVALUE future metadata; cell pictures were not loaded");
    return List{};
  }
  auto blocks = rd.entries(*future, "bk");
  if (!blocks) return fail(std::move(blocks.error()));
  std::vector<std::optional<std::uint32_t>> block_record;
  for (const xml::El* bk : *blocks) {
    std::optional<std::uint32_t> rec;
    if (const xml::El* ext_lst = bk->child("extLst")) {
      for (const xml::El& ext : ext_lst->children) {
        if (ext.name != "ext") continue;
        const auto uri = ext.attr("uri");
        if (!uri || !core::ascii_iequals(*uri, kRvbUri)) continue;
        if (const xml::El* rvb = ext.child("rvb")) rec = rvb->attr_u32("i");
        break;
      }
    }
    block_record.push_back(rec);
  }
  const xml::El* vm = root.child("valueMetadata");
  if (!vm) return List{};
  auto vm_blocks = rd.entries(*vm, "bk");
  if (!vm_blocks) return fail(std::move(vm_blocks.error()));
  List out;
  out.reserve(vm_blocks->size());
  for (const xml::El* bk : *vm_blocks) {
    std::optional<RichValue> entry;
    for (const xml::El& rc : bk->children) {
      if (rc.name != "rc" || rc.attr_u32("t") != type_index) continue;
      if (const auto v = rc.attr_u32("v");
          v && *v < block_record.size() && block_record[*v] && *block_record[*v] < records.size())
        entry = records[*block_record[*v]];
      break;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tabrix::xlsx::richdata
