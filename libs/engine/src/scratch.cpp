#include "tabrix/engine/scratch.hpp"

#include <algorithm>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/external_cache.hpp"

namespace tabrix::engine::scratch {
namespace {

using Json = nlohmann::json;

Message as_message(Result r) {
  if (r) return std::move(*r);
  return std::unexpected(r.error().text());
}

void finish(const core::Sender<Report>& sender, const std::function<void()>& repaint,
            Report report) {
  (void)sender.send(std::move(report));
  if (repaint) repaint();
}

// The refreshed cache entries whose request the inspection listed, in stored order.
Json listed_entries(const model::Workbook& wb, const Json& inspection) {
  std::vector<Json> wanted;
  if (inspection.is_object())
    if (auto it = inspection.find("requests"); it != inspection.end() && it->is_array())
      for (const Json& r : *it)
        if (r.is_object() && r.contains("request")) wanted.push_back(r["request"]);
  Json out = Json::array();
  for (const model::ExternalEntry& e : wb.external_data.entries) {
    Json request;
    if (!model::to_json_tree(e.request, request)) continue;
    if (std::find(wanted.begin(), wanted.end(), request) == wanted.end()) continue;
    Json entry;
    if (model::to_json_tree(e, entry)) out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

void run_query(QueryJob job) {
  Report report{job.window, job.generation, Json()};
  {
    Session session;
    DocState doc =
        DocState::new_with_trust(std::move(job.workbook), std::nullopt, "Query evaluation", true);
    // Commands that name the window or check its generation see the source window's.
    doc.generation = job.generation;
    doc.window_id = job.window;
    session.add_document(std::move(doc));
    report.message = as_message(session.execute_input(job.command, std::move(job.params)));
  }
  finish(job.sender, job.repaint, std::move(report));
}

void run_external(ExternalJob job) {
  Report report{job.window, job.generation, Json()};
  {
    Session session;
    session.add_document(
        DocState::new_with_trust(std::move(job.workbook), std::nullopt, "External refresh", true));
    Result inspected = session.execute_input("data.externalInspect", job.params);
    Result refreshed = inspected
                           ? session.execute_input("data.externalRefresh", std::move(job.params))
                           : Result(std::unexpected(inspected.error()));
    if (!refreshed) {
      report.message = std::unexpected(refreshed.error().text());
    } else {
      Json out = Json::object();
      out["entries"] = listed_entries(*session.active_doc()->workbook, *inspected);
      if (job.range) out["range"] = std::move(*job.range);
      report.message = std::move(out);
    }
  }
  finish(job.sender, job.repaint, std::move(report));
}

std::expected<void, std::string> accepts(const Session& session, const Report& report) {
  const auto index = session.doc_index(report.window);
  if (!index || session.docs[*index].generation != report.generation)
    return std::unexpected(std::string(kStale));
  return {};
}

}  // namespace tabrix::engine::scratch
