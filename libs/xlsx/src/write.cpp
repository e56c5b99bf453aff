#include "tabrix/xlsx/write.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "fmt/format.h"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/fmla.hpp"
#include "tabrix/xlsx/sheet_write.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::write {

namespace {

constexpr std::string_view kOfficeRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::size_t kArenaBlock = 1U << 20;

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool is_media(std::string_view name) {
  return name.starts_with("xl/media/");
}

}  // namespace

// --- Rels -------------------------------------------------------------------------------------

std::string Rels::push(std::string type, std::string_view target, bool external) {
  std::string id = "rId" + std::to_string(entries_.size() + 1);
  entries_.push_back(Entry{id, std::move(type), std::string(target), external});
  return id;
}

std::string Rels::add(std::string_view short_type, std::string_view target) {
  std::string type;
  if (short_type == "vbaProject")
    type = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
  else if (short_type == "core-properties")
    type = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
  else
    type = std::string(kOfficeRel) + std::string(short_type);
  return push(std::move(type), target, false);
}

std::string Rels::add_uri(std::string_view type_uri, std::string_view target) {
  return push(std::string(type_uri), target, false);
}

std::string Rels::add_external(std::string_view short_type, std::string_view target) {
  return push(std::string(kOfficeRel) + std::string(short_type), target, true);
}

std::string Rels::add_raw(std::string_view type, std::string_view target, bool external) {
  return push(xml::esc_attr(type), target, external);
}

std::string Rels::xml() const {
  std::string out(kDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Entry& e : entries_) {
    out += "<Relationship Id=\"" + e.id + "\" Type=\"" + e.type + "\" Target=\"" +
           xml::esc_attr(e.target) + "\"";
    if (e.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

// --- Sst --------------------------------------------------------------------------------------

std::uint64_t Sst::hash(std::string_view s) noexcept {
  // Eight bytes at a time, each word mixed in by a multiply and a fold: texts in a sheet
  // are short and differ early.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (s.size() * 0xC2B2AE3D27D4EB4FULL);
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  h = (h ^ tail) * 0x94D049BB133111EBULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

Sst::Sst() = default;
Sst::Sst(Sst&&) noexcept = default;
Sst& Sst::operator=(Sst&&) noexcept = default;
Sst::~Sst() = default;

std::string_view Sst::keep(std::string_view text) {
  if (text.empty()) return std::string_view("", 0);
  if (text.size() > block_left_) {
    const std::size_t size = std::max(kArenaBlock, text.size());
    blocks_.push_back(std::make_unique<char[]>(size));
    block_at_ = blocks_.back().get();
    block_left_ = size;
  }
  char* at = block_at_;
  std::memcpy(at, text.data(), text.size());
  block_at_ += text.size();
  block_left_ -= text.size();
  return {at, text.size()};
}

void Sst::grow() {
  const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
  slots_.assign(size, 0);
  const std::uint64_t mask = size - 1;
  for (std::size_t k = 0; k < hashes_.size(); ++k) {
    std::uint64_t at = hashes_[k] & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = (hashes_[k] & 0xFFFFFFFF00000000ULL) | (k + 1);
  }
}

std::uint32_t Sst::index(std::string_view text) {
  ++references_;
  if (strings_.size() * 2 >= slots_.size()) grow();
  const std::uint64_t h = hash(text);
  const std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
  const std::uint64_t mask = slots_.size() - 1;
  for (std::uint64_t at = h & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) {
      const auto index = static_cast<std::uint32_t>(strings_.size());
      strings_.push_back(keep(text));
      hashes_.push_back(h);
      slots_[at] = tag | (std::uint64_t{index} + 1);
      return index;
    }
    if ((slot & 0xFFFFFFFF00000000ULL) == tag) {
      const auto k = static_cast<std::uint32_t>(slot & 0xFFFFFFFFULL) - 1;
      if (strings_[k] == text) return k;
    }
  }
}

// --- Out --------------------------------------------------------------------------------------

struct Out::Slot {
  std::string name;
  std::vector<std::string> raw;  // until deflated; media keep theirs to the end
  Deflated deflated;
  std::optional<IoError> error;

  void deflate() {
    std::vector<std::string_view> pieces(raw.begin(), raw.end());
    auto d = deflate_part(pieces);
    if (d)
      deflated = std::move(*d);
    else
      error = std::move(d.error());
    std::vector<std::string>().swap(raw);
  }
};

// Worker threads that deflate parts while the next part is being written. Each slot is
// touched by one worker only, and the owner reads it after `wait`.
class DeflatePool {
 public:
  explicit DeflatePool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
      workers_.emplace_back([this](std::stop_token) { run(); });
  }
  ~DeflatePool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    more_.notify_all();
  }

  void submit(Out::Slot* slot) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(slot);
      ++pending_;
    }
    more_.notify_one();
  }

  // The waiting thread deflates queued parts itself rather than sit idle.
  void wait() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
      Out::Slot* slot = queue_.front();
      queue_.pop_front();
      lock.unlock();
      slot->deflate();
      lock.lock();
      if (--pending_ == 0) idle_.notify_all();
    }
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void run() {
    for (;;) {
      Out::Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        slot = queue_.front();
        queue_.pop_front();
      }
      slot->deflate();
      {
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) idle_.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable more_, idle_;
  std::deque<Out::Slot*> queue_;
  std::size_t pending_ = 0;
  bool stop_ = false;
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

Out::Out(unsigned threads) {
  if (threads > 1) pool_ = std::make_unique<DeflatePool>(threads);
}
Out::Out(Out&&) noexcept = default;
Out& Out::operator=(Out&&) noexcept = default;
Out::~Out() {
  if (pool_) pool_->wait();
}

void Out::part(std::string name, std::optional<std::string_view> content_type, std::string bytes) {
  std::vector<std::string> pieces;
  pieces.push_back(std::move(bytes));
  part(std::move(name), content_type, std::move(pieces));
}

void Out::part(std::string name, std::optional<std::string_view> content_type,
               std::vector<std::string> pieces) {
  if (content_type) overrides_.emplace_back("/" + name, std::string(*content_type));
  auto slot = std::make_unique<Slot>();
  slot->name = std::move(name);
  slot->raw = std::move(pieces);
  if (!is_media(slot->name)) {
    if (pool_)
      pool_->submit(slot.get());
    else
      slot->deflate();
  }
  slots_.push_back(std::move(slot));
}

void Out::default_type(std::string_view extension, std::string_view content_type) {
  defaults_.try_emplace(std::string(extension), std::string(content_type));
}

std::string Out::image_part(std::string_view extension, std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kPrefix = "xl/media/image";
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const auto& slot : slots_) {
    const std::string_view n = slot->name;
    if (n.size() < kPrefix.size() || !n.starts_with(kPrefix)) continue;
    const std::string_view rest = n.substr(kPrefix.size());
    if (rest.size() < extension.size() + 1 || !rest.ends_with(extension) ||
        rest[rest.size() - extension.size() - 1] != '.')
      continue;
    if (slot->raw.size() == 1 && slot->raw[0] == data)
      return std::string(n.substr(std::string_view("xl/media/").size()));
  }
  ++images;
  std::string file = fmt::format("image{}.{}", images, extension);
  part("xl/media/" + file, std::nullopt, std::string(data));
  return file;
}

std::string Out::content_types_xml() const {
  std::string out(kDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [ext, type] : defaults_)
    out += "<Default Extension=\"" + xml::esc_attr(ext) + "\" ContentType=\"" +
           xml::esc_attr(type) + "\"/>";
  for (const auto& [name, type] : overrides_)
    out += "<Override PartName=\"" + xml::esc_attr(name) + "\" ContentType=\"" +
           xml::esc_attr(type) + "\"/>";
  out += "</Types>";
  return out;
}

std::vector<std::string> Out::part_names() const {
  std::vector<std::string> names;
  names.reserve(slots_.size());
  for (const auto& s : slots_) names.push_back(s->name);
  return names;
}

Result<Bytes> Out::finish() {
  // Media were held back for the picture comparison; they deflate with the rest now.
  for (auto& slot : slots_)
    if (is_media(slot->name)) {
      if (pool_)
        pool_->submit(slot.get());
      else
        slot->deflate();
    }
  if (pool_) pool_->wait();
  auto rank = [](std::string_view n) {
    if (n == "_rels/.rels") return 0;
    if (n == "xl/_rels/workbook.xml.rels") return 1;
    if (n == "xl/workbook.xml") return 2;
    if (n.starts_with("docProps/")) return 4;
    return 3;
  };
  std::stable_sort(slots_.begin(), slots_.end(),
                   [&](const auto& a, const auto& b) { return rank(a->name) < rank(b->name); });
  const std::string types_text = content_types_xml();
  auto types = deflate_part(as_bytes(types_text));
  if (!types) return fail(std::move(types.error()));
  std::size_t total = types->compressed + 22 + 20 + 56;
  for (const auto& slot : slots_)
    total += slot->deflated.compressed + 2 * slot->name.size() + 30 + 46 + 60;
  ZipOut zip;
  zip.reserve(total);
  if (auto r = zip.add_deflated("[Content_Types].xml", *types); !r) return fail(r.error());
  for (auto& slot : slots_) {
    if (slot->error) return fail(*slot->error);
    if (auto r = zip.add_deflated(slot->name, slot->deflated); !r) return fail(r.error());
    slot->deflated = Deflated{};
  }
  slots_.clear();
  return std::move(zip).finish();
}

// --- Ranges -----------------------------------------------------------------------------------

std::string abs_range(const core::RangeRef& r) {
  const bool all_rows = r.start.row == 0 && r.end.row == core::kLastRow;
  const bool all_cols = r.start.col == 0 && r.end.col == core::kLastCol;
  std::string out = "$";
  if (all_rows && !all_cols) {
    core::append_col_letters(out, r.start.col);
    out += ":$";
    core::append_col_letters(out, r.end.col);
    return out;
  }
  if (all_cols && !all_rows) {
    out += std::to_string(std::uint64_t{r.start.row} + 1) + ":$" +
           std::to_string(std::uint64_t{r.end.row} + 1);
    return out;
  }
  auto corner = [&](core::CellRef c) {
    core::append_col_letters(out, c.col);
    out += '$';
    out += std::to_string(std::uint64_t{c.row} + 1);
  };
  corner(r.start);
  if (r.start != r.end) {
    out += ":$";
    corner(r.end);
  }
  return out;
}

// --- The package ------------------------------------------------------------------------------

namespace {

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string cut_chars(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == limit) return std::string(s.substr(0, i));
      ++n;
    }
  }
  return std::string(s);
}

std::optional<IoError> check_names(const model::Workbook& wb) {
  std::vector<std::string> seen;
  for (const auto& sheet : wb.sheets) {
    const std::string& name = sheet->name;
    const char* reason = nullptr;
    std::string lower = name;
    for (char& c : lower) c = core::ascii_lower(c);
    if (name.empty())
      reason = "is blank";
    else if (char_count(name) > 31)
      reason = "is longer than 31 characters";
    else if (name.find_first_of("*/:?[\\]") != std::string::npos)
      reason = "contains one of : \\ / ? * [ ]";
    else if (std::find(seen.begin(), seen.end(), lower) != seen.end())
      reason = "is used by another sheet";
    if (reason)
      return IoError::invalid(fmt::format(
          "sheet name \"{}\" {}; rename the sheet before saving as XLSX", name, reason));
    seen.push_back(std::move(lower));
  }
  return std::nullopt;
}

// Sheet ids: a sheet keeps the id it was read with unless an earlier sheet of this save
// took it; others get ids above every stored one, so no later sheet loses its own.
class SheetIds {
 public:
  explicit SheetIds(const model::Workbook& wb) {
    for (const auto& s : wb.sheets) next_ = std::max(next_, s->file_id);
    ++next_;
  }
  std::uint32_t take(std::uint32_t stored) {
    if (stored != 0 && std::find(taken_.begin(), taken_.end(), stored) == taken_.end()) {
      taken_.push_back(stored);
      return stored;
    }
    while (std::find(taken_.begin(), taken_.end(), next_) != taken_.end()) ++next_;
    taken_.push_back(next_);
    return next_++;
  }

 private:
  std::uint32_t next_ = 0;
  std::vector<std::uint32_t> taken_;
};

std::string defined_names_text(const model::Workbook& wb, const Out& out) {
  std::string text;
  std::vector<std::pair<std::string, std::optional<std::size_t>>> seen;
  auto write_name = [&](const model::DefinedName& n) {
    if (n.name.empty()) return;
    if (n.scope && *n.scope >= wb.sheets.size()) return;
    std::string lower = n.name;
    for (char& c : lower) c = core::ascii_lower(c);
    for (const auto& [l, s] : seen)
      if (l == lower && s == n.scope) return;
    seen.emplace_back(std::move(lower), n.scope);
    text += "<definedName name=\"" + xml::esc_attr(n.name) + "\"";
    if (n.scope) text += " localSheetId=\"" + std::to_string(*n.scope) + "\"";
    if (n.hidden) text += " hidden=\"1\"";
    if (!n.comment.empty()) text += " comment=\"" + xml::esc_attr(n.comment) + "\"";
    text += ">";
    xml::push_esc(text, fmla::text_to_file(n.formula));
    text += "</definedName>";
  };
  for (const auto& n : wb.names) write_name(n);
  for (const auto& n : out.extra_names) write_name(n);
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const model::Sheet& sheet = *wb.sheets[i];
    const std::string quoted = core::quote_sheet(sheet.name);
    const model::PrintSettings& p = sheet.print;
    if (p.print_area) {
      text += "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"" + std::to_string(i) + "\">";
      xml::push_esc(text, quoted + "!" + abs_range(*p.print_area));
      text += "</definedName>";
    }
    std::vector<std::string> titles;
    if (p.title_cols) {
      const auto [a, b] = std::minmax(p.title_cols->first, p.title_cols->second);
      titles.push_back(quoted + "!" + abs_range({{0, a}, {core::kLastRow, b}}));
    }
    if (p.title_rows) {
      const auto [a, b] = std::minmax(p.title_rows->first, p.title_rows->second);
      titles.push_back(quoted + "!" + abs_range({{a, 0}, {b, core::kLastCol}}));
    }
    if (!titles.empty()) {
      std::string joined;
      for (const auto& t : titles) joined += (joined.empty() ? "" : ",") + t;
      text +=
          "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" + std::to_string(i) + "\">";
      xml::push_esc(text, joined);
      text += "</definedName>";
    }
  }
  return text;
}

std::string calc_pr(const model::Workbook& wb, const Out& out) {
  const model::CalcSettings& c = wb.calc;
  std::string s = "<calcPr calcId=\"191029\"";
  if (c.mode == model::CalcMode::AutomaticExceptTables) s += " calcMode=\"autoNoTable\"";
  if (c.mode == model::CalcMode::Manual) s += " calcMode=\"manual\"";
  if (c.iterative) {
    s += " iterate=\"1\" iterateCount=\"" + std::to_string(c.max_iterations) +
         "\" iterateDelta=\"" + xml::num(c.max_change) + "\"";
  } else {
    if (c.max_iterations != 100) s += " iterateCount=\"" + std::to_string(c.max_iterations) + "\"";
    if (c.max_change != 0.001) s += " iterateDelta=\"" + xml::num(c.max_change) + "\"";
  }
  if (c.precision_as_displayed) s += " fullPrecision=\"0\"";
  if (out.full_calc) s += " fullCalcOnLoad=\"1\"";
  s += "/>";
  return s;
}

std::string utf16_units_hex(std::uint64_t i) {
  return fmt::format("{{00000000-0000-4000-8002-{:012X}}}", i % (1ULL << 48));
}

std::uint64_t utf16_length(std::string_view s) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

std::string shared_strings_xml(const model::Workbook& wb, const Sst& sst) {
  std::unordered_map<std::string_view, const model::PhoneticString*> readings;
  for (const auto& p : wb.phonetics) readings.try_emplace(p.text, &p);
  std::string out(kDeclaration);
  out += "<sst xmlns=\"" + std::string(kMainNs) + "\" count=\"" + std::to_string(sst.references()) +
         "\" uniqueCount=\"" + std::to_string(sst.unique()) + "\">";
  for (const std::string_view s : sst.strings()) {
    out += "<si>";
    out += xml::t_el(s);
    if (!readings.empty()) {
      if (const auto it = readings.find(s); it != readings.end()) {
        const model::PhoneticString& ph = *it->second;
        const std::uint64_t len = std::min<std::uint64_t>(utf16_length(s), 0xFFFFFFFFULL);
        for (const auto& run : ph.runs) {
          const std::uint64_t a = std::min<std::uint64_t>(run.start, len);
          const std::uint64_t b = std::min<std::uint64_t>(run.end, len);
          if (a < b && !run.text.empty())
            out += "<rPh sb=\"" + std::to_string(a) + "\" eb=\"" + std::to_string(b) + "\">" +
                   xml::t_el(run.text) + "</rPh>";
        }
        if (ph.props) {
          out += "<phoneticPr fontId=\"" + std::to_string(ph.props->font_id) + "\"";
          const auto& k = ph.props->kind;
          if (k && (*k == "halfwidthKatakana" || *k == "fullwidthKatakana" || *k == "Hiragana" ||
                    *k == "noConversion"))
            out += " type=\"" + *k + "\"";
          const auto& a = ph.props->alignment;
          if (a && (*a == "noControl" || *a == "left" || *a == "center" || *a == "distributed"))
            out += " alignment=\"" + *a + "\"";
          out += "/>";
        }
      }
    }
    out += "</si>";
  }
  out += "</sst>";
  return out;
}

constexpr std::string_view kDynamicMetadata =
    "<metadata xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
    "<metadataTypes count=\"1\"><metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" "
    "copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" "
    "clearFormats=\"1\" clearComments=\"1\" assign=\"1\" coerce=\"1\" cellMeta=\"1\"/>"
    "</metadataTypes><futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext "
    "uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\"><xda:dynamicArrayProperties fDynamic=\"1\" "
    "fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata><cellMetadata count=\"1\"><bk><rc "
    "t=\"1\" v=\"0\"/></bk></cellMetadata></metadata>";

std::string core_props_xml(const model::DocProps& p) {
  std::string out(kDeclaration);
  out +=
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"dc:title", &p.title},
      {"dc:subject", &p.subject},
      {"dc:creator", &p.author},
      {"cp:keywords", &p.keywords},
      {"dc:description", &p.description},
      {"cp:lastPrinted", &p.last_printed},
      {"cp:lastModifiedBy", &p.last_modified_by},
      {"cp:category", &p.category},
      {"cp:contentStatus", &p.content_status},
      {"dc:identifier", &p.identifier},
      {"dc:language", &p.language},
      {"cp:revision", &p.revision},
      {"cp:version", &p.version},
  };
  for (const auto& [el, value] : fields) {
    if (value->empty()) continue;
    out += "<" + std::string(el) + ">" + xml::esc(*value) + "</" + std::string(el) + ">";
  }
  for (const auto& [el, value] :
       {std::pair<std::string_view, const std::string*>{"dcterms:created", &p.created},
        {"dcterms:modified", &p.modified}}) {
    if (value->empty()) continue;
    out += "<" + std::string(el) + " xsi:type=\"dcterms:W3CDTF\">" + xml::esc(*value) + "</" +
           std::string(el) + ">";
  }
  out += "</cp:coreProperties>";
  return out;
}

bool has_checkbox_style(const model::Workbook& wb) {
  for (std::uint32_t id = 0; id < wb.styles.size(); ++id)
    if (wb.styles.get(id).num_fmt.text() == "checkbox") return true;
  return false;
}

constexpr std::string_view kFeatureBags =
    "<FeaturePropertyBags "
    "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag\" "
    "count=\"4\"><bag type=\"Checkbox\"/><bag type=\"XFControls\"><bagId "
    "k=\"CellControl\">0</bagId></bag><bag type=\"XFComplement\"><bagId "
    "k=\"XFControls\">1</bagId></bag><bag type=\"XFComplements\" "
    "extRef=\"XFComplementsMapperExtRef\"><a "
    "k=\"MappedFeaturePropertyBags\"><bagId>2</bagId></a></bag></FeaturePropertyBags>";

}  // namespace

Result<Bytes> write_xlsx_named(const model::Workbook& wb, XlsxKind kind,
                               std::optional<std::string_view> file_name) {
  return write_xlsx_named(wb, kind, file_name, WriteOptions{});
}

Result<Bytes> write_xlsx_named(const model::Workbook& wb, XlsxKind kind,
                               std::optional<std::string_view> file_name, WriteOptions options) {
  if (wb.sheets.empty()) return fail(IoError::invalid("a workbook needs at least one sheet"));
  for (const auto& sheet : wb.sheets)
    if (!sheet->valid_chart_sheet())
      return fail(IoError::invalid("a chart sheet must contain one chart and no worksheet data"));
  if (auto bad = check_names(wb)) return fail(std::move(*bad));

  // A minimal-change save would patch the source package here; none is kept yet, so the
  // package is always written afresh.
  Out out(options.threads);
  if (file_name && !file_name->empty() && file_name->find_first_of("[]") == std::string_view::npos)
    out.source_name = std::string(*file_name);
  out.default_type("rels", "application/vnd.openxmlformats-package.relationships+xml");
  out.default_type("xml", "application/xml");

  std::optional<std::size_t> first_visible;
  for (std::size_t i = 0; i < wb.sheets.size() && !first_visible; ++i)
    if (wb.sheets[i]->visibility == model::Visibility::Visible) first_visible = i;
  std::size_t active = 0;
  if (wb.active_sheet < wb.sheets.size() &&
      wb.sheets[wb.active_sheet]->visibility == model::Visibility::Visible)
    active = wb.active_sheet;
  else if (first_visible)
    active = *first_visible;
  const bool none_visible = !first_visible;

  Rels rels;
  SheetIds ids(wb);
  std::string sheets_text;
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const model::Sheet& sheet = *wb.sheets[i];
    auto written = sheet_write::write_sheet(wb, i, i == active, out);
    if (!written) return fail(std::move(written.error()));
    const std::string_view folder = sheet.chart_sheet ? "chartsheets" : "worksheets";
    const std::string file = fmt::format("sheet{}.xml", i + 1);
    out.part(fmt::format("xl/{}/{}", folder, file),
             sheet.chart_sheet
                 ? "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"
                 : "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
             std::move(written->text));
    if (!written->rels.empty())
      out.part(fmt::format("xl/{}/_rels/{}.rels", folder, file), std::nullopt, written->rels.xml());
    const std::string id = rels.add(sheet.chart_sheet ? "chartsheet" : "worksheet",
                                    fmt::format("{}/{}", folder, file));
    sheets_text += "<sheet name=\"" + xml::esc_attr(cut_chars(sheet.name, 31)) + "\" sheetId=\"" +
                   std::to_string(ids.take(sheet.file_id)) + "\"";
    const bool quiet = i == active && none_visible;
    if (!quiet && sheet.visibility == model::Visibility::Hidden) sheets_text += " state=\"hidden\"";
    if (!quiet && sheet.visibility == model::Visibility::VeryHidden)
      sheets_text += " state=\"veryHidden\"";
    sheets_text += " r:id=\"" + id + "\"/>";
  }

  const std::string names = defined_names_text(wb, out);
  std::string book(kDeclaration);
  book += "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) +
          "\"><fileVersion appName=\"QARN DORU\"/><workbookPr";
  if (wb.show_objects == model::ShowObjects::Placeholders) book += " showObjects=\"placeholders\"";
  if (wb.show_objects == model::ShowObjects::None) book += " showObjects=\"none\"";
  if (wb.date_system == core::DateSystem::D1904) book += " date1904=\"1\"";
  if (wb.vba_code_name) book += " codeName=\"" + xml::esc_attr(*wb.vba_code_name) + "\"";
  book += "/>";
  if (wb.protected_structure) {
    book += "<workbookProtection";
    if (wb.structure_password)
      book += sheet_write::parts::password_attrs(*wb.structure_password, "workbook");
    book += " lockStructure=\"1\"/>";
  }
  book += "<bookViews><workbookView activeTab=\"" + std::to_string(active) +
          "\"/></bookViews><sheets>" + sheets_text + "</sheets>";
  if (!names.empty()) book += "<definedNames>" + names + "</definedNames>";
  book += calc_pr(wb, out);
  book += "</workbook>";

  out.part("xl/styles.xml",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
           styles_part(wb, out));
  rels.add("styles", "styles.xml");
  if (has_checkbox_style(wb)) {
    out.part("xl/featurePropertyBag/featurePropertyBag.xml",
             "application/vnd.ms-excel.featurepropertybag+xml",
             std::string(kDeclaration) + std::string(kFeatureBags));
    rels.add_uri("http://schemas.microsoft.com/office/2022/11/relationships/FeaturePropertyBag",
                 "featurePropertyBag/featurePropertyBag.xml");
  }
  out.part("xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml",
           theme_part(wb));
  rels.add("theme", "theme/theme1.xml");
  out.part("xl/sharedStrings.xml",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
           shared_strings_xml(wb, out.sst));
  rels.add("sharedStrings", "sharedStrings.xml");

  if (!out.values.empty()) {
    if (auto r = richdata::write(out, rels); !r) return fail(std::move(r.error()));
  } else if (out.dynamic_array) {
    out.part("xl/metadata.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml",
             std::string(kDeclaration) + std::string(kDynamicMetadata));
    rels.add("sheetMetadata", "metadata.xml");
  }
  if (!out.people.empty()) {
    std::string persons(kDeclaration);
    persons +=
        "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/"
        "threadedcomments\" xmlns:x=\"" +
        std::string(kMainNs) + "\">";
    for (std::size_t i = 0; i < out.people.size(); ++i) {
      const std::string name = xml::esc_attr(out.people[i]);
      persons += "<person displayName=\"" + name + "\" id=\"" + utf16_units_hex(i) +
                 "\" userId=\"" + name + "\" providerId=\"None\"/>";
    }
    persons += "</personList>";
    out.part("xl/persons/person.xml", "application/vnd.ms-excel.person+xml", std::move(persons));
    rels.add_uri("http://schemas.microsoft.com/office/2017/10/relationships/person",
                 "persons/person.xml");
  }

  static constexpr std::string_view kBookTypes[] = {
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
      "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
      "application/vnd.ms-excel.template.macroEnabled.main+xml",
  };
  out.part("xl/workbook.xml", kBookTypes[static_cast<std::size_t>(kind)], std::move(book));
  const bool macros = kind == XlsxKind::Xlsm || kind == XlsxKind::Xltm;
  if (macros && wb.vba_project) {
    rels.add("vbaProject", "vbaProject.bin");
    const auto& bytes = *wb.vba_project;
    out.part("xl/vbaProject.bin", "application/vnd.ms-office.vbaProject",
             std::string(bytes.begin(), bytes.end()));
  }
  out.part("xl/_rels/workbook.xml.rels", std::nullopt, rels.xml());

  out.part("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml",
           core_props_xml(wb.props));
  std::string app(kDeclaration);
  app +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>QARN DORU</Application>";
  if (!wb.props.company.empty()) app += "<Company>" + xml::esc(wb.props.company) + "</Company>";
  app += "</Properties>";
  out.part("docProps/app.xml",
           "application/vnd.openxmlformats-officedocument.extended-properties+xml", std::move(app));
  Rels package;
  package.add("officeDocument", "xl/workbook.xml");
  package.add("core-properties", "docProps/core.xml");
  package.add("extended-properties", "docProps/app.xml");
  out.part("_rels/.rels", std::nullopt, package.xml());
  return out.finish();
}

}  // namespace tabrix::xlsx::write
