#pragma once
// Which cached external results a refresh reports: those whose request the external-data
// inspection lists. The refresh runs on a copy of the workbook, so its cache may still hold
// results that no formula asks for any more; only the listed ones go back to the user.
//
// The inspection result is read as it comes (a JSON document tree): anything that is not
// the expected shape lists nothing, and an element whose request does not read is passed
// over without stopping the search. Requests match by exact equality: function text byte
// for byte, arguments by exact value equality (a NaN matches nothing).

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <vector>

#include "tabrix/model/external_cache.hpp"

namespace tabrix::model {

// The requests of the inspection's "requests" array, each read from an element's
// "request"; elements that are not objects, have no "request" or whose request does not
// read are left out. None when the result is not an object or "requests" is not an array.
std::vector<ExternalRequest> listed_requests(const nlohmann::json& inspection);

// Whether `request` equals one of `listed`.
bool is_listed(std::span<const ExternalRequest> listed, const ExternalRequest& request);

// The entries, in cache order, whose request the inspection lists.
std::vector<const ExternalEntry*> listed_entries(const nlohmann::json& inspection,
                                                 std::span<const ExternalEntry> entries);

}  // namespace tabrix::model
