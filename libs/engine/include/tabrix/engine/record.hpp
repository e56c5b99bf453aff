#pragma once
// The action recorder: one step per outermost successful recorded command, kept within a
// count and a byte budget. The first refused step stops the recording for good, so the
// kept steps are always a prefix of what ran.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabrix/engine/selection.hpp"

namespace tabrix::engine::record {

struct RecordedStep {
  std::uint64_t doc = 0;  // window id, 0 without a window
  std::uint64_t sheet = 0;
  std::string sheet_name;
  Selection selection;
  std::string id;
  nlohmann::json params;
};

// {"doc", "sheet", "sheetName", "selection", "id", "params"}, compact.
std::string step_json_text(const RecordedStep& step);

inline constexpr std::size_t kMaxSteps = 100'000;
inline constexpr std::uint64_t kMaxBytes = 67'108'864;

struct Recorder {
  std::vector<RecordedStep> steps;
  std::uint64_t dropped = 0;
  std::uint64_t bytes = 0;

  void push(RecordedStep step);
};

}  // namespace tabrix::engine::record
