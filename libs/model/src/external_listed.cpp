#include "tabrix/model/external_listed.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tabrix::model {

std::vector<ExternalRequest> listed_requests(const nlohmann::json& inspection) {
  std::vector<ExternalRequest> out;
  if (!inspection.is_object()) return out;
  auto requests = inspection.find("requests");
  if (requests == inspection.end() || !requests->is_array()) return out;
  for (const nlohmann::json& element : *requests) {
    if (!element.is_object()) continue;
    auto request = element.find("request");
    if (request == element.end()) continue;
    if (auto read = core::from_json_tree<ExternalRequest>(*request))
      out.push_back(std::move(*read));
  }
  return out;
}

bool is_listed(std::span<const ExternalRequest> listed, const ExternalRequest& request) {
  return std::find(listed.begin(), listed.end(), request) != listed.end();
}

std::vector<const ExternalEntry*> listed_entries(const nlohmann::json& inspection,
                                                 std::span<const ExternalEntry> entries) {
  std::vector<const ExternalEntry*> out;
  const std::vector<ExternalRequest> listed = listed_requests(inspection);
  if (listed.empty()) return out;
  for (const ExternalEntry& entry : entries)
    if (is_listed(listed, entry.request)) out.push_back(&entry);
  return out;
}

}  // namespace tabrix::model
