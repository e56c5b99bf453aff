#include "tabrix/xlsx/read.hpp"

#include <charconv>
#include <unordered_map>

#include "byte_scan.hpp"
#include "fmt/format.h"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/array_formula.hpp"
#include "tabrix/xlsx/feature_bags.hpp"
#include "tabrix/xlsx/sheet_read.hpp"
#include "tabrix/xlsx/sheet_settings.hpp"
#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/theme.hpp"

namespace tabrix::xlsx {

namespace {

constexpr std::uint64_t kPartLimit = 512ULL << 20;

using xml::trim_ascii;

using sheet_read::read_password;

// Reads plain shared-string items, "si" holding nothing but "t" children with plain text,
// without building elements; everything else is left to the element path.
class ItemScanner {
 public:
  // The length of the item at the start of `b`, with its text (runs joined, references
  // resolved, "_xHHHH_" escapes not yet decoded) in `text`; 0 when the item is not plain;
  // `kRawMore` when the bytes end first.
  std::size_t scan(std::string_view b, std::uint64_t room, std::string& text) {
    in_.reset(b);
    text.clear();
    if (item(room, text)) return in_.taken();
    return in_.short_input() ? xml::kRawMore : 0;
  }

 private:
  bool item(std::uint64_t room, std::string& text) {
    const auto ignore = [](std::string_view, std::string_view) {};
    bool empty = false;
    // Attribute values are not read, so prefixed names ("xml:space") do no harm.
    if (!in_.start("<si") || !in_.attrs(ignore, empty, ":.") || empty) return false;
    std::uint64_t elements = 1;
    for (;;) {
      in_.skip_ws();
      if (!in_.need(3) || in_.at(0) != '<') return false;
      if (in_.at(1) == '/') return in_.literal("</si>") && elements <= room;
      if (!in_.start("<t")) return false;
      ++elements;
      bool t_empty = false;
      if (!in_.attrs(ignore, t_empty, ":.")) return false;
      if (t_empty) continue;
      std::string_view t;
      if (!in_.text(t, &refs_) || !in_.literal("</t>")) return false;
      text.append(t);
    }
  }

  scan::Cursor in_;
  std::string refs_;
};

class WorkbookReader {
 public:
  WorkbookReader(Ctx& ctx, bool keep_array_values)
      : ctx_(ctx), keep_array_values_(keep_array_values) {}

  Result<model::Workbook> run() {
    auto pkg_rels = ctx_.package.rels("");
    if (!pkg_rels) return fail(std::move(pkg_rels.error()));
    package_rels_ = std::move(*pkg_rels);
    if (auto r = workbook_part(); !r) return fail(std::move(r.error()));
    auto wb_rels = ctx_.package.rels(wb_path_);
    if (!wb_rels) return fail(std::move(wb_rels.error()));
    rels_ = std::move(*wb_rels);

    auto rich = richdata::read(ctx_, rels_);
    if (rich) {
      ctx_.rich_values = std::move(*rich);
    } else {
      if (is_cancellation(rich.error())) return fail(std::move(rich.error()));
      ctx_.report.warn(
          fmt::format("cell-picture data could not be read ({}); scalar fallbacks were retained",
                      rich.error().display()));
    }

    wb_.sheets.clear();
    if (auto r = theme(); !r) return fail(std::move(r.error()));
    if (auto r = styles(); !r) return fail(std::move(r.error()));
    if (auto r = shared_strings(); !r) return fail(std::move(r.error()));
    if (auto r = persons(); !r) return fail(std::move(r.error()));
    settings();
    if (auto r = sheets(); !r) return fail(std::move(r.error()));
    defined_names();
    if (auto r = finish(); !r) return fail(std::move(r.error()));
    return std::move(wb_);
  }

 private:
  Result<void> workbook_part() {
    const Rel* doc = find_rel(package_rels_, "officeDocument");
    wb_path_ = doc ? doc->target : "xl/workbook.xml";
    auto root = ctx_.package.read_xml(wb_path_);
    if (!root) return fail(std::move(root.error()));
    if (!*root) {
      const bool fallback = ctx_.package.has("xl/workbook.xml") && wb_path_ != "xl/workbook.xml";
      if (!fallback)
        return fail(IoError::invalid(ctx_.package.has("content.xml")
                                         ? "this is an OpenDocument file, not XLSX"
                                         : "no workbook part"));
      wb_path_ = "xl/workbook.xml";
      root = ctx_.package.read_xml(wb_path_);
      if (!root) return fail(std::move(root.error()));
      if (!*root) return fail(IoError::invalid("no workbook part"));
    }
    root_ = std::move(**root);
    if (root_.name != "workbook")
      return fail(IoError::invalid(
          fmt::format("unexpected root element <{}> in workbook part", root_.name)));
    return {};
  }

  // A part that gives no theme leaves the default one; only limits and cancellation end the
  // read.
  Result<void> theme() {
    const Rel* rel = find_rel(rels_, "theme");
    if (!rel) return {};
    auto raw = ctx_.package.read_limited(rel->target, kPartLimit);
    if (!raw) {
      if (raw.error().kind == IoError::Kind::TooLarge || is_cancellation(raw.error()))
        return fail(std::move(raw.error()));
      ctx_.report.warn(fmt::format("skipped {}: {}", rel->target, raw.error().display()));
    } else if (!*raw) {
      ctx_.report.warn(fmt::format("missing part {}", rel->target));
    } else {
      const auto& bytes = **raw;
      auto read = xlsx::theme::read_theme_xml(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      if (read)
        wb_.theme = std::move(*read);
      else
        ctx_.report.warn(fmt::format("skipped {}: invalid or unsupported theme XML", rel->target));
    }
    return {};
  }

  // Cell format 0 is style 0 and the later formats are interned in order, which maps each
  // xf index to a style id; equal formats share one id.
  Result<void> styles() {
    if (const Rel* bag = find_rel(rels_, "FeaturePropertyBag")) {
      auto root = ctx_.optional_xml(bag->target);
      if (!root) return fail(std::move(root.error()));
      if (*root) complements_ = feature_bags::checkbox_complements(**root);
    }
    const Rel* rel = find_rel(rels_, "styles");
    if (!rel) {
      ctx_.report.warn("no styles part");
      return {};
    }
    auto root = ctx_.optional_xml(rel->target);
    if (!root) return fail(std::move(root.error()));
    if (!*root) return {};
    xlsx::styles::StylesRead read =
        xlsx::styles::read_styles(**root, complements_, wb_.theme.minor_font);
    if (!read.cell_formats.empty()) {
      ctx_.style_table = model::StyleTable::with_default(std::move(read.cell_formats[0]));
      ctx_.xf_style_ids.assign(1, 0);
      for (std::size_t i = 1; i < read.cell_formats.size(); ++i)
        ctx_.xf_style_ids.push_back(ctx_.style_table.intern(std::move(read.cell_formats[i])));
    }
    ctx_.dxfs = std::move(read.dxfs);
    ctx_.palette = std::move(read.palette);
    ctx_.num_fmts = std::move(read.num_fmts);
    wb_.cell_styles = std::move(read.named_styles);
    wb_.report_styles = std::move(read.report_styles);
    return {};
  }

  Result<void> shared_strings() {
    const Rel* rel = find_rel(rels_, "sharedStrings");
    if (!rel) return {};
    std::uint64_t over_long = 0, dropped_runs = 0;
    std::vector<model::PhoneticString> readings;
    const std::string_view names[] = {"si"};
    ItemScanner scanner;
    std::string plain;
    const xml::RawHook raw = [&](std::string_view b, std::uint64_t room) -> Result<std::size_t> {
      const std::size_t n = scanner.scan(b, room, plain);
      if (n == 0 || n == xml::kRawMore) return n;
      core::Value text = plain.find("_x") == std::string::npos
                             ? core::Value::text(std::string_view(plain))
                             : core::Value::text(xml::decode_xstring(plain));
      if (xml::exceeds_cell_text(text.as_text())) ++over_long;
      ctx_.shared_strings.push_back(rich_text::Item{std::move(text), {}});
      return n;
    };
    auto root = ctx_.package.stream_xml(
        rel->target, names,
        [&](xml::El&& si) -> Result<void> {
          auto item = rich_text::read_item(si, ctx_.palette);
          if (!item) return fail(std::move(item.error()));
          const std::string_view text = item->text.as_text();
          if (xml::exceeds_cell_text(text)) ++over_long;
          std::uint64_t rph = 0;
          for (const xml::El& c : si.children)
            if (c.name == "rPh") ++rph;
          if (rph > 0 || si.child("phoneticPr")) {
            xml::Phonetics ph = xml::phonetic_data(si, text);
            if (rph > ph.runs.size()) dropped_runs += rph - ph.runs.size();
            if (!ph.runs.empty() || ph.props)
              readings.push_back(model::PhoneticString{std::string(text), std::move(ph.runs),
                                                       std::move(ph.props)});
          }
          ctx_.shared_strings.push_back(std::move(*item));
          return {};
        },
        ctx_.scan_plain ? &raw : nullptr);
    if (!root) {
      const IoError& e = root.error();
      if (e.kind == IoError::Kind::Zip || e.kind == IoError::Kind::TooLarge) return fail(e);
      ctx_.report.warn(fmt::format("shared strings are damaged ({}); kept {} strings", e.display(),
                                   ctx_.shared_strings.size()));
    } else if (!*root) {
      ctx_.report.warn(fmt::format("missing part {}", rel->target));
    }
    if (dropped_runs > 0)
      ctx_.report.warn(fmt::format(
          "shared strings: {} phonetic runs were dropped (bad sb/eb or no reading)", dropped_runs));
    if (over_long > 0)
      ctx_.report.warn(fmt::format(
          "{} shared strings exceed the 32,767 UTF-16 unit cell limit. Their text was retained.",
          over_long));
    ctx_.keep_phonetics(std::move(readings));
    return {};
  }

  Result<void> persons() {
    const Rel* rel = find_rel(rels_, "person");
    if (!rel) return {};
    auto root = ctx_.package.read_xml(rel->target);
    if (!root)
      return is_cancellation(root.error()) ? fail(std::move(root.error())) : Result<void>();
    if (!*root) return {};
    for (const xml::El& p : (*root)->children) {
      if (p.name != "person") continue;
      const auto id = p.attr("id");
      const auto name = p.attr("displayName");
      if (id && name) ctx_.persons[std::string(*id)] = std::string(*name);
    }
    return {};
  }

  void settings() {
    if (const xml::El* pr = root_.child("workbookPr")) {
      if (const auto code = pr->attr("codeName")) wb_.vba_code_name = std::string(*code);
      ctx_.date1904 = pr->attr_bool("date1904") == true;
      const auto show = pr->attr("showObjects");
      wb_.show_objects = show == "placeholders" ? model::ShowObjects::Placeholders
                         : show == "none"       ? model::ShowObjects::None
                                                : model::ShowObjects::All;
    }
    wb_.date_system = ctx_.date1904 ? core::DateSystem::D1904 : core::DateSystem::D1900;
    if (const xml::El* calc = root_.child("calcPr")) {
      const auto mode = calc->attr("calcMode");
      wb_.calc.mode = mode == "autoNoTable" ? model::CalcMode::AutomaticExceptTables
                      : mode == "manual"    ? model::CalcMode::Manual
                                            : model::CalcMode::Automatic;
      wb_.calc.iterative = calc->attr_bool("iterate") == true;
      if (const auto n = calc->attr_u32("iterateCount"))
        wb_.calc.max_iterations = *n == 0 ? 1 : std::min<std::uint32_t>(*n, 32'767);
      if (const auto d = calc->attr_f64("iterateDelta")) wb_.calc.max_change = std::abs(*d);
      wb_.calc.precision_as_displayed = calc->attr_bool("fullPrecision") == false;
    }
    if (const xml::El* prot = root_.child("workbookProtection")) {
      wb_.protected_structure = prot->attr_bool("lockStructure") == true;
      if (wb_.protected_structure) wb_.structure_password = read_password(*prot, "workbook");
    }
    if (const xml::El* view = root_.path({"bookViews", "workbookView"}))
      active_tab_ = view->attr_u32("activeTab").value_or(0);
  }

  Result<void> sheets() {
    const xml::El* list = root_.child("sheets");
    std::size_t position = 0;
    if (list) {
      for (const xml::El& entry : list->children) {
        if (entry.name != "sheet") continue;
        auto r = sheet(entry, position++);
        if (!r) return fail(std::move(r.error()));
      }
    }
    if (wb_.sheets.empty()) {
      ctx_.report.warn("the workbook has no worksheets; added an empty sheet");
      wb_.sheets.push_back(core::Shared<model::Sheet>::make("Sheet1"));
    }
    wb_.active_sheet =
        active_tab_ < sheet_map_.size() && sheet_map_[active_tab_] ? *sheet_map_[active_tab_] : 0;
    return {};
  }

  Result<void> sheet(const xml::El& entry, std::size_t position) {
    const std::string wanted(entry.attr("name").value_or(""));
    const auto id = entry.attr("id");
    const Rel* rel = nullptr;
    if (id)
      for (const Rel& r : rels_)
        if (r.id == *id) {
          rel = &r;
          break;
        }
    if (!rel) {
      ctx_.report.warn(fmt::format("sheet \"{}\" has no part; skipped", wanted));
      sheet_map_.push_back(std::nullopt);
      return {};
    }
    if (rel->rel_type != "worksheet" && rel->rel_type != "chartsheet") {
      ctx_.report.warn(fmt::format("sheet \"{}\" is a {} and was skipped", wanted, rel->rel_type));
      sheet_map_.push_back(std::nullopt);
      return {};
    }
    const std::string name = unique_name(wb_, wanted, position);
    auto read = sheet_read::read_sheet(ctx_, rel->target, name, keep_array_values_);
    model::Sheet sheet;
    if (read) {
      sheet = std::move(*read);
    } else {
      if (read.error().kind == IoError::Kind::TooLarge || is_cancellation(read.error()))
        return fail(std::move(read.error()));
      ctx_.report.warn(
          fmt::format("sheet \"{}\" could not be read: {}", name, read.error().display()));
      sheet = model::Sheet(name);
    }
    if (rel->rel_type == "chartsheet") {
      sheet.chart_sheet = true;
      if (!sheet.valid_chart_sheet()) {
        ctx_.report.warn(
            fmt::format("chart sheet \"{}\" has additional content outside the editable chart "
                        "canvas; kept for saving",
                        name));
        sheet_map_.push_back(std::nullopt);
        return {};
      }
      sheet.show_gridlines = false;
      sheet.show_headings = false;
    }
    sheet.file_id = entry.attr_u32("sheetId").value_or(0);
    const auto state = entry.attr("state");
    sheet.visibility = state == "veryHidden" ? model::Visibility::VeryHidden
                       : state == "hidden"   ? model::Visibility::Hidden
                                             : model::Visibility::Visible;
    sheet_map_.push_back(wb_.sheets.size());
    wb_.sheets.push_back(core::Shared<model::Sheet>::make(std::move(sheet)));
    formula_cells_.push_back(read ? std::move(ctx_.formula_cells) : std::vector<core::CellRef>());
    return {};
  }

  void defined_names() {
    const xml::El* list = root_.child("definedNames");
    if (!list) return;
    for (const xml::El& e : list->children) {
      if (e.name != "definedName") continue;
      const auto name = e.attr("name");
      if (!name) continue;
      std::optional<std::size_t> scope;
      if (const auto local = e.attr_u32("localSheetId")) {
        if (*local >= sheet_map_.size() || !sheet_map_[*local]) continue;
        scope = *sheet_map_[*local];
      }
      const std::string_view text = trim_ascii(e.text);
      std::string lower(*name);
      for (char& c : lower) c = core::ascii_lower(c);
      if (lower == "_xlnm._filterdatabase") continue;
      model::DefinedName dn;
      dn.name = std::string(*name);
      dn.scope = scope;
      dn.comment = std::string(e.attr("comment").value_or(""));
      if (lower.starts_with("_xlchart.")) {
        std::string_view ref = trim_ascii(text);
        while (!ref.empty() && ref[0] == '=') ref = trim_ascii(ref.substr(1));
        dn.formula = fmla::from_file(ref);
        dn.hidden = e.attr_bool("hidden").value_or(false);
        chart_names_.push_back(std::move(dn));
        continue;
      }
      if (lower == "_xlnm.print_area" || lower == "_xlnm.print_titles") {
        if (!scope || *scope >= wb_.sheets.size()) continue;
        model::Sheet& sheet = model::make_exclusive(wb_.sheets[*scope]);
        if (lower == "_xlnm.print_area") {
          sheet.print.print_area = parse_print_area(text);
        } else {
          const PrintTitles t = parse_print_titles(text);
          sheet.print.title_rows = t.rows;
          sheet.print.title_cols = t.cols;
        }
        continue;
      }
      dn.formula = fmla::from_file(text);
      dn.hidden = e.attr_bool("hidden") == true;
      wb_.names.push_back(std::move(dn));
    }
  }

  Result<void> finish() {
    if (const Rel* core_rel = find_rel(package_rels_, "core-properties")) {
      auto root = ctx_.package.read_xml(core_rel->target);
      if (!root && is_cancellation(root.error())) return fail(std::move(root.error()));
      if (root && *root) {
        const xml::El& r = **root;
        auto field = [&](std::string_view n) {
          const xml::El* c = r.child(n);
          return c ? c->text : std::string();
        };
        model::DocProps& p = wb_.props;
        p.title = field("title");
        p.subject = field("subject");
        p.author = field("creator");
        p.keywords = field("keywords");
        p.description = field("description");
        p.created = field("created");
        p.modified = field("modified");
        p.last_printed = field("lastPrinted");
        p.last_modified_by = field("lastModifiedBy");
        p.category = field("category");
        p.content_status = field("contentStatus");
        p.identifier = field("identifier");
        p.language = field("language");
        p.revision = field("revision");
        p.version = field("version");
      }
    }
    if (const Rel* ext = find_rel(package_rels_, "extended-properties")) {
      auto root = ctx_.package.read_xml(ext->target);
      if (!root && is_cancellation(root.error())) return fail(std::move(root.error()));
      if (root && *root) {
        const xml::El* c = (*root)->child("Company");
        wb_.props.company = c ? c->text : std::string();
      }
    }
    if (const Rel* vba = find_rel(rels_, "vbaProject")) {
      auto raw = ctx_.package.read_limited(vba->target, kPartLimit);
      if (!raw) {
        if (raw.error().kind == IoError::Kind::TooLarge || is_cancellation(raw.error()))
          return fail(std::move(raw.error()));
        ctx_.report.warn(fmt::format("macros (VBA project) could not be read and were dropped: {}",
                                     raw.error().display()));
      } else if (!*raw) {
        ctx_.report.warn("macros (VBA project) reference a missing part and were dropped");
      } else {
        wb_.vba_project = model::SharedBytes::make(std::move(**raw));
        ctx_.report.warn("macros (VBA project) were kept but not executed");
      }
    }
    // Implicit intersection stays only where the formula could yield an array. The sheet
    // reader listed the cells that carry the mark, so no other cell is visited.
    for (std::size_t s = 0; s < wb_.sheets.size() && s < formula_cells_.size(); ++s) {
      std::vector<core::CellRef> clear;
      const model::Sheet& read = *wb_.sheets[s];
      for (const core::CellRef at : formula_cells_[s]) {
        const model::Cell* cell = read.cells.get(at);
        if (!cell) continue;
        const auto& f = cell->formula();
        if (f && f->implicit_intersection &&
            !array_formula::needs_array(wb_, s, at.row, at.col, *f))
          clear.push_back(at);
      }
      if (clear.empty()) continue;
      model::Sheet& sheet = model::make_exclusive(wb_.sheets[s]);
      for (const core::CellRef at : clear) {
        model::Cell* cell = sheet.cells.get_mut(at.row, at.col);
        // Taken out of the cell first, the record is usually held once and changes in place.
        core::Shared<model::Formula> f = cell->formula();
        if (!f->implicit_intersection) continue;  // listed twice
        cell->set_formula(core::Shared<model::Formula>());
        f.make_mut().implicit_intersection = false;
        cell->set_formula(std::move(f));
      }
    }
    wb_.apply_name_call_case();
    wb_.styles = std::move(ctx_.style_table);
    wb_.phonetics = std::move(ctx_.phonetics);
    for (const std::string& part : ctx_.package.cut_parts())
      ctx_.report.warn(fmt::format(
          "{} ends before its elements are closed; content after the cut is missing", part));
    // Keeping the package for a minimal-change save belongs to the preservation layer, which
    // this library does not hold yet: nothing is captured.
    return {};
  }

  Ctx& ctx_;
  bool keep_array_values_;
  model::Workbook wb_;
  std::vector<Rel> package_rels_;
  std::vector<Rel> rels_;
  std::string wb_path_;
  xml::El root_;
  std::vector<bool> complements_;
  std::uint32_t active_tab_ = 0;
  std::vector<std::optional<std::size_t>> sheet_map_;
  // Per sheet in the workbook, the cells whose formulas carry the implicit-intersection mark.
  std::vector<std::vector<core::CellRef>> formula_cells_;
  std::vector<model::DefinedName> chart_names_;
};

std::optional<std::uint32_t> read_row_number(std::string_view t) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> read_col_letters(std::string_view t) {
  if (t.empty() || t.size() > 3) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : t) {
    if (!core::is_ascii_alpha(c)) return std::nullopt;
    v = v * 26 + static_cast<std::uint32_t>(core::ascii_upper(c) - 'A' + 1);
  }
  return v;
}

}  // namespace

bool is_cancellation(const IoError& e) {
  return e.kind == IoError::Kind::Zip && core::cancelled();
}

const Rel* find_rel(const std::vector<Rel>& rels, std::string_view kind) {
  for (const Rel& r : rels)
    if (r.rel_type == kind) return &r;
  return nullptr;
}

Result<std::optional<xml::El>> Ctx::optional_xml(std::string_view path) {
  auto root = package.read_xml(path);
  if (root) {
    if (!*root) report.warn(fmt::format("missing part {}", path));
    return root;
  }
  if (root.error().kind == IoError::Kind::TooLarge || is_cancellation(root.error())) return root;
  report.warn(fmt::format("skipped {}: {}", path, root.error().display()));
  return std::optional<xml::El>();
}

void Ctx::keep_phonetics(std::vector<model::PhoneticString> readings) {
  std::vector<model::PhoneticString> kept;
  std::unordered_map<std::string, std::size_t> at;
  std::uint64_t conflicts = 0;
  for (model::PhoneticString& r : readings) {
    const auto it = at.find(r.text);
    if (it == at.end()) {
      at.emplace(r.text, kept.size());
      kept.push_back(std::move(r));
    } else if (!(kept[it->second] == r)) {
      ++conflicts;
    }
  }
  if (conflicts > 0)
    report.warn(
        fmt::format("shared strings: {} phonetic readings were dropped because another <si> with "
                    "the same text already had one",
                    conflicts));
  phonetics = std::move(kept);
}

Result<ReadResult> read_xlsx(std::span<const std::uint8_t> bytes,
                             fmla::KnownFunction known_function, bool keep_array_values) {
  return read_xlsx(bytes, ReadOptions{std::move(known_function), keep_array_values, true});
}

Result<ReadResult> read_xlsx(std::span<const std::uint8_t> bytes, ReadOptions options) {
  auto pkg = Package::open(bytes);
  if (!pkg) return fail(std::move(pkg.error()));
  pkg->set_inflate_ahead(options.inflate_ahead);
  Ctx ctx(std::move(*pkg));
  ctx.known_function = std::move(options.known_function);
  ctx.scan_plain = options.scan_plain;
  WorkbookReader reader(ctx, options.keep_array_values);
  auto wb = reader.run();
  if (!wb) return fail(std::move(wb.error()));
  return ReadResult{std::move(*wb), std::move(ctx.report)};
}

std::string unique_name(const model::Workbook& wb, std::string_view wanted, std::size_t position) {
  std::string base;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < wanted.size() && chars < 31;) {
    const core::Utf8Char u = core::utf8_decode_lenient(wanted, i);
    const std::size_t len = u.length ? u.length : 1;
    const char32_t c = u.code;
    if (!(c == '*' || c == '/' || c == ':' || c == '?' || c == '[' || c == '\\' || c == ']')) {
      base.append(wanted.substr(i, len));
      ++chars;
    }
    i += len;
  }
  std::string candidate = trim_ascii(base).empty() ? fmt::format("Sheet{}", position + 1) : base;
  auto taken = [&](std::string_view n) {
    for (const auto& s : wb.sheets)
      if (core::ascii_iequals(s->name, n)) return true;
    return false;
  };
  if (!taken(candidate)) return candidate;
  std::string head;
  chars = 0;
  for (std::size_t i = 0; i < candidate.size() && chars < 25;) {
    const core::Utf8Char u = core::utf8_decode_lenient(candidate, i);
    const std::size_t len = u.length ? u.length : 1;
    head.append(candidate, i, len);
    ++chars;
    i += len;
  }
  for (std::uint64_t n = 2;; ++n) {
    std::string next = fmt::format("{} ({})", head, n);
    if (!taken(next)) return next;
  }
}

std::optional<core::RangeRef> parse_print_area(std::string_view text) {
  std::string_view piece = trim_ascii(text.substr(0, text.find(',')));
  if (const auto bang = piece.rfind('!'); bang != std::string_view::npos)
    piece = piece.substr(bang + 1);
  std::string plain;
  for (char c : piece)
    if (c != '$') plain += c;
  return core::RangeRef::parse(plain);
}

PrintTitles parse_print_titles(std::string_view text) {
  PrintTitles out;
  std::size_t i = 0;
  while (i <= text.size()) {
    const auto comma = text.find(',', i);
    std::string_view piece = trim_ascii(
        text.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    i = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (const auto bang = piece.rfind('!'); bang != std::string_view::npos)
      piece = piece.substr(bang + 1);
    std::string plain;
    for (char c : piece)
      if (c != '$') plain += c;
    const auto colon = plain.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view a = std::string_view(plain).substr(0, colon);
    const std::string_view b = std::string_view(plain).substr(colon + 1);
    const auto r1 = read_row_number(a), r2 = read_row_number(b);
    if (r1 && r2) {
      if (*r1 >= 1 && *r1 <= *r2 && *r2 <= 1'048'576) out.rows = std::pair(*r1 - 1, *r2 - 1);
      continue;
    }
    const auto c1 = read_col_letters(a), c2 = read_col_letters(b);
    if (c1 && c2 && *c1 >= 1 && *c1 <= *c2 && *c2 <= 16'384) out.cols = std::pair(*c1 - 1, *c2 - 1);
  }
  return out;
}

}  // namespace tabrix::xlsx
