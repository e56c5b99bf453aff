// Writing the native package. Nothing of the document changes: pictures are taken out of
// a copy whose sheets are copied only where they hold pictures.
#include <fmt/format.h>

#include <chrono>
#include <map>
#include <unordered_map>

#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/transfer.hpp"
#include "tabrix/xlsx/package.hpp"

namespace tabrix::engine::io::qarnc {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string now_rfc3339() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  const auto secs = floor<seconds>(now);
  return rfc3339_utc(secs.count(),
                     static_cast<std::uint32_t>(duration_cast<nanoseconds>(now - secs).count()));
}

}  // namespace

std::expected<Bytes, EngineError> write_snapshot(const model::Workbook& wb, const Conversation& c) {
  if (auto v = Conversation::validate(c); !v) return std::unexpected(v.error());
  model::Workbook copy = wb;
  copy.source_dir.reset();
  copy.source_path.reset();

  std::map<std::string, model::SharedBytes> assets;
  std::uint64_t distinct = 0;
  std::vector<ImageRef> refs;
  // Pictures sharing one buffer are hashed once.
  std::unordered_map<const Bytes*, std::string> digests;
  const model::SharedBytes empty = model::SharedBytes::make();
  for (std::size_t s = 0; s < copy.sheets.size(); ++s) {
    if (copy.sheets[s]->images.empty()) continue;
    model::Sheet* sheet = copy.sheet_mut(s);
    for (std::size_t k = 0; k < sheet->images.size(); ++k) {
      model::Image& img = sheet->images[k];
      if (refs.size() == kMaxImages) return std::unexpected(invalid("Too many images"));
      const model::SharedBytes data = img.data ? img.data : empty;
      auto [d, fresh] = digests.try_emplace(data.get());
      if (fresh) d->second = hash(*data);
      std::string name = fmt::format("assets/{}.{}", d->second, asset_extension(img.mime));
      if (!assets.contains(name)) {
        distinct = distinct > UINT64_MAX - data->size() ? UINT64_MAX : distinct + data->size();
        if (distinct > kMaxFile) return std::unexpected(invalid("Images exceed the file limit"));
        assets.emplace(name, data);
      }
      refs.push_back(ImageRef{s, k, img.id, img.mime, image_size(*data),
                              Part{std::move(name), data->size(), d->second}});
      img.data = empty;
    }
  }

  Bounded stream(kMaxFile - distinct);
  auto sent = model::transfer::send(
      copy, [&stream](std::string_view b) -> std::expected<void, std::string> {
        return stream.write(b);
      });
  if (!sent) return std::unexpected(invalid(sent.error()));
  auto conversation = conversation_text(c);
  if (!conversation) return std::unexpected(invalid(conversation.error()));

  Manifest m;
  m.saved_at = now_rfc3339();
  m.document = Part{"document.ndjson", stream.bytes().size(), hash(bytes_of(stream.bytes()))};
  m.conversations = Part{"conversations.json", conversation->size(), hash(bytes_of(*conversation))};
  m.images = std::move(refs);
  std::string manifest;
  core::JsonWriter w(manifest);
  json_write(w, m);
  if (auto r = w.finish(); !r) return std::unexpected(invalid(r.error()));

  std::uint64_t total = manifest.size() + stream.bytes().size() + conversation->size();
  total = total > UINT64_MAX - distinct ? UINT64_MAX : total + distinct;
  if (total > kMaxFile) return std::unexpected(invalid("Expanded file exceeds 64 MiB"));

  xlsx::ZipOut zip;
  for (auto r : {zip.add("manifest.json", manifest), zip.add("document.ndjson", stream.bytes()),
                 zip.add("conversations.json", *conversation)})
    if (!r) return std::unexpected(invalid(r.error().detail));
  for (const auto& [name, data] : assets)
    if (auto r = zip.add_stored(name, *data); !r) return std::unexpected(invalid(r.error().detail));
  auto archive = std::move(zip).finish();
  if (!archive) return std::unexpected(invalid(archive.error().detail));
  if (archive->size() > kMaxFile) return std::unexpected(invalid("File exceeds 64 MiB"));
  return std::move(*archive);
}

std::expected<Bytes, EngineError> write(const model::Workbook& wb, const Conversation& c) {
  auto first = write_snapshot(wb, c);
  if (first || !wb.xlsx_source) return first;
  for (const auto& sheet : wb.sheets)
    if (sheet->has_unmodeled_x14_cf) return first;
  // The captured source package may be what failed (it travels in the stream's header); the
  // workbook itself does not need it.
  model::Workbook copy = wb;
  copy.xlsx_source = {};
  return write_snapshot(copy, c);
}

}  // namespace tabrix::engine::io::qarnc
