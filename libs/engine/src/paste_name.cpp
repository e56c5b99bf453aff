#include "tabrix/engine/cmd/paste_name.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/engine/session.hpp"

namespace tabrix::engine::cmd::formulas {

Result paste_name_body(Session& session, std::string_view cell, std::string_view input) {
  return session.grouped("Paste Name", [&](Session& s) {
    return s.execute_input("cell.set",
                           Json{{"cell", std::string(cell)}, {"input", std::string(input)}});
  });
}

}  // namespace tabrix::engine::cmd::formulas
