#include "tabrix/model/transfer.hpp"

#include <array>
#include <limits>
#include <span>
#include <string_view>

#include "json_helpers_min.hpp"
#include "tabrix/core/crypto.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value_json.hpp"
#include "tabrix/formula/expr.hpp"
#include "tabrix/model/cell_store.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook_json.hpp"

namespace tabrix::model::transfer {

using core::JsonIn;
using core::JsonResult;

namespace {

constexpr std::string_view kPartTooLarge = "Workbook transfer part exceeds its limit";
constexpr std::string_view kStreamTooLarge = "Workbook worker transfer exceeds its memory limit";
constexpr std::string_view kBadPath = "path contains invalid UTF-8 characters";
constexpr std::string_view kSourceRequired =
    "The original worksheet package is required to preserve its conditional-format settings.";
constexpr std::string_view kNotMetadata =
    "Expected workbook metadata without cells or a source package";

constexpr std::string_view kOversized = "Invalid or oversized workbook transfer";
constexpr std::string_view kBadHeader = "Invalid workbook header";
constexpr std::string_view kInChunks = "Cells must be transferred in chunks";
constexpr std::string_view kUnknownModel = "Unknown native model";
constexpr std::string_view kUnknownDxf = "Unknown original differential style";
constexpr std::string_view kUnknownPivotDxf = "Unknown original PivotTable differential style";
constexpr std::string_view kOversizedCells = "Oversized cell chunk";
constexpr std::string_view kOversizedSpill = "Oversized spill chunk";
constexpr std::string_view kNoSheet = "Missing transfer header or sheet";
constexpr std::string_view kBadCell = "Invalid or duplicate transferred cell";
constexpr std::string_view kBadSpill = "Invalid spilled cell";
constexpr std::string_view kTooMany = "Too many transferred cells";
constexpr std::string_view kIncomplete = "Incomplete workbook transfer";
constexpr std::string_view kNoHeader = "Missing transfer header";

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

bool range_in_grid(const core::RangeRef& r) noexcept {
  return r.start.row <= r.end.row && r.start.col <= r.end.col && r.end.in_grid();
}

// --- Writing records --------------------------------------------------------------------

void write_original(core::JsonWriter& w, const core::Shared<report_style::OriginalDxf>& dxf) {
  if (dxf)
    report_style::json_write(w, *dxf);
  else
    w.null();
}

template <class T>
void write_optional_shared(core::JsonWriter& w, const core::Shared<T>& value) {
  if (value)
    json_write(w, *value);
  else
    w.null();
}

JsonResult<void> write_header(core::JsonWriter& w, const Header& h) {
  if (h.source_dir && !core::utf8_valid(h.source_dir->native())) return fail(kBadPath);
  w.begin_object();
  w.key("Header");
  w.begin_object();
  w.key("xlsx_source");
  write_optional_shared(w, h.xlsx_source);
  w.key("workbook");
  json_write(w, h.workbook);
  w.key("preserved");
  write_optional_shared(w, h.preserved);
  w.key("source_dir");
  if (h.source_dir)
    w.string(h.source_dir->native());
  else
    w.null();
  w.key("sheets");
  w.begin_array();
  for (const SheetExtra& extra : h.sheets) json_write(w, extra);
  w.end_array();
  w.key("dxfs");
  w.begin_array();
  for (const DxfEntry& d : h.dxfs) {
    w.begin_array();
    w.integer(d.style);
    w.integer(d.element);
    write_original(w, d.original);
    w.end_array();
  }
  w.end_array();
  w.key("pivot_dxfs");
  w.begin_array();
  for (const PivotDxfEntry& d : h.pivot_dxfs) {
    w.begin_array();
    w.integer(d.sheet);
    w.integer(d.report);
    w.integer(d.format);
    write_original(w, d.original);
    w.end_array();
  }
  w.end_array();
  w.field("count", h.count);
  w.end_object();
  w.end_object();
  return {};
}

void write_cells(core::JsonWriter& w, const Cells& c) {
  w.begin_object();
  w.key("Cells");
  w.begin_object();
  w.field("sheet", c.sheet);
  w.key("entries");
  w.begin_array();
  for (const CellEntry& e : c.entries) json_write(w, e);
  w.end_array();
  w.end_object();
  w.end_object();
}

void write_spill(core::JsonWriter& w, const Spill& s) {
  w.begin_object();
  w.key("Spill");
  w.begin_object();
  w.field("sheet", s.sheet);
  w.key("entries");
  w.begin_array();
  for (const auto& [at, value] : s.entries) {
    w.begin_array();
    core::json_write(w, at);
    core::json_write(w, value);
    w.end_array();
  }
  w.end_array();
  w.end_object();
  w.end_object();
}

// --- Reading records --------------------------------------------------------------------

// Everything but a `Cells` record is read under the general nesting limit, counted from the
// start of the line; the record's own object is the first level.
constexpr std::size_t kInnerLevels = core::kJsonMaxDepth - 1;

JsonResult<void> read_index(JsonIn& in, std::uint64_t& out) {
  auto v = core::read_json_usize(in);
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

JsonResult<void> read_header(JsonIn& outer, Header& h) {
  json_min::NestingGuard in(outer, kInnerLevels);
  auto workbook = [&h](JsonIn& in) {
    return read_workbook_as_stored(in, h.workbook, h.off_grid_cells);
  };
  auto source_dir = [&h](JsonIn& in) -> JsonResult<void> {
    std::optional<std::string> dir;
    if (auto r = read_into(in, dir); !r) return r;
    if (dir)
      h.source_dir = std::filesystem::path(std::move(*dir));
    else
      h.source_dir.reset();
    return {};
  };
  auto dxfs = [&h](JsonIn& in) -> JsonResult<void> {
    h.dxfs.clear();
    return read_list(in, [&h](JsonIn& in) -> JsonResult<void> {
      DxfEntry d;
      auto style = [&d](JsonIn& in) { return read_index(in, d.style); };
      auto element = [&d](JsonIn& in) { return read_index(in, d.element); };
      if (auto r = json_min::read_tuple_with(
              in, style, element, [&d](JsonIn& in) { return read_into(in, d.original); });
          !r)
        return r;
      h.dxfs.push_back(std::move(d));
      return {};
    });
  };
  auto pivot_dxfs = [&h](JsonIn& in) -> JsonResult<void> {
    h.pivot_dxfs.clear();
    return read_list(in, [&h](JsonIn& in) -> JsonResult<void> {
      PivotDxfEntry d;
      auto sheet = [&d](JsonIn& in) { return read_index(in, d.sheet); };
      auto report = [&d](JsonIn& in) { return read_index(in, d.report); };
      auto format = [&d](JsonIn& in) { return read_index(in, d.format); };
      if (auto r = json_min::read_tuple_with(
              in, sheet, report, format, [&d](JsonIn& in) { return read_into(in, d.original); });
          !r)
        return r;
      h.pivot_dxfs.push_back(std::move(d));
      return {};
    });
  };
  auto count = [&h](JsonIn& in) { return read_index(in, h.count); };
  return read_record(in, "Header", optional_field("xlsx_source", h.xlsx_source),
                     field_with("workbook", Presence::Required, workbook),
                     optional_field("preserved", h.preserved),
                     field_with("source_dir", Presence::Optional, source_dir),
                     required_field("sheets", h.sheets),
                     field_with("dxfs", Presence::Required, dxfs),
                     field_with("pivot_dxfs", Presence::Defaulted, pivot_dxfs),
                     field_with("count", Presence::Required, count));
}

JsonResult<void> read_cells(JsonIn& in, Cells& c) {
  auto sheet = [&c](JsonIn& in) { return read_index(in, c.sheet); };
  auto entries = [&c](JsonIn& in) -> JsonResult<void> {
    c.entries.clear();
    return read_list(in, [&c](JsonIn& in) -> JsonResult<void> {
      CellEntry e;
      if (auto r = json_read(in, e); !r) return r;
      c.entries.push_back(std::move(e));
      return {};
    });
  };
  return read_record(in, "variant Part::Cells", field_with("sheet", Presence::Required, sheet),
                     field_with("entries", Presence::Required, entries));
}

JsonResult<void> read_spill(JsonIn& outer, Spill& s) {
  json_min::NestingGuard in(outer, kInnerLevels);
  auto sheet = [&s](JsonIn& in) { return read_index(in, s.sheet); };
  auto entries = [&s](JsonIn& in) -> JsonResult<void> {
    s.entries.clear();
    return read_list(in, [&s](JsonIn& in) -> JsonResult<void> {
      std::pair<core::CellRef, core::Value> e;
      auto at = [&e](JsonIn& in) { return read_into(in, e.first); };
      auto value = [&e](JsonIn& in) -> JsonResult<void> {
        auto v = core::read_value(in);
        if (!v) return std::unexpected(std::move(v.error()));
        e.second = std::move(*v);
        return {};
      };
      if (auto r = json_min::read_tuple_with(in, at, value); !r) return r;
      s.entries.push_back(std::move(e));
      return {};
    });
  };
  return read_record(in, "variant Part::Spill", field_with("sheet", Presence::Required, sheet),
                     field_with("entries", Presence::Required, entries));
}

constexpr std::array<std::string_view, 4> kPartNames = {"Header", "Cells", "Spill", "Done"};

JsonResult<void> read_part_value(JsonIn& in, Part& out) {
  return read_variant(
      in, kPartNames, [&out](std::size_t index, JsonIn* content) -> JsonResult<void> {
        if (!content) {
          switch (index) {
            case 0:
              return std::unexpected(core::json_invalid_type("unit variant", "newtype variant"));
            case 1:
            case 2:
              return std::unexpected(core::json_invalid_type("unit variant", "struct variant"));
            default:
              out = Done{};
              return {};
          }
        }
        switch (index) {
          case 0: {
            Header h;
            if (auto r = read_header(*content, h); !r) return r;
            out = std::move(h);
            return {};
          }
          case 1: {
            Cells c;
            if (auto r = read_cells(*content, c); !r) return r;
            out = std::move(c);
            return {};
          }
          case 2: {
            Spill s;
            if (auto r = read_spill(*content, s); !r) return r;
            out = std::move(s);
            return {};
          }
          default:
            if (auto r = core::read_json_null(*content, "unit"); !r) return r;
            out = Done{};
            return {};
        }
      });
}

// --- The emitter --------------------------------------------------------------------------

struct Limits {
  std::uint64_t part = kMaxPartBytes;
  std::uint64_t stream = kMaxStreamBytes;
};

// Serializes each record into a bounded buffer, holds the stream to its budget and hands
// the bytes to a line writer or to a digest.
class Emitter {
 public:
  Emitter(const ByteWriter& writer, bool source_required, Limits limits)
      : writer_(&writer), source_required_(source_required), limits_(limits) {}
  Emitter(core::Digester& digest, Limits limits) : digest_(&digest), limits_(limits) {}

  std::expected<void, std::string> emit(Part part) {
    BoundedBuffer buffer(limits_.part);
    auto r = serialize(part, buffer);
    if (!r) {
      auto* header = std::get_if<Header>(&part);
      if (!header || source_required_ || !header->xlsx_source) return std::unexpected(r.error());
      // The package identity is what grows with the source file; without it the document
      // still opens whole, only a later minimal-change save loses its source.
      header->xlsx_source = {};
      buffer.clear();
      r = serialize(part, buffer);
      if (!r) return std::unexpected(r.error());
      dropped_source = true;
    }
    const std::string_view bytes = buffer.bytes();
    total_ = add_saturating(total_, bytes.size());
    if (bytes.size() > limits_.part || total_ > limits_.stream) return fail(kStreamTooLarge);
    if (writer_) {
      if (auto w = (*writer_)(bytes); !w) return std::unexpected(w.error());
      if (auto w = (*writer_)("\n"); !w) return std::unexpected(w.error());
      return {};
    }
    std::array<std::uint8_t, 8> length{};
    std::uint64_t n = bytes.size();
    for (auto& b : length) {
      b = static_cast<std::uint8_t>(n & 0xFFU);
      n >>= 8;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!digest_->update(length) || !digest_->update({data, bytes.size()}))
      return fail("the SHA-256 digest failed");
    return {};
  }

  bool dropped_source = false;

 private:
  static JsonResult<void> serialize(const Part& part, BoundedBuffer& buffer) {
    core::JsonWriter w([&buffer](std::string_view s) { return buffer.write(s); });
    if (auto r = write_part(w, part); !r) return r;
    return w.finish();
  }

  const ByteWriter* writer_ = nullptr;
  core::Digester* digest_ = nullptr;
  bool source_required_ = false;
  Limits limits_;
  std::uint64_t total_ = 0;
};

// The cells a sheet's batches carry: stored cells inside the grid (a store may hold cells
// beyond it, which no reader takes back).
std::uint64_t sendable_cells(const CellStore& store) {
  const auto used = store.used_range();
  if (!used || used->end.in_grid()) return store.len();
  std::uint64_t n = 0;
  store.for_each([&n](core::CellRef at, const Cell&) { n += at.in_grid() ? 1 : 0; });
  return n;
}

// The header of `workbook`: a copy of it whose sheets are copied without cells or spilled
// values, with what those copies do not carry collected beside them.
Header build_header(const Workbook& workbook, std::uint64_t count) {
  Header h;
  h.xlsx_source = workbook.xlsx_source;
  h.preserved = workbook.preserved;
  h.source_dir = workbook.source_dir;
  h.count = count;
  h.workbook = workbook.clone();
  Workbook& copy = h.workbook;
  copy.xlsx_source = {};
  copy.preserved = {};
  copy.source_dir.reset();
  copy.source_path.reset();
  h.sheets.reserve(copy.sheets.size());
  for (std::size_t i = 0; i < copy.sheets.size(); ++i) {
    Sheet& sheet = copy.sheets[i].make_mut();
    sheet.cells = CellStore{};
    sheet.spill_values.clear();
    SheetExtra extra;
    extra.file_id = sheet.file_id;
    extra.preserved = sheet.preserved;
    extra.chart_sheet_attrs = sheet.chart_sheet_attrs;
    for (const auto& [anchor, range] : sheet.spill_ranges)
      if (anchor.in_grid() && range_in_grid(range)) extra.spill_ranges.emplace_back(anchor, range);
    for (const Model3d& m : sheet.models3d)
      extra.models.push_back({m.id, m.kept_rels, m.kept_parts});
    h.sheets.push_back(std::move(extra));
    for (std::size_t r = 0; r < sheet.pivots.size(); ++r) {
      const PivotTable& pivot = sheet.pivots[r];
      std::size_t formats = 0;
      bool counted = false;
      for (std::size_t f = 0; f < pivot.format_dxfs.size(); ++f) {
        if (!pivot.format_dxfs[f]) continue;
        if (!counted) formats = pivot_format_count(pivot), counted = true;
        if (f < formats) h.pivot_dxfs.push_back({i, r, f, pivot.format_dxfs[f]});
      }
    }
  }
  const auto& styles = copy.report_styles.styles;
  for (std::size_t s = 0; s < styles.size(); ++s) {
    std::size_t elements = 0;
    bool counted = false;
    for (std::size_t e = 0; e < styles[s].original_dxfs.size(); ++e) {
      if (!styles[s].original_dxfs[e]) continue;
      if (!counted) elements = report_style_element_count(styles[s]), counted = true;
      if (e < elements) h.dxfs.push_back({s, e, styles[s].original_dxfs[e]});
    }
  }
  return h;
}

// The header, then every sheet's cells and spilled values in batches, then the end record.
std::expected<void, std::string> stream(const Workbook& workbook, Emitter& emitter) {
  std::uint64_t count = 0;
  for (const auto& sheet : workbook.sheets)
    count = add_saturating(count, sendable_cells(sheet->cells));
  if (auto r = emitter.emit(build_header(workbook, count)); !r) return r;

  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const Sheet& sheet = *workbook.sheets[s];
    std::expected<void, std::string> status;
    Cells batch{s, {}};
    batch.entries.reserve(kMaxBatch);
    sheet.cells.for_each([&](core::CellRef at, const Cell& cell) {
      if (!status || !at.in_grid()) return;
      batch.entries.push_back(CellEntry::of(at, cell));
      if (batch.entries.size() < kMaxBatch) return;
      status = emitter.emit(std::exchange(batch, Cells{s, {}}));
      batch.entries.reserve(kMaxBatch);
    });
    if (!status) return status;
    if (!batch.entries.empty())
      if (auto r = emitter.emit(std::move(batch)); !r) return r;

    Spill spill{s, {}};
    spill.entries.reserve(std::min(kMaxBatch, sheet.spill_values.size()));
    for (const auto& [at, value] : sheet.spill_values) {
      if (!at.in_grid()) continue;
      spill.entries.emplace_back(at, value);
      if (spill.entries.size() < kMaxBatch) continue;
      if (auto r = emitter.emit(std::exchange(spill, Spill{s, {}})); !r) return r;
    }
    if (!spill.entries.empty())
      if (auto r = emitter.emit(std::move(spill)); !r) return r;
  }
  return emitter.emit(Done{});
}

bool needs_source(const Workbook& workbook) {
  for (const auto& sheet : workbook.sheets)
    if (sheet->has_unmodeled_x14_cf) return true;
  return false;
}

}  // namespace

// --- Public entry points ----------------------------------------------------------------------

JsonResult<void> write_part(core::JsonWriter& w, const Part& part) {
  return std::visit(
      [&w](const auto& p) -> JsonResult<void> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Header>) {
          return write_header(w, p);
        } else if constexpr (std::is_same_v<P, Cells>) {
          write_cells(w, p);
        } else if constexpr (std::is_same_v<P, Spill>) {
          write_spill(w, p);
        } else {
          w.string("Done");
        }
        return {};
      },
      part);
}

JsonResult<Part> read_part(std::string_view text) {
  Part part = Done{};
  // A `Cells` record nests as deep as its formula trees; every other reader here keeps the
  // general limit through its own guard.
  auto r = read_record_text(
      text, [&part](JsonIn& in) { return read_part_value(in, part); }, core::kJsonNoDepthLimit);
  if (!r) return std::unexpected(std::move(r.error()));
  return part;
}

JsonResult<void> BoundedBuffer::write(std::string_view bytes) {
  if (bytes.size() > limit_ - bytes_.size()) return fail(kPartTooLarge);
  bytes_.append(bytes);
  return {};
}

namespace detail {

std::expected<SendReport, std::string> send_limited(const Workbook& workbook,
                                                    const ByteWriter& writer,
                                                    std::uint64_t part_limit,
                                                    std::uint64_t stream_limit) {
  const bool source_required = needs_source(workbook);
  if (source_required && !workbook.xlsx_source) return fail(kSourceRequired);
  Emitter emitter(writer, source_required, {part_limit, stream_limit});
  if (auto r = stream(workbook, emitter); !r) return std::unexpected(std::move(r.error()));
  return SendReport{emitter.dropped_source};
}

}  // namespace detail

std::expected<SendReport, std::string> send(const Workbook& workbook, const ByteWriter& writer) {
  return detail::send_limited(workbook, writer, kMaxPartBytes, kMaxStreamBytes);
}

std::expected<void, std::string> fingerprint_metadata(const Workbook& workbook,
                                                      core::Digester& digest) {
  if (workbook.xlsx_source) return fail(kNotMetadata);
  for (const auto& sheet : workbook.sheets)
    if (sheet->cells.len() != 0) return fail(kNotMetadata);
  Emitter emitter(digest, Limits{});
  return stream(workbook, emitter);
}

// --- Receiver ---------------------------------------------------------------------------------

std::expected<std::optional<Workbook>, std::string> Receiver::receive(std::string_view record) {
  bytes_ = add_saturating(bytes_, record.size());
  if (bytes_ > kMaxStreamBytes || record.size() > kMaxPartBytes || finished_)
    return fail(kOversized);
  auto part = read_part(record);
  if (!part) return std::unexpected(std::move(part.error()));
  std::expected<void, std::string> r;
  if (auto* h = std::get_if<Header>(&*part)) {
    r = install(std::move(*h));
  } else if (auto* c = std::get_if<Cells>(&*part)) {
    r = store(std::move(*c));
  } else if (auto* s = std::get_if<Spill>(&*part)) {
    r = spill(std::move(*s));
  } else {
    if (cells_ != expected_cells_) return fail(kIncomplete);
    finished_ = true;
    if (!workbook_) return fail(kNoHeader);
    std::optional<Workbook> done = std::move(workbook_);
    workbook_.reset();
    return done;
  }
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<Workbook>();
}

std::expected<void, std::string> Receiver::install(Header h) {
  if (workbook_) return fail(kBadHeader);
  Workbook& wb = h.workbook;
  if (h.sheets.size() != wb.sheets.size() || h.sheets.size() > kMaxSheets) return fail(kBadHeader);
  // The header's sheets come without cells; a store that held any, even ones the reader
  // dropped for lying outside the grid, means the stream was not written by `send`.
  if (h.off_grid_cells != 0) return fail(kInChunks);
  wb.xlsx_source = std::move(h.xlsx_source);
  wb.preserved = std::move(h.preserved);
  wb.source_dir = std::move(h.source_dir);
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    Sheet& sheet = wb.sheets[i].make_mut();
    if (sheet.cells.len() != 0) return fail(kInChunks);
    SheetExtra& extra = h.sheets[i];
    sheet.file_id = extra.file_id;
    sheet.preserved = std::move(extra.preserved);
    sheet.chart_sheet_attrs = std::move(extra.chart_sheet_attrs);
    sheet.spill_ranges.clear();
    for (const auto& [anchor, range] : extra.spill_ranges)
      sheet.spill_ranges.insert_or_assign(anchor, range);
    for (ModelParts& parts : extra.models) {
      auto it = std::find_if(sheet.models3d.begin(), sheet.models3d.end(),
                             [&parts](const Model3d& m) { return m.id == parts.id; });
      if (it == sheet.models3d.end()) return fail(kUnknownModel);
      it->kept_rels = std::move(parts.rels);
      it->kept_parts = std::move(parts.parts);
    }
  }
  auto& styles = wb.report_styles.styles;
  for (DxfEntry& d : h.dxfs) {
    if (d.style >= styles.size()) return fail(kUnknownDxf);
    ReportStyle& style = styles[d.style];
    const std::size_t elements = report_style_element_count(style);
    if (d.element >= elements) return fail(kUnknownDxf);
    if (style.original_dxfs.size() < elements) style.original_dxfs.resize(elements);
    style.original_dxfs[d.element] = std::move(d.original);
  }
  for (PivotDxfEntry& d : h.pivot_dxfs) {
    if (d.sheet >= wb.sheets.size()) return fail(kUnknownPivotDxf);
    Sheet& sheet = wb.sheets[d.sheet].make_mut();
    if (d.report >= sheet.pivots.size()) return fail(kUnknownPivotDxf);
    PivotTable& pivot = sheet.pivots[d.report];
    const std::size_t formats = pivot_format_count(pivot);
    if (d.format >= formats) return fail(kUnknownPivotDxf);
    if (pivot.format_dxfs.size() < formats) pivot.format_dxfs.resize(formats);
    pivot.format_dxfs[d.format] = std::move(d.original);
  }
  expected_cells_ = h.count;
  workbook_ = std::move(wb);
  return {};
}

std::expected<void, std::string> Receiver::store(Cells c) {
  if (c.entries.size() > kMaxBatch) return fail(kOversizedCells);
  if (!workbook_ || c.sheet >= workbook_->sheets.size()) return fail(kNoSheet);
  Sheet& sheet = workbook_->sheets[c.sheet].make_mut();
  for (CellEntry& e : c.entries) {
    if (!e.at.in_grid() || sheet.cells.get(e.at)) return fail(kBadCell);
    if (const auto& f = e.cell.formula())
      e.cell.set_formula(core::Shared<Formula>::make(f->with_tree(std::move(e.tree))));
    sheet.cells.set(e.at, std::move(e.cell));
    cells_ = add_saturating(cells_, 1);
  }
  if (cells_ > expected_cells_) return fail(kTooMany);
  return {};
}

std::expected<void, std::string> Receiver::spill(Spill s) {
  if (s.entries.size() > kMaxBatch) return fail(kOversizedSpill);
  if (!workbook_ || s.sheet >= workbook_->sheets.size()) return fail(kNoSheet);
  Sheet& sheet = workbook_->sheets[s.sheet].make_mut();
  for (auto& [at, value] : s.entries) {
    if (!at.in_grid()) return fail(kBadSpill);
    sheet.spill_values.insert_or_assign(at, std::move(value));
  }
  return {};
}

}  // namespace tabrix::model::transfer
