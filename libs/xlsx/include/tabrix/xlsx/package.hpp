#pragma once
// Bounded, read-only access to the parts of a zip package, and the in-memory zip writer.
//
// Every reader of a zip-based file reaches its bytes here, so the limits live here: at most
// 200,000 entries, 512 MiB expanded per part and 1 GiB expanded over the life of one
// package. A declared size is only a first filter; the real bytes are capped at the limit
// plus one, because the container's own sizes come from the file. The budget is charged in
// read order, and a whole-part read that fails or overruns spends it, so nothing more is
// expanded from a package that lied once. Every read checks the thread's cancellation
// token, and a cancelled read is a `Zip` failure ending in "Operation cancelled".
//
// The package borrows the caller's bytes: they must stay alive and unchanged while it is
// used. One thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabrix/xlsx/error.hpp"
#include "tabrix/xlsx/xml.hpp"

struct zip;

namespace tabrix::xlsx {

using Bytes = std::vector<std::uint8_t>;

struct Rel {
  std::string id;
  std::string rel_type;  // last segment of the type
  std::string target;    // resolved part name, or the external target as written
  bool external = false;

  friend bool operator==(const Rel&, const Rel&) = default;
};

struct PackageLimits {
  std::uint64_t entries = 200'000;
  std::uint64_t part = 512ULL << 20;
  std::uint64_t budget = 1ULL << 30;
  std::uint64_t reserve = 16ULL << 20;
};

namespace package {
// Backslashes to slashes, leading slashes dropped, ASCII letters lower-cased.
std::string normalize(std::string_view name);
// An internal relationship target resolved against the owning part's folder.
std::string resolve(std::string_view folder, std::string_view target);
struct DirFile {
  std::string_view dir;
  std::string_view file;
};
DirFile split_dir(std::string_view name);
struct Oversized {
  std::string name;
  std::uint64_t size = 0;
};
// The first entry whose declared size breaks the part limit, for the open error's text.
std::optional<Oversized> oversized_part(std::span<const std::uint8_t> bytes);
}  // namespace package

class Package {
 public:
  static Result<Package> open(std::span<const std::uint8_t> bytes, PackageLimits limits = {});

  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;
  ~Package();

  bool has(std::string_view name) const;
  // The expanded bytes; nothing when the part is absent.
  Result<std::optional<Bytes>> read_limited(std::string_view name, std::uint64_t limit);
  Result<std::optional<xml::El>> read_xml(std::string_view name);
  // The root with the streamed elements handed to `callback` instead of their parents.
  // A large part is inflated ahead on a helper thread (see `set_inflate_ahead`), so the
  // callback must not read the package.
  Result<std::optional<xml::El>> stream_xml(std::string_view name,
                                            std::span<const std::string_view> stream,
                                            const xml::StreamCallback& callback,
                                            const xml::RawHook* raw = nullptr);
  // The part's relationships; the empty name gives the package's own.
  Result<std::vector<Rel>> rels(std::string_view name);

  std::uint64_t used() const noexcept { return used_; }
  // Whether streamed reads of large parts inflate on a helper thread (the default) or in
  // the reading thread alone.
  void set_inflate_ahead(bool on) noexcept { inflate_ahead_ = on; }
  const PackageLimits& limits() const noexcept { return limits_; }
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  // Parts that ended with elements still open, in read order (each name once).
  const std::vector<std::string>& cut_parts() const noexcept { return cut_parts_; }

 private:
  Package() = default;
  std::optional<std::uint64_t> find(std::string_view name) const;
  void note_cut(std::string_view name);

  struct Closer {
    void operator()(::zip* z) const noexcept;
  };
  std::unique_ptr<::zip, Closer> archive_;
  std::unordered_map<std::string, std::uint64_t> index_;
  std::span<const std::uint8_t> bytes_;
  PackageLimits limits_;
  std::uint64_t used_ = 0;
  bool inflate_ahead_ = true;
  std::vector<std::string> cut_parts_;
};

// One entry's data deflated ahead of the archive (on any thread): raw deflate at level 6,
// with the checksum and expanded size the headers need. The output stays in the blocks it
// was written to, so deflating never holds a second copy of it.
struct Deflated {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::vector<Bytes> blocks;
  std::uint64_t compressed = 0;
};
// The pieces are deflated as one entry, in order.
Result<Deflated> deflate_part(std::span<const std::string_view> pieces);
Result<Deflated> deflate_part(std::span<const std::uint8_t> data);

// An archive built in memory: deflate level 6, every entry dated 1980-01-01 00:00, no
// permission bits, ZIP64 fields only where a size or an offset needs them, entries in the
// order added, so the same entries always give the same bytes.
class ZipOut {
 public:
  ZipOut();
  ZipOut(ZipOut&&) noexcept;
  ZipOut& operator=(ZipOut&&) noexcept;
  ~ZipOut();

  Result<void> add(std::string_view name, std::span<const std::uint8_t> data);
  Result<void> add(std::string_view name, std::string_view data) {
    return add(name, std::span<const std::uint8_t>(
                         reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  }
  Result<void> add_deflated(std::string_view name, const Deflated& entry);
  // Room for this many archive bytes, so a package of known size is laid out in one buffer.
  void reserve(std::size_t bytes);
  // Not compressed: for data that is compressed already, such as pictures.
  Result<void> add_stored(std::string_view name, std::span<const std::uint8_t> data);
  Result<Bytes> finish() &&;

 private:
  // The local header of an entry whose data follows it.
  Result<void> add_entry(std::string_view name, std::uint32_t crc, std::uint64_t size,
                         std::uint64_t compressed, std::uint16_t method);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tabrix::xlsx
