#include <optional>

#include "tabrix/core/crypto.hpp"
#include "tabrix/model/cell_store.hpp"

namespace tabrix::model {

core::CellMap<core::RangeRef> dynamic_spill_anchors(const CellStore& store,
                                                    const core::CellMap<core::RangeRef>& spills) {
  core::CellMap<core::RangeRef> kept;
  for (const auto& [anchor, range] : spills) {
    if (range.start == range.end) continue;
    const Cell* cell = store.get(anchor);
    if (cell && cell->has_formula() && !cell->formula()->array)
      kept.emplace_hint(kept.end(), anchor, range);
  }
  return kept;
}

std::vector<CellAt> lookup_cells(const CellStore& store, const std::set<core::CellRef>& at) {
  std::vector<CellAt> out;
  out.reserve(at.size());
  for (const core::CellRef& p : at) out.push_back(CellAt{p.row, p.col, store.get(p)});
  return out;
}

namespace source_package {

namespace {

// The text goes into the digest as the writer produces it; only whole 64-byte blocks are
// handed on, the rest waits for the next piece, so no text is kept beyond one block.
class HashSink {
 public:
  explicit HashSink(core::Digester& digester) : digester_(digester) {}

  core::JsonResult<void> take(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t n = text.size();
    if (held_ > 0) {
      const std::size_t fill = std::min(n, block_.size() - held_);
      std::copy_n(p, fill, block_.begin() + static_cast<std::ptrdiff_t>(held_));
      held_ += fill;
      p += fill;
      n -= fill;
      if (held_ < block_.size()) return {};
      if (!update({block_.data(), block_.size()})) return failed();
      held_ = 0;
    }
    const std::size_t whole = n - n % block_.size();
    if (whole > 0 && !update({p, whole})) return failed();
    std::copy_n(p + whole, n - whole, block_.begin());
    held_ = n - whole;
    return {};
  }

  bool flush() { return held_ == 0 || update({block_.data(), held_}); }

 private:
  bool update(std::span<const std::uint8_t> bytes) { return digester_.update(bytes); }
  static core::JsonResult<void> failed() {
    return std::unexpected(std::string("the cell digest could not be computed"));
  }

  core::Digester& digester_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t held_ = 0;
};

core::Digester* thread_digester() {
  // One context per thread, made on first use: a save digests every cell it captured.
  thread_local std::optional<core::Digester> digester = [] {
    auto d = core::Digester::make(core::DigestKind::Sha256);
    return d ? std::optional<core::Digester>(std::move(*d)) : std::nullopt;
  }();
  return digester ? &*digester : nullptr;
}

std::optional<CellDigest> digest_of(const Cell& cell) {
  core::Digester* digester = thread_digester();
  if (!digester || !digester->begin()) return std::nullopt;
  HashSink sink(*digester);
  core::JsonWriter w([&sink](std::string_view text) { return sink.take(text); });
  json_write(w, cell);
  if (!w.finish() || !sink.flush()) return std::nullopt;
  CellDigest out;
  if (!digester->finish(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<CellDigest> hash(const Cell* cell) {
  return digest_of(cell ? *cell : Cell());
}

std::optional<CellDigest> properties(const Cell* cell) {
  if (!cell) return digest_of(Cell());
  Cell without_value = *cell;  // shares formula, rich text and error detail
  without_value.value = core::Value();
  return digest_of(without_value);
}

}  // namespace source_package

}  // namespace tabrix::model
