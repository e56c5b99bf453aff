// The native package's records, digests and names, and the presence pass over a stream's
// header.
#include "tabrix/engine/io_qarnc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "tabrix/core/crypto.hpp"

namespace tabrix::engine::io::qarnc {

using core::JsonIn;
using core::JsonResult;

std::string hash(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto digest = core::digest(core::DigestKind::Sha256, bytes);
  // The digest is only unavailable when the crypto library cannot load; such a text
  // matches no stored digest, so the document is refused rather than trusted.
  if (!digest) return "unavailable";
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : *digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string_view asset_extension(std::string_view mime) {
  if (mime == "image/png") return "png";
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/gif") return "gif";
  if (mime == "image/webp") return "webp";
  if (mime == "image/svg+xml") return "svg";
  return "bin";
}

bool is_asset_name(std::string_view name) {
  constexpr std::string_view kPrefix = "assets/";
  if (!name.starts_with(kPrefix)) return false;
  const std::string_view rest = name.substr(kPrefix.size());
  if (rest.size() > 70 || rest.find_first_of("/\\") != std::string_view::npos) return false;
  if (rest.find('.') != 64) return false;
  for (std::size_t i = 0; i < 64; ++i) {
    const char c = rest[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  const std::string_view ext = rest.substr(65);
  return ext == "png" || ext == "jpg" || ext == "svg" || ext == "gif" || ext == "bin" ||
         ext == "webp";
}

std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanos) {
  using namespace std::chrono;
  const sys_seconds t{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const hh_mm_ss hms(t - day);
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0)
      out += fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1000 == 0)
      out += fmt::format(".{:06}", nanos / 1000);
    else
      out += fmt::format(".{:09}", nanos);
  }
  return out + "+00:00";
}

std::expected<void, EngineError> Part::verify(std::span<const std::uint8_t> bytes) const {
  if (bytes.size() != size || hash(bytes) != sha256)
    return std::unexpected(invalid("Part size or digest mismatch"));
  return {};
}

// --- JSON ----------------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const Part& p) {
  w.begin_object();
  w.field("path", p.path);
  w.field("size", p.size);
  w.field("sha256", p.sha256);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ImageRef& r) {
  w.begin_object();
  w.field("sheet", r.sheet);
  w.field("index", r.index);
  w.field("id", r.id);
  w.field("mime", r.mime);
  w.key("pixel_size");
  if (r.pixel_size) {
    w.begin_array();
    w.integer(r.pixel_size->first);
    w.integer(r.pixel_size->second);
    w.end_array();
  } else {
    w.null();
  }
  w.field("part", r.part);
  w.end_object();
}

void json_write(core::JsonWriter& w, const Manifest& m) {
  w.begin_object();
  w.field("format", m.format);
  w.field("version", m.version);
  w.field("mode", m.mode);
  w.field("saved_at", m.saved_at);
  w.field("document", m.document);
  w.field("conversations", m.conversations);
  w.field("images", m.images);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, Part& out) {
  return core::read_json_struct_strict(in, "Part", core::json_field("path", out.path),
                                       core::json_field("size", out.size),
                                       core::json_field("sha256", out.sha256));
}

JsonResult<void> json_read(JsonIn& in, ImageRef& out) {
  auto pixel_size = [&out](JsonIn& in) -> JsonResult<void> {
    std::optional<std::vector<std::uint32_t>> pair;
    if (auto r = core::json_read(in, pair); !r) return r;
    if (!pair) {
      out.pixel_size.reset();
      return {};
    }
    if (pair->size() != 2)
      return std::unexpected(core::json_invalid_length(pair->size(), "a tuple of size 2"));
    out.pixel_size = std::pair{(*pair)[0], (*pair)[1]};
    return {};
  };
  return core::read_json_struct_strict(
      in, "ImageRef", core::json_field("sheet", out.sheet), core::json_field("index", out.index),
      core::json_field("id", out.id), core::json_field("mime", out.mime),
      core::json_field_with("pixel_size", pixel_size, true), core::json_field("part", out.part));
}

JsonResult<void> json_read(JsonIn& in, Manifest& out) {
  return core::read_json_struct_strict(
      in, "Manifest", core::json_field("format", out.format),
      core::json_field("version", out.version), core::json_field("mode", out.mode),
      core::json_field("saved_at", out.saved_at), core::json_field("document", out.document),
      core::json_field("conversations", out.conversations), core::json_field("images", out.images));
}

// --- Presence pass -----------------------------------------------------------------------------

namespace {

// false, true, or absent (a missing key and null alike).
using Tri = std::optional<bool>;

JsonResult<void> read_style(JsonIn& in, Tri& minor) {
  auto font = [&minor](JsonIn& in) -> JsonResult<void> {
    return core::read_json_struct(in, "NativeFontPresence",
                                  core::json_optional_field("minor", minor));
  };
  return core::read_json_struct(in, "NativeStylePresence", core::json_field_with("font", font));
}

JsonResult<void> read_dxf(JsonIn& in, Tri& minor) {
  auto style = [&minor](JsonIn& in) { return read_style(in, minor); };
  return core::read_json_struct(in, "NativeDxfPresence", core::json_field_with("style", style));
}

struct PivotPresence {
  std::uint32_t id = 0;
  Tri show_details;
  std::vector<Tri> formats;
};

JsonResult<void> read_pivot(JsonIn& in, PivotPresence& out) {
  auto formats = [&out](JsonIn& in) {
    return core::read_json_list(in, [&out](JsonIn& in) -> JsonResult<void> {
      Tri minor;
      auto format = [&minor](JsonIn& in) { return read_dxf(in, minor); };
      if (auto r = core::read_json_struct(in, "NativePivotFormatPresence",
                                          core::json_field_with("format", format));
          !r)
        return r;
      out.formats.push_back(minor);
      return {};
    });
  };
  return core::read_json_struct(in, "NativePivotPresence", core::json_field("id", out.id),
                                core::json_optional_field("enable_show_details", out.show_details),
                                core::json_field_with("formats", formats, true));
}

struct HeaderPresence {
  std::vector<Tri> styles;
  std::vector<std::vector<PivotPresence>> sheets;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> dxf_keys;
};

JsonResult<void> read_header(JsonIn& in, HeaderPresence& out) {
  auto styles = [&out](JsonIn& in) {
    auto list = [&out](JsonIn& in) {
      return core::read_json_list(in, [&out](JsonIn& in) -> JsonResult<void> {
        Tri minor;
        if (auto r = read_style(in, minor); !r) return r;
        out.styles.push_back(minor);
        return {};
      });
    };
    return core::read_json_struct(in, "NativeStylesPresence",
                                  core::json_field_with("styles", list));
  };
  auto sheets = [&out](JsonIn& in) {
    return core::read_json_list(in, [&out](JsonIn& in) -> JsonResult<void> {
      std::vector<PivotPresence> pivots;
      auto list = [&pivots](JsonIn& in) {
        return core::read_json_list(in, [&pivots](JsonIn& in) -> JsonResult<void> {
          PivotPresence p;
          if (auto r = read_pivot(in, p); !r) return r;
          pivots.push_back(std::move(p));
          return {};
        });
      };
      if (auto r = core::read_json_struct(in, "NativeSheetPresence",
                                          core::json_field_with("pivots", list, true));
          !r)
        return r;
      out.sheets.push_back(std::move(pivots));
      return {};
    });
  };
  auto workbook = [&](JsonIn& in) {
    return core::read_json_struct(in, "NativeWorkbookPresence",
                                  core::json_field_with("styles", styles),
                                  core::json_field_with("sheets", sheets));
  };
  auto pivot_dxfs = [&out](JsonIn& in) {
    return core::read_json_list(in, [&out](JsonIn& in) -> JsonResult<void> {
      std::uint64_t a = 0, b = 0;
      Tri minor;
      if (auto r = in.begin_array(); !r) return r;
      std::size_t taken = 0;
      for (; taken < 4; ++taken) {
        auto more = in.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return std::unexpected(core::json_invalid_length(taken, "a tuple of size 4"));
        JsonResult<void> r;
        if (taken == 0)
          r = core::json_read(in, a);
        else if (taken == 1)
          r = core::json_read(in, b);
        else if (taken == 2) {
          if (auto n = core::read_json_f64(in); !n) return std::unexpected(std::move(n.error()));
        } else
          r = read_dxf(in, minor);
        if (!r) return r;
      }
      if (auto r = in.finish_array(4); !r) return r;
      if (minor) out.dxf_keys.emplace_back(a, b);
      return {};
    });
  };
  auto header = [&](JsonIn& in) {
    return core::read_json_struct(in, "NativeHeaderPresence",
                                  core::json_field_with("workbook", workbook),
                                  core::json_field_with("pivot_dxfs", pivot_dxfs, true));
  };
  return core::read_json_struct(in, "NativePresence", core::json_field_with("Header", header));
}

}  // namespace

std::expected<NativeFieldPresence, EngineError> native_field_presence(std::string_view stream) {
  std::string_view line;
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t lf = stream.find('\n', at);
    if (lf == std::string_view::npos) lf = stream.size();
    line = stream.substr(at, lf - at);
    at = lf + 1;
    if (!line.empty()) break;
  }
  if (line.empty()) return std::unexpected(invalid("Missing native header"));
  HeaderPresence header;
  if (auto r =
          core::read_json_text(line, [&header](JsonIn& in) { return read_header(in, header); });
      !r)
    return std::unexpected(invalid(r.error()));
  NativeFieldPresence out;
  out.legacy_fonts =
      !header.styles.empty() && std::all_of(header.styles.begin(), header.styles.end(),
                                            [](const Tri& t) { return !t.has_value(); });
  if (!out.legacy_fonts) return out;
  for (std::size_t s = 0; s < header.sheets.size(); ++s)
    for (std::size_t p = 0; p < header.sheets[s].size(); ++p) {
      const PivotPresence& pivot = header.sheets[s][p];
      const bool formats_absent = std::all_of(pivot.formats.begin(), pivot.formats.end(),
                                              [](const Tri& t) { return !t.has_value(); });
      const bool keyed =
          std::find(header.dxf_keys.begin(), header.dxf_keys.end(),
                    std::pair<std::uint64_t, std::uint64_t>{s, p}) != header.dxf_keys.end();
      if (formats_absent && !pivot.show_details && !keyed) out.pivots.emplace_back(s, pivot.id);
    }
  return out;
}

}  // namespace tabrix::engine::io::qarnc
