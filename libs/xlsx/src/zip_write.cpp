// The zip container of written packages, laid out by hand over zlib so that entries can be
// deflated before they are placed (on worker threads) and the bytes depend on nothing but
// the entries.

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "tabrix/xlsx/package.hpp"

namespace tabrix::xlsx {

namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFEULL;  // larger values need the ZIP64 fields
constexpr std::uint16_t kDosDate = 0x21;         // 1980-01-01
constexpr std::size_t kChunk = 1U << 30;         // zlib counts in 32 bits

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_bytes(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
}

bool ascii_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Result<Deflated> deflate_part(std::span<const std::string_view> pieces) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail(IoError::zip("cannot start deflate"));
  Deflated out;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t left = 0;
  for (const std::string_view p : pieces) left += p.size();
  out.size = left;
  // Blocks grow with what was written, so a large part never reserves room the size of its
  // text beside the text itself.
  std::size_t block = 16'384, piece = 0, in_at = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.blocks.empty() || zs.avail_out == 0) {
      if (!out.blocks.empty()) block = std::min<std::size_t>(block * 2, 8U << 20);
      out.blocks.emplace_back(block);
      zs.next_out = out.blocks.back().data();
      zs.avail_out = static_cast<uInt>(block);
    }
    while (zs.avail_in == 0 && piece < pieces.size()) {
      const std::string_view p = pieces[piece];
      if (in_at == p.size()) {
        ++piece;
        in_at = 0;
        continue;
      }
      const std::size_t n = std::min(kChunk, p.size() - in_at);
      const auto* at = reinterpret_cast<const Bytef*>(p.data() + in_at);
      crc = crc32(crc, at, static_cast<uInt>(n));
      zs.next_in = const_cast<Bytef*>(at);
      zs.avail_in = static_cast<uInt>(n);
      in_at += n;
      left -= n;
    }
    const uInt before = zs.avail_out;
    rc = deflate(&zs, left == 0 && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.compressed += before - zs.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&zs);
      return fail(IoError::zip("deflate failed"));
    }
  }
  const uInt unused = zs.avail_out;
  deflateEnd(&zs);
  out.crc = static_cast<std::uint32_t>(crc);
  // The last block keeps only what was written.
  out.blocks.back().resize(out.blocks.back().size() - unused);
  out.blocks.back().shrink_to_fit();
  return out;
}

Result<Deflated> deflate_part(std::span<const std::uint8_t> data) {
  const std::string_view piece(reinterpret_cast<const char*>(data.data()), data.size());
  return deflate_part(std::span<const std::string_view>(&piece, 1));
}

struct ZipOut::State {
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t csize = 0;
    std::uint64_t usize = 0;
    std::uint64_t offset = 0;
    std::uint16_t method = 8;  // 8 deflate, 0 stored
  };
  Bytes buf;
  std::vector<Entry> entries;
};

ZipOut::ZipOut() : state_(std::make_unique<State>()) {}
ZipOut::ZipOut(ZipOut&&) noexcept = default;
ZipOut& ZipOut::operator=(ZipOut&&) noexcept = default;
ZipOut::~ZipOut() = default;

void ZipOut::reserve(std::size_t bytes) {
  state_->buf.reserve(bytes);
}

Result<void> ZipOut::add(std::string_view name, std::span<const std::uint8_t> data) {
  auto d = deflate_part(data);
  if (!d) return fail(std::move(d.error()));
  return add_deflated(name, *d);
}

Result<void> ZipOut::add_deflated(std::string_view name, const Deflated& entry) {
  if (auto r = add_entry(name, entry.crc, entry.size, entry.compressed, 8); !r) return r;
  Bytes& b = state_->buf;
  for (const Bytes& block : entry.blocks) b.insert(b.end(), block.begin(), block.end());
  return {};
}

Result<void> ZipOut::add_stored(std::string_view name, std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t at = 0; at < data.size(); at += kChunk)
    crc = crc32(crc, data.data() + at, static_cast<uInt>(std::min(kChunk, data.size() - at)));
  if (auto r = add_entry(name, static_cast<std::uint32_t>(crc), data.size(), data.size(), 0); !r)
    return r;
  state_->buf.insert(state_->buf.end(), data.begin(), data.end());
  return {};
}

Result<void> ZipOut::add_entry(std::string_view name, std::uint32_t crc, std::uint64_t size,
                               std::uint64_t compressed, std::uint16_t method) {
  if (name.size() > 0xFFFF) return fail(IoError::zip("entry name too long"));
  State& s = *state_;
  State::Entry e{std::string(name), crc, compressed, size, s.buf.size(), method};
  const bool big = e.usize > kMax32 || e.csize > kMax32;
  Bytes& b = s.buf;
  put32(b, 0x04034b50);
  put16(b, big ? 45 : 20);
  put16(b, ascii_only(name) ? 0 : 0x0800);
  put16(b, e.method);
  put16(b, 0);
  put16(b, kDosDate);
  put32(b, e.crc);
  put32(b, big ? 0xFFFFFFFFU : static_cast<std::uint32_t>(e.csize));
  put32(b, big ? 0xFFFFFFFFU : static_cast<std::uint32_t>(e.usize));
  put16(b, static_cast<std::uint16_t>(name.size()));
  put16(b, big ? 20 : 0);
  put_bytes(b, name);
  if (big) {
    put16(b, 1);
    put16(b, 16);
    put64(b, e.usize);
    put64(b, e.csize);
  }
  s.entries.push_back(std::move(e));
  return {};
}

Result<Bytes> ZipOut::finish() && {
  State& s = *state_;
  Bytes& b = s.buf;
  const std::uint64_t cd_start = b.size();
  for (const State::Entry& e : s.entries) {
    const bool big_size = e.usize > kMax32 || e.csize > kMax32;
    const bool big_offset = e.offset > kMax32;
    const std::uint16_t extra = (big_size ? 16 : 0) + (big_offset ? 8 : 0);
    const std::uint16_t version = big_size || big_offset ? 45 : 20;
    put32(b, 0x02014b50);
    put16(b, version);
    put16(b, version);
    put16(b, ascii_only(e.name) ? 0 : 0x0800);
    put16(b, e.method);
    put16(b, 0);
    put16(b, kDosDate);
    put32(b, e.crc);
    put32(b, big_size ? 0xFFFFFFFFU : static_cast<std::uint32_t>(e.csize));
    put32(b, big_size ? 0xFFFFFFFFU : static_cast<std::uint32_t>(e.usize));
    put16(b, static_cast<std::uint16_t>(e.name.size()));
    put16(b, extra ? extra + 4 : 0);
    put16(b, 0);  // comment
    put16(b, 0);  // disk
    put16(b, 0);  // internal attributes
    put32(b, 0);  // external attributes: no permissions
    put32(b, big_offset ? 0xFFFFFFFFU : static_cast<std::uint32_t>(e.offset));
    put_bytes(b, e.name);
    if (extra) {
      put16(b, 1);
      put16(b, extra);
      if (big_size) {
        put64(b, e.usize);
        put64(b, e.csize);
      }
      if (big_offset) put64(b, e.offset);
    }
  }
  const std::uint64_t cd_end = b.size();
  const std::uint64_t count = s.entries.size();
  const std::uint64_t cd_size = cd_end - cd_start;
  const bool zip64 = count >= 0xFFFF || cd_start > kMax32 || cd_size > kMax32;
  if (zip64) {
    put32(b, 0x06064b50);
    put64(b, 44);
    put16(b, 45);
    put16(b, 45);
    put32(b, 0);
    put32(b, 0);
    put64(b, count);
    put64(b, count);
    put64(b, cd_size);
    put64(b, cd_start);
    put32(b, 0x07064b50);
    put32(b, 0);
    put64(b, cd_end);
    put32(b, 1);
  }
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  put16(b, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put16(b, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put32(b, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(cd_size));
  put32(b, zip64 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(cd_start));
  put16(b, 0);
  return std::move(b);
}

}  // namespace tabrix::xlsx
