#include "tabrix/engine/io_prepared.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tabrix/core/task.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/error.hpp"

namespace tabrix::engine::io::prepared {

std::expected<PreparedOpen, EngineError> prepare_open(std::string_view name,
                                                      std::span<const std::uint8_t> bytes,
                                                      const std::optional<std::string>& password) {
  const auto cancelled = [] {
    return std::unexpected(EngineError::message(std::string(core::kOperationCancelled)));
  };
  if (core::cancelled()) return cancelled();
  using S = xlsx::SniffedFormat;
  const S content = xlsx::sniff(bytes);
  const std::optional<FileKind> kind = file_kind_from_path(name);
  PreparedOpen out;
  model::Workbook wb;
  if (kind == FileKind::Native) {
    auto doc = qarnc::read_password_input(name, bytes, password);
    if (!doc) return std::unexpected(std::move(doc.error()));
    wb = std::move(doc->workbook);
    out.conversation = std::move(doc->conversation);
  } else {
    auto opened = open_bytes_using(name, bytes, password, false, package_reader());
    if (!opened) return std::unexpected(std::move(opened.error()));
    wb = std::move(opened->workbook);
    out.warnings = std::move(opened->warnings);
  }
  out.calc->recalc_all(wb);
  if (core::cancelled()) return cancelled();
  out.workbook = WorkbookRef::make(std::move(wb));
  out.imported = kind == FileKind::Xls || kind == FileKind::Xlsb || kind == FileKind::Ods ||
                 content == S::Xls || content == S::Xlsb || content == S::Ods;
  out.decrypted = content == S::EncryptedPackage;
  out.ooxml = content == S::Xlsx || content == S::EncryptedPackage;
  return out;
}

std::vector<std::vector<std::string>> preview(std::string_view path) {
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  Bytes bytes;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxPreviewBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    ok = ok && got <= kMaxPreviewBytes;
    bytes.resize(got);
  }
  ::close(fd);
  if (!ok) return {};
  auto opened = open_bytes_using(path, bytes, std::nullopt, false, package_reader());
  if (!opened || opened->workbook.sheets.empty()) return {};
  std::vector<std::vector<std::string>> grid(8, std::vector<std::string>(4));
  for (std::uint32_t r = 0; r < 8; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      grid[r][c] = display::cell_text(opened->workbook, 0, r, c);
  return grid;
}

}  // namespace tabrix::engine::io::prepared
