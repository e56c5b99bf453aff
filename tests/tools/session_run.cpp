// One engine session driven by lines of JSON on standard input, for scripts and tests:
//
//   {"cmd": "file.open", "params": {"path": "book.xlsx"}}
//
// Each line gets one line back on standard output, flushed at once, so a caller can wait
// for the answer to each command: {"ok": result} or {"error": text}. A line that is not
// such an object is answered with an error and changes nothing.

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/engine/session.hpp"

int main() {
  using nlohmann::json;
  tabrix::engine::Session session;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    json answer;
    json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") ||
        !request["cmd"].is_string()) {
      answer = json{{"error", "expected {\"cmd\": id, \"params\": {...}}"}};
    } else {
      json params = request.contains("params") ? request["params"] : json::object();
      auto r = session.execute_input(request["cmd"].get<std::string>(), std::move(params));
      answer = r ? json{{"ok", *r}} : json{{"error", r.error().text()}};
    }
    const std::string out = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
