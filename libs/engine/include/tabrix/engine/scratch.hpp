#pragma once
// Long work of the query and external-data dialogs, run off the interface thread. Each
// worker builds a private session around a copy of the document's workbook, runs ordinary
// commands on it and sends one message back; the interactive session is never touched, so
// the user keeps editing meanwhile. A message carries the window id and generation it was
// computed for, and the interface applies it only while both still hold (`accepts`): a
// result computed for a workbook that has since changed is dropped.

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/channel.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
class Session;
}

namespace tabrix::engine::scratch {

// The command's JSON result, or the display text of its error.
using Message = std::expected<nlohmann::json, std::string>;

struct Report {
  std::uint64_t window = 0;
  std::uint64_t generation = 0;
  Message message;
};

inline constexpr std::string_view kQueryThread = "power-query-refresh";
inline constexpr std::string_view kExternalThread = "external-formula-refresh";
inline constexpr std::string_view kStale =
    "Workbook changed; refresh results were discarded. Refresh again.";

struct QueryJob {
  model::Workbook workbook;
  std::string command;  // "data.queryPreview" or "data.queryPrepare"
  nlohmann::json params;
  std::uint64_t window = 0;
  std::uint64_t generation = 0;
  core::Sender<Report> sender;
  std::function<void()> repaint;  // safe from any thread; may be empty
};

struct ExternalJob {
  model::Workbook workbook;
  nlohmann::json params;
  std::optional<nlohmann::json> range;
  std::uint64_t window = 0;
  std::uint64_t generation = 0;
  core::Sender<Report> sender;
  std::function<void()> repaint;
};

// The thread bodies; each sends exactly one report (ignored when nobody listens).
void run_query(QueryJob job);
void run_external(ExternalJob job);

// Whether a report still fits the session: its window is open with the same generation.
// Otherwise the text to show instead.
std::expected<void, std::string> accepts(const Session& session, const Report& report);

}  // namespace tabrix::engine::scratch
