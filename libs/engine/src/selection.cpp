#include "tabrix/engine/selection.hpp"

#include "tabrix/engine/selection_json.hpp"

namespace tabrix::engine {

std::string Selection::a1() const {
  std::string out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out += ',';
    ranges[i].append_a1(out);
  }
  return out;
}

nlohmann::json selection_json(const Selection& s) {
  nlohmann::json ranges = nlohmann::json::array();
  for (const core::RangeRef& r : s.ranges) ranges.push_back(r.a1());
  return {{"active", s.active.a1()}, {"anchor", s.anchor.a1()}, {"ranges", std::move(ranges)}};
}

}  // namespace tabrix::engine
