#pragma once
// Opening a document away from the interface thread: read and fully recalculate it on a
// worker, hand the result over by value, and let the open command admit it without reading
// or recalculating again. Nothing here touches a session; cancellation is cooperative,
// seen before the read, between imported rows and after the recalculation.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/engine/calc_link.hpp"
#include "tabrix/engine/conversation.hpp"
#include "tabrix/engine/error.hpp"
#include "tabrix/engine/history.hpp"

namespace tabrix::engine::io::prepared {

// One prepared document; moved, never shared.
struct PreparedOpen {
  WorkbookRef workbook;               // read and fully recalculated; held by this only
  std::vector<std::string> warnings;  // empty for a native document
  std::optional<qarnc::Conversation> conversation;  // a native document's stored conversation
  CalcHandle calc;         // the recalculation state; its graph is rebuilt at admission
  bool imported = false;   // legacy, binary or OpenDocument by kind or content
  bool decrypted = false;  // the bytes were an encrypted package
  bool ooxml = false;      // the bytes were a spreadsheet package or an encrypted package
};

std::expected<PreparedOpen, EngineError> prepare_open(std::string_view name,
                                                      std::span<const std::uint8_t> bytes,
                                                      const std::optional<std::string>& password);

// The recent-documents preview: the texts of the first 8 rows and 4 columns of the first
// sheet, as the grid shows them; empty when the file is missing, over 64 MiB or does not
// open.
inline constexpr std::uint64_t kMaxPreviewBytes = 67'108'864;
std::vector<std::vector<std::string>> preview(std::string_view path);

}  // namespace tabrix::engine::io::prepared
