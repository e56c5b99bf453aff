// Saving documents: the writer by kind, the atomic file write, renaming and Base64.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook_json.hpp"
#include "tabrix/xlsx/write.hpp"

namespace tabrix::engine::io {
namespace {

EngineError msg(std::string text) {
  return EngineError::message(std::move(text));
}

std::string not_yet_saved(std::string_view what) {
  return fmt::format("Saving as {} is not supported yet. Save as .qarnc or .json instead.", what);
}

IoResult<Bytes> json_bytes(const model::Workbook& wb) {
  for (const auto& sheet : wb.sheets)
    if (sheet->has_unmodeled_x14_cf)
      return std::unexpected(msg(
          "This workbook contains extended conditional formatting that JSON cannot retain. Save "
          "as QARNC to keep the original workbook data."));
  Bytes out;
  out.reserve(128);
  core::JsonWriter w(
      [&out](std::string_view chunk) -> core::JsonResult<void> {
        if (out.size() + chunk.size() > kMaxFileBytes)
          return std::unexpected(std::string(kTooLargeFile));
        out.insert(out.end(), chunk.begin(), chunk.end());
        return {};
      },
      core::JsonStyle::Pretty);
  model::json_write(w, wb);
  if (auto r = w.finish(); !r) return std::unexpected(msg(r.error()));
  return out;
}

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);  // a failed close changes nothing that was flushed
    fd = -1;
  }
};

// The file a path names, following symbolic links (at most 40, as the system does), so a
// save through a link replaces the linked file and leaves the link in place.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    if (!target.empty() && target.front() != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return path;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

EngineError leftover_error(std::string_view path, std::string_view sibling) {
  return msg(fmt::format(
      "{}: the temporary file {} already exists, probably left by a save that did not finish. "
      "Move it away or delete it, then save again.",
      path, sibling));
}

// Writes everything, repeating short writes and interrupted calls; 0 or an error number.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1U << 30);
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;  // the write-zero case
    done += static_cast<std::size_t>(n);
  }
  while (::fsync(fd) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

EngineError rename_error(int e) {
  return msg(fmt::format("Could not rename document: {}", os_error_text(e)));
}

}  // namespace

IoResult<Bytes> save_bytes(const model::Workbook& wb, std::string_view path) {
  if (auto v = validate_file_extension(path); !v) return std::unexpected(std::move(v.error()));
  auto kind = file_kind_from_path(path);
  if (!kind) {
    const auto name = path_text::file_name(path);
    const std::string_view shown = name && core::utf8_valid(*name) ? *name : path;
    return std::unexpected(msg(fmt::format(
        "{}: unknown file format. Save as .qarnc, .xlsx, .xlsm, .xltx, .xltm, .xls, .xlsb, "
        ".csv, .tsv, .json or .html.",
        shown)));
  }
  return save_bytes_as(wb, path, *kind);
}

IoResult<Bytes> save_bytes_as(const model::Workbook& wb, std::string_view path, FileKind kind) {
  if (auto v = validate_file_extension(path); !v) return std::unexpected(std::move(v.error()));
  switch (kind) {
    case FileKind::Native:
      return qarnc::write(wb, qarnc::Conversation{});
    case FileKind::Xlsx: {
      const auto name = path_text::file_name(path);
      auto r = xlsx::write::write_xlsx_named(
          wb, xlsx::xlsx_kind_from_path(path),
          name && core::utf8_valid(*name) ? std::optional<std::string_view>(*name) : std::nullopt);
      if (!r) return std::unexpected(msg(r.error().display()));
      return std::move(*r);
    }
    case FileKind::Xls: {
      const auto ext = path_text::extension(path);
      if (ext && core::ascii_iequals(*ext, "xlt"))
        return std::unexpected(msg(
            "Legacy XLT template export is not supported. Save the template as .xltx or .xltm."));
      return std::unexpected(msg(not_yet_saved("a legacy workbook (.xls)")));
    }
    case FileKind::Xlsb:
      return std::unexpected(msg(not_yet_saved("a binary workbook (.xlsb)")));
    case FileKind::Ods:
      return std::unexpected(
          msg("ODS is supported for data import only. Save as .xlsx or another supported export "
              "format."));
    case FileKind::Csv:
    case FileKind::Tsv:
      // An active sheet past the last one has nothing to write: saying so beats an empty file.
      if (wb.active_sheet >= wb.sheets.size()) return std::unexpected(msg("no such sheet"));
      return std::unexpected(msg(not_yet_saved("delimited text (.csv, .tsv)")));
    case FileKind::Json:
      return json_bytes(wb);
    case FileKind::Html:
      return std::unexpected(msg(not_yet_saved("a web page (.html)")));
  }
  return std::unexpected(msg(not_yet_saved("this format")));
}

EngineError save_error(std::string_view path, int os_error) {
  const std::string detail = fmt::format(
      "{}: {}", path,
      os_error < 0 ? std::string("failed to write whole buffer") : os_error_text(os_error));
  if (os_error == EACCES || os_error == EPERM)
    return msg(
        "The file could not be replaced. Close it in Excel or another app, check write "
        "permission, or save with a different name. Your changes are still open in QARN DORU.\n\n" +
        detail);
  return msg(detail);
}

IoResult<void> write_file(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (script_sandbox() > 0)
    return std::unexpected(msg(fmt::format("{}: scripts can't read or write files", path)));
  if (auto v = validate_file_extension(path); !v) return std::unexpected(std::move(v.error()));
  if (bytes.size() > kMaxFileBytes)
    return std::unexpected(msg(fmt::format("{}: {}", path, kTooLargeFile)));
  const std::string target = follow_links(std::string(path));
  const std::string sibling = target + ".pvtmp";
  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
  if (::lstat(sibling.c_str(), &st) == 0) return std::unexpected(leftover_error(path, sibling));

  // The bytes go into an unnamed file first: a crash before it is complete leaves nothing
  // behind. File systems without unnamed files get the sibling created exclusively.
  Fd fd{::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)};
  bool named = false;
  if (fd.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    fd.fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    named = true;
  }
  if (fd.fd < 0) {
    if (errno == EEXIST) return std::unexpected(leftover_error(path, sibling));
    return std::unexpected(save_error(path, errno));
  }
  if (const int e = write_all(fd.fd, bytes); e != 0) {
    fd.reset();
    if (named) ::unlink(sibling.c_str());
    return std::unexpected(save_error(path, e));
  }
  if (!named) {
    const std::string proc = fmt::format("/proc/self/fd/{}", fd.fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, sibling.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int e = errno;
      if (e == EEXIST) return std::unexpected(leftover_error(path, sibling));
      return std::unexpected(save_error(path, e));
    }
  }
  fd.reset();
  if (::rename(sibling.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(sibling.c_str());
    return std::unexpected(save_error(path, e));
  }
  // The rename is durable only once the folder is; a failure here changes nothing that the
  // user could act on, so it is not reported.
  Fd dir{::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
  return {};
}

IoResult<void> rename_file(std::string_view from_view, std::string_view to_view) {
  const std::string from(from_view), to(to_view);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int e = errno;
  auto names_match = [&] {
    const auto a = path_text::file_name(from), b = path_text::file_name(to);
    return a && b && core::ascii_iequals(core::utf8_sanitize(*a), core::utf8_sanitize(*b));
  };
  if (e == EEXIST) {
    // The one existing destination taken: the very file, under a name that differs at most
    // in letter case.
    if (!names_match() || !same_file(from, to)) return std::unexpected(rename_error(e));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(rename_error(errno));
    return {};
  }
  if (e != EINVAL && e != ENOSYS) return std::unexpected(rename_error(e));
  // File systems without a no-replace rename: a hard link cannot replace anything either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) {
      const int u = errno;
      ::unlink(to.c_str());
      return std::unexpected(rename_error(u));
    }
    return {};
  }
  const int l = errno;
  if (l == EEXIST && names_match() && same_file(from, to)) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(rename_error(errno));
    return {};
  }
  return std::unexpected(rename_error(l));
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return model::b64::encode(bytes);
}

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.starts_with("data:"))
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos && comma >= 5)
      text.remove_prefix(comma + 1);
  return model::b64::decode(text);
}

}  // namespace tabrix::engine::io
