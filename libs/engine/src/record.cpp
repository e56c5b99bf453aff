#include "tabrix/engine/record.hpp"

#include "tabrix/engine/selection_json.hpp"

namespace tabrix::engine::record {

std::string step_json_text(const RecordedStep& step) {
  // Keys in record order, which nlohmann's sorted objects would not keep.
  std::string out = "{\"doc\":" + std::to_string(step.doc) +
                    ",\"sheet\":" + std::to_string(step.sheet) +
                    ",\"sheetName\":" + nlohmann::json(step.sheet_name).dump() + ",\"selection\":";
  append_selection_json(out, step.selection);
  out += ",\"id\":" + nlohmann::json(step.id).dump() + ",\"params\":";
  try {
    out += step.params.dump();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  out += '}';
  return out;
}

void Recorder::push(RecordedStep step) {
  if (dropped != 0 || steps.size() >= kMaxSteps) {
    if (dropped != UINT64_MAX) ++dropped;
    return;
  }
  const std::uint64_t size = step_json_text(step).size();
  std::uint64_t total = 0;
  if (__builtin_add_overflow(bytes, size, &total)) total = UINT64_MAX;
  if (total > kMaxBytes) {
    dropped = 1;
    return;
  }
  bytes = total;
  steps.push_back(std::move(step));
}

}  // namespace tabrix::engine::record
