// Reading the native package: bounds first, then names, then digests, then the workbook,
// then the pictures one to one.
#include <fmt/format.h>
#include <zip.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "io_crypto.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/transfer.hpp"
#include "tabrix/xlsx/error.hpp"

namespace tabrix::engine::io::qarnc {
namespace {

using Kept = std::map<std::string, model::SharedBytes, std::less<>>;

struct ZipCloser {
  void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

std::string zip_text(zip_error_t* e) {
  return zip_error_strerror(e);
}

template <class T>
std::unexpected<EngineError> refuse(T reason) {
  return std::unexpected(invalid(reason));
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The cap of an entry by its name; none for a name the format does not have.
std::optional<std::uint64_t> cap_of(std::string_view name) {
  if (name == "manifest.json") return kMaxManifest;
  if (name == "document.ndjson") return kMaxStream;
  if (name == "conversations.json") return kMaxConversationBytes;
  if (is_asset_name(name)) return kMaxAsset;
  return std::nullopt;
}

std::expected<Kept, EngineError> read_entries(std::span<const std::uint8_t> bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    std::string text = zip_text(&err);
    zip_error_fini(&err);
    return refuse(text);
  }
  std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(src, ZIP_RDONLY, &err));
  if (!za) {
    zip_source_free(src);
    std::string text = zip_text(&err);
    zip_error_fini(&err);
    return refuse(text);
  }
  zip_error_fini(&err);
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  if (n < static_cast<zip_int64_t>(kMinEntries) || n > static_cast<zip_int64_t>(kMaxEntries))
    return refuse("Invalid package entry count");
  Kept kept;
  std::uint64_t declared = 0;
  std::uint64_t expanded = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return refuse(zip_text(zip_get_error(za.get())));
    const std::string name = st.name;
    const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    declared = sat_add(declared, size);
    if (declared > kMaxFile || name.empty() || name.back() == '/' || name.back() == '\\' ||
        kept.contains(name))
      return refuse("Duplicate or oversized package entry");
    const auto cap = cap_of(name);
    if (!cap) return refuse("Unexpected package path");
    if (size > *cap) return refuse("Package part is too large");
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(za.get(), index, 0));
    if (!f) return refuse(zip_text(zip_get_error(za.get())));
    // Never more than the cap plus one byte, nor past what the whole file may expand to:
    // the declared size came from the file and proves nothing.
    const std::uint64_t limit = std::min(*cap, kMaxFile - std::min(kMaxFile, expanded)) + 1;
    io::Bytes out(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, limit)));
    std::uint64_t got = 0;
    for (;;) {
      if (got == out.size()) {
        if (out.size() >= limit) break;
        out.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(limit, out.size() * 2 + 65536)));
      }
      const zip_int64_t r = zip_fread(f.get(), out.data() + got, out.size() - got);
      if (r < 0) return refuse(zip_text(zip_file_get_error(f.get())));
      if (r == 0) break;
      got += static_cast<std::uint64_t>(r);
    }
    expanded = sat_add(expanded, got);
    if (got > *cap || expanded > kMaxFile) return refuse("Package part is too large");
    out.resize(static_cast<std::size_t>(got));
    kept.emplace(name, model::SharedBytes::make(std::move(out)));
  }
  return kept;
}

std::string_view text_of(const model::SharedBytes& b) {
  return std::string_view(reinterpret_cast<const char*>(b->data()), b->size());
}

}  // namespace

std::expected<Document, EngineError> read_password_input(
    std::string_view name, std::span<const std::uint8_t> bytes,
    const std::optional<std::string>& password) {
  using S = xlsx::SniffedFormat;
  const S content = xlsx::sniff(bytes);
  // Every compound file may be the encrypted wrapper of a package.
  if (content != S::EncryptedPackage && content != S::CompoundFile) return read_inner(bytes);
  if (password) {
    auto plain = crypto::decrypt(bytes, *password);
    if (!plain) return std::unexpected(EngineError::message(decrypt_message(name, plain.error())));
    return read_inner(*plain);
  }
  if (auto c = crypto::check_encryption(bytes); !c)
    return std::unexpected(EngineError::message(decrypt_message(name, c.error())));
  return std::unexpected(EngineError::message(
      fmt::format("'{}' is password-protected. Enter its password to open it.", name)));
}

std::expected<Document, EngineError> read_inner(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxFile) return refuse("File exceeds 64 MiB");
  auto kept = read_entries(bytes);
  if (!kept) return std::unexpected(std::move(kept.error()));

  const auto manifest_entry = kept->find("manifest.json");
  if (manifest_entry == kept->end()) return refuse("Missing manifest");
  auto manifest = core::from_json_text<Manifest>(text_of(manifest_entry->second));
  if (!manifest) return refuse(manifest.error());
  const Manifest& m = *manifest;
  if (m.format != "QARN_DORU" || m.version != 1 || m.mode != "normal" ||
      m.document.path != "document.ndjson" || m.conversations.path != "conversations.json")
    return refuse("Unsupported document format or version");
  if (m.images.size() > kMaxImages) return refuse("Too many images");
  const auto stream_entry = kept->find("document.ndjson");
  if (stream_entry == kept->end()) return refuse("Missing document");
  const auto conv_entry = kept->find("conversations.json");
  if (conv_entry == kept->end()) return refuse("Missing conversation");
  if (auto v = m.document.verify(*stream_entry->second); !v) return std::unexpected(v.error());
  if (auto v = m.conversations.verify(*conv_entry->second); !v) return std::unexpected(v.error());

  auto conversation = read_conversation_text(text_of(conv_entry->second));
  if (!conversation) return refuse(conversation.error());
  if (auto v = Conversation::validate(*conversation); !v) return std::unexpected(v.error());

  const std::string_view stream = text_of(stream_entry->second);
  model::transfer::Receiver receiver;
  std::optional<model::Workbook> workbook;
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t lf = stream.find('\n', at);
    if (lf == std::string_view::npos) lf = stream.size();
    const std::string_view line = stream.substr(at, lf - at);
    at = lf + 1;
    if (line.empty()) continue;
    auto r = receiver.receive(line);
    if (!r) return refuse(r.error());
    if (*r) workbook = std::move(**r);
  }
  if (!workbook) return refuse("Incomplete workbook");
  model::Workbook& wb = *workbook;
  if (wb.sheets.empty() || wb.active_sheet >= wb.sheets.size())
    return refuse("Invalid active sheet");
  wb.styles.rebuild_index();

  // Pictures: each manifest record names one picture of the stream and one asset.
  std::set<std::string_view> referenced = {"manifest.json", "document.ndjson",
                                           "conversations.json"};
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  struct Measured {
    std::string digest;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  };
  std::unordered_map<std::string_view, Measured> cache;
  for (const ImageRef& ref : m.images) {
    if (!ref.part.path.starts_with("assets/") || !seen.emplace(ref.sheet, ref.index).second)
      return refuse("Invalid image reference");
    const auto entry = kept->find(ref.part.path);
    if (entry == kept->end()) return refuse("Missing image asset");
    auto [it, fresh] = cache.try_emplace(entry->first);
    if (fresh) it->second = Measured{hash(*entry->second), image_size(*entry->second)};
    if (ref.part.size != entry->second->size() || ref.part.sha256 != it->second.digest)
      return refuse("Part size or digest mismatch");
    if (ref.pixel_size != it->second.size) return refuse("Image dimensions mismatch");
    if (ref.sheet >= wb.sheets.size() || ref.index >= wb.sheets[ref.sheet]->images.size())
      return refuse("Missing image object");
    const model::Image& pic = wb.sheets[ref.sheet]->images[ref.index];
    if (pic.id != ref.id || pic.mime != ref.mime || (pic.data && !pic.data->empty()))
      return refuse("Image object mismatch");
    wb.sheet_mut(ref.sheet)->images[ref.index].data = entry->second;
    referenced.insert(entry->first);
  }
  std::size_t pictures = 0;
  for (const auto& sheet : wb.sheets) pictures += sheet->images.size();
  if (referenced.size() != kept->size() || pictures != m.images.size())
    return refuse("Unreferenced or missing image");

  auto presence = native_field_presence(stream);
  if (!presence) return std::unexpected(std::move(presence.error()));
  // The kept pivot and drawing graphs these migrations bring up to date are not modelled
  // yet, so there is nothing to migrate.
  return Document{std::move(wb), std::move(*conversation)};
}

}  // namespace tabrix::engine::io::qarnc
