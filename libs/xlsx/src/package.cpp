#include "tabrix/xlsx/package.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "fmt/format.h"
#include "tabrix/core/ascii.hpp"

namespace tabrix::xlsx {

namespace package {

std::string normalize(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  const auto first = out.find_first_not_of('/');
  out.erase(0, first == std::string::npos ? out.size() : first);
  for (char& c : out) c = core::ascii_lower(c);
  return out;
}

DirFile split_dir(std::string_view name) {
  const auto first = name.find_first_not_of('/');
  name.remove_prefix(first == std::string_view::npos ? name.size() : first);
  const auto slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

std::string resolve(std::string_view folder, std::string_view target_in) {
  std::string target(target_in);
  std::replace(target.begin(), target.end(), '\\', '/');
  if (const auto hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  std::vector<std::string_view> segs;
  auto push_segments = [&](std::string_view s, bool dots) {
    std::size_t i = 0;
    while (i <= s.size()) {
      const auto slash = s.find('/', i);
      const std::string_view seg =
          s.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
      if (!seg.empty()) {
        if (dots && seg == ".") {
        } else if (dots && seg == "..") {
          if (!segs.empty()) segs.pop_back();
        } else {
          segs.push_back(seg);
        }
      }
      if (slash == std::string_view::npos) break;
      i = slash + 1;
    }
  };
  if (target.empty() || target[0] != '/') push_segments(folder, false);
  push_segments(target, true);
  std::string out;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (i) out += '/';
    out += segs[i];
  }
  return out;
}

}  // namespace package

namespace {

std::string error_text(zip_error_t* e) {
  const char* s = zip_error_strerror(e);
  return s ? s : "unknown zip error";
}

::zip* open_archive(std::span<const std::uint8_t> bytes, std::string& why) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src =
      zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    why = error_text(&err);
    zip_error_fini(&err);
    return nullptr;
  }
  ::zip* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    zip_source_free(src);
    why = error_text(&err);
  }
  zip_error_fini(&err);
  return z;
}

// An opened entry as a byte source, for the cancellable reader of the core.
struct EntrySource {
  zip_file_t* file;
  core::ReadResult read(std::span<std::byte> buf) {
    const zip_int64_t n = zip_fread(file, buf.data(), buf.size());
    if (n < 0) {
      const char* s = zip_error_strerror(zip_file_get_error(file));
      return std::unexpected(core::IoError{core::IoErrorKind::Other, 0, s ? s : "read error"});
    }
    return static_cast<std::size_t>(n);
  }
};

struct FileCloser {
  void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// Stops after `cap` bytes and counts what it handed out.
class CappedReader final : public xml::ByteReader {
 public:
  CappedReader(zip_file_t* f, std::uint64_t cap) : inner_(EntrySource{f}), cap_(cap) {}
  core::ReadResult read(std::span<std::byte> buf) override {
    if (consumed_ >= cap_) return std::size_t{0};
    const auto room =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), cap_ - consumed_));
    auto r = inner_.read(buf.first(room));
    if (r) consumed_ += *r;
    return r;
  }
  std::uint64_t consumed() const noexcept { return consumed_; }

 private:
  core::Reader<EntrySource> inner_;
  std::uint64_t cap_;
  std::uint64_t consumed_ = 0;
};

// Inflates an entry on a helper thread into a ring of 8 blocks of 32 KiB, so that expanding
// a large part and parsing it overlap while at most 256 KiB of it sits in memory. The
// helper obeys the reading thread's cancellation token and stops after `cap` bytes; what
// counts against the package is what the parser took, not what was inflated ahead of it.
// Without a thread (none could be started) it reads in the caller's thread.
class InflateAhead final : public xml::ByteReader {
 public:
  static constexpr std::size_t kBlocks = 8;
  static constexpr std::size_t kBlock = 32'768;

  InflateAhead(zip_file_t* f, std::uint64_t cap)
      : serial_(f, cap), ring_(std::make_unique<std::array<Block, kBlocks>>()) {
    try {
      helper_ = std::thread([this, token = core::current()] {
        std::optional<core::Restore> guard;
        if (token) guard.emplace(*token);
        produce();
      });
    } catch (const std::system_error&) {
      threaded_ = false;
    }
  }
  ~InflateAhead() override {
    if (!helper_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    room_.notify_one();
    helper_.join();
  }
  InflateAhead(const InflateAhead&) = delete;
  InflateAhead& operator=(const InflateAhead&) = delete;

  core::ReadResult read(std::span<std::byte> buf) override {
    if (!threaded_) return serial_.read(buf);
    if (core::cancelled())
      return std::unexpected(
          core::IoError{core::IoErrorKind::Other, 0, std::string(core::kOperationCancelled)});
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return filled_ > 0 || done_; });
    if (filled_ == 0) {
      if (error_) return std::unexpected(*error_);
      return std::size_t{0};
    }
    Block& b = (*ring_)[head_];
    lock.unlock();
    // The helper leaves a filled block alone until it is handed back below.
    const std::size_t n = std::min(buf.size(), b.size - b.taken);
    std::memcpy(buf.data(), b.bytes.data() + b.taken, n);
    b.taken += n;
    consumed_ += n;
    if (b.taken == b.size) {
      lock.lock();
      head_ = (head_ + 1) % kBlocks;
      --filled_;
      lock.unlock();
      room_.notify_one();
    }
    return n;
  }

  std::uint64_t consumed() const noexcept { return threaded_ ? consumed_ : serial_.consumed(); }

 private:
  struct Block {
    std::array<std::byte, kBlock> bytes;
    std::size_t size = 0;
    std::size_t taken = 0;
  };

  void produce() {
    std::size_t tail = 0;
    for (;;) {
      {
        std::unique_lock lock(mu_);
        room_.wait(lock, [&] { return filled_ < kBlocks || stop_; });
        if (stop_) return;
      }
      Block& b = (*ring_)[tail];
      b.size = b.taken = 0;
      std::optional<core::IoError> failed;
      while (b.size < kBlock) {
        auto r = serial_.read(std::span<std::byte>(b.bytes).subspan(b.size));
        if (!r) {
          if (r.error().kind == core::IoErrorKind::Interrupted) continue;
          failed = std::move(r.error());
          break;
        }
        if (*r == 0) break;
        b.size += *r;
      }
      const bool end = failed || b.size < kBlock;
      {
        std::lock_guard lock(mu_);
        if (b.size > 0) {
          ++filled_;
          tail = (tail + 1) % kBlocks;
        }
        if (end) {
          error_ = std::move(failed);
          done_ = true;
        }
      }
      ready_.notify_one();
      if (end) return;
    }
  }

  CappedReader serial_;  // the helper's source, or the reader itself without a helper
  std::unique_ptr<std::array<Block, kBlocks>> ring_;
  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::size_t head_ = 0;
  std::size_t filled_ = 0;
  bool done_ = false;
  bool stop_ = false;
  std::optional<core::IoError> error_;
  std::uint64_t consumed_ = 0;
  bool threaded_ = true;
  std::thread helper_;
};

struct OpenEntry {
  FilePtr file;
  std::uint64_t declared = 0;
};

Result<OpenEntry> open_entry(::zip* z, std::uint64_t at, std::string_view name) {
  zip_stat_t st;
  zip_stat_init(&st);
  FilePtr file;
  if (zip_stat_index(z, at, 0, &st) == 0) file.reset(zip_fopen_index(z, at, 0));
  if (!file) return fail(IoError::zip(fmt::format("{}: {}", name, error_text(zip_get_error(z)))));
  return OpenEntry{std::move(file), (st.valid & ZIP_STAT_SIZE) ? st.size : 0};
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) noexcept {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

void Package::Closer::operator()(::zip* z) const noexcept {
  zip_discard(z);
}

Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Result<Package> Package::open(std::span<const std::uint8_t> bytes, PackageLimits limits) {
  std::string why;
  ::zip* z = open_archive(bytes, why);
  if (!z) return fail(IoError::zip(why));
  Package p;
  p.archive_.reset(z);
  p.bytes_ = bytes;
  p.limits_ = limits;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0) return fail(IoError::zip("cannot list the archive's entries"));
  if (static_cast<std::uint64_t>(n) > limits.entries)
    return fail(IoError::too_large(fmt::format("{} zip entries", n)));
  p.index_.reserve(static_cast<std::size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (!name) return fail(IoError::zip(error_text(zip_get_error(z))));
    p.index_.try_emplace(package::normalize(name), static_cast<std::uint64_t>(i));
  }
  return p;
}

std::optional<std::uint64_t> Package::find(std::string_view name) const {
  const auto it = index_.find(package::normalize(name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

bool Package::has(std::string_view name) const {
  return find(name).has_value();
}

void Package::note_cut(std::string_view name) {
  const std::string n(name);
  if (std::find(cut_parts_.begin(), cut_parts_.end(), n) == cut_parts_.end())
    cut_parts_.push_back(n);
}

Result<std::optional<Bytes>> Package::read_limited(std::string_view name, std::uint64_t limit) {
  const std::uint64_t part_limit = std::min(limit, limits_.part);
  const auto at = find(name);
  if (!at) return std::optional<Bytes>();
  auto entry = open_entry(archive_.get(), *at, name);
  if (!entry) return fail(std::move(entry.error()));
  const auto& [file, declared] = *entry;
  if (declared > part_limit)
    return fail(IoError::too_large(fmt::format("{} expands to {} bytes", name, declared)));
  const std::uint64_t remaining = used_ >= limits_.budget ? 0 : limits_.budget - used_;
  const std::uint64_t read_limit = std::min(remaining, part_limit);

  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min(declared, limits_.reserve)));
  core::Reader<EntrySource> reader(EntrySource{file.get()});
  const std::uint64_t cap = read_limit + 1;
  std::optional<core::IoError> failed;
  for (;;) {
    if (out.size() >= cap) break;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(core::kReaderChunk, cap - out.size()));
    const std::size_t old = out.size();
    out.resize(old + want);
    auto r =
        reader.read(std::span<std::byte>(reinterpret_cast<std::byte*>(out.data() + old), want));
    if (!r) {
      out.resize(old);
      if (r.error().kind == core::IoErrorKind::Interrupted) continue;
      failed = r.error();
      break;
    }
    out.resize(old + *r);
    if (*r == 0) break;
  }
  if (failed) {
    used_ = limits_.budget;
    if (out.size() <= read_limit)
      return fail(IoError::zip(fmt::format("{}: {}", name, failed->message)));
  } else if (out.size() <= read_limit) {
    used_ = add_sat(used_, out.size());
    return std::optional<Bytes>(std::move(out));
  }
  used_ = limits_.budget;
  if (remaining < part_limit) return fail(IoError::too_large("package expands to more than 1 GB"));
  return fail(
      IoError::too_large(fmt::format("{} expands to more than {} bytes", name, part_limit)));
}

Result<std::optional<xml::El>> Package::read_xml(std::string_view name) {
  auto bytes = read_limited(name, limits_.part);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!*bytes) return std::optional<xml::El>();
  const Bytes& b = **bytes;
  xml::ParseNotes notes;
  auto root =
      xml::parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), &notes);
  if (!root) {
    if (root.error().kind == IoError::Kind::Xml)
      return fail(IoError::xml(fmt::format("{}: {}", name, root.error().detail)));
    return fail(std::move(root.error()));
  }
  if (notes.unclosed) note_cut(name);
  return std::optional<xml::El>(std::move(*root));
}

Result<std::optional<xml::El>> Package::stream_xml(std::string_view name,
                                                   std::span<const std::string_view> stream,
                                                   const xml::StreamCallback& callback,
                                                   const xml::RawHook* raw) {
  const auto at = find(name);
  if (!at) return std::optional<xml::El>();
  auto entry = open_entry(archive_.get(), *at, name);
  if (!entry) return fail(std::move(entry.error()));
  const auto& [file, declared] = *entry;
  const std::uint64_t remaining = used_ >= limits_.budget ? 0 : limits_.budget - used_;
  const std::uint64_t limit = std::min(remaining, limits_.part);
  if (declared > limit)
    return fail(
        IoError::too_large(fmt::format("{} exceeds the remaining package size limit", name)));
  // Small parts are not worth a thread.
  std::optional<CappedReader> serial;
  std::optional<InflateAhead> ahead;
  if (inflate_ahead_ && declared > InflateAhead::kBlocks * InflateAhead::kBlock)
    ahead.emplace(file.get(), limit + 1);
  else
    serial.emplace(file.get(), limit + 1);
  xml::ByteReader& reader = ahead ? static_cast<xml::ByteReader&>(*ahead) : *serial;
  xml::ParseNotes notes;
  auto root = xml::parse_reader(reader, stream, callback, &notes, raw);
  const std::uint64_t consumed = ahead ? ahead->consumed() : serial->consumed();
  ahead.reset();  // the helper stops before the entry is closed
  used_ = add_sat(used_, consumed);
  if (consumed > limit)
    return fail(IoError::too_large(fmt::format("{} exceeds the package size limit", name)));
  if (!root) {
    if (root.error().kind == IoError::Kind::Xml)
      return fail(IoError::xml(fmt::format("{}: {}", name, root.error().detail)));
    return fail(std::move(root.error()));
  }
  if (notes.unclosed) note_cut(name);
  return std::optional<xml::El>(std::move(*root));
}

Result<std::vector<Rel>> Package::rels(std::string_view name) {
  const auto [folder, file] = package::split_dir(name);
  const std::string part = folder.empty() ? fmt::format("_rels/{}.rels", file)
                                          : fmt::format("{}/_rels/{}.rels", folder, file);
  auto bytes = read_limited(part, limits_.part);
  if (!bytes) return fail(std::move(bytes.error()));
  std::vector<Rel> out;
  if (!*bytes) return out;
  const Bytes& b = **bytes;
  auto root = xml::parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  if (!root) return out;
  for (const xml::El& c : root->children) {
    if (c.name != "Relationship") continue;
    const auto id = c.attr("Id");
    if (!id) continue;
    Rel rel;
    rel.id = std::string(*id);
    if (const auto type = c.attr("Type")) {
      const auto slash = type->rfind('/');
      rel.rel_type = std::string(slash == std::string_view::npos ? *type : type->substr(slash + 1));
    }
    const auto target = c.attr("Target");
    if (!target) continue;
    const auto mode = c.attr("TargetMode");
    if (mode && core::ascii_iequals(*mode, "external")) {
      rel.external = true;
      rel.target = std::string(*target);
    } else {
      rel.target = package::resolve(folder, *target);
    }
    out.push_back(std::move(rel));
  }
  return out;
}

std::optional<package::Oversized> package::oversized_part(std::span<const std::uint8_t> bytes) {
  std::string why;
  ::zip* z = open_archive(bytes, why);
  if (!z) return std::nullopt;
  const PackageLimits limits;
  std::optional<Oversized> found;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  const auto count =
      std::min<std::uint64_t>(n < 0 ? 0 : static_cast<std::uint64_t>(n), limits.entries);
  for (std::uint64_t i = 0; i < count && !found; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
    if (st.size > limits.part) {
      const char* name = zip_get_name(z, i, 0);
      found = Oversized{name ? std::string(name) : fmt::format("entry {}", i), st.size};
    }
  }
  zip_discard(z);
  return found;
}

}  // namespace tabrix::xlsx
