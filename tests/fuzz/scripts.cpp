// Scripts as they arrive with a file: a JSON value stored in the workbook's script item,
// then listed and run, and the same value as the parameters of the inspection commands and
// the list readers. Whatever the value, every run answers, the script depth is back at zero,
// no secret key is stored, the item reads back as written, and nothing reads a file.

#include "tabrix/engine/cmd/scripts.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/cmd/param_lists.hpp"
#include "tabrix/engine/cmd/stash.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/workbook.hpp"

namespace {

bool holds_secret(const nlohmann::json& j) {
  if (j.is_object()) {
    for (const auto& [k, v] : j.items())
      if (tabrix::engine::cmd::is_secret_param(k) || holds_secret(v)) return true;
  } else if (j.is_array()) {
    for (const auto& v : j)
      if (holds_secret(v)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine;
  namespace stash = cmd::stash;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;

  Session session;
  session.new_workbook();
  stash::set(session.docs[0].workbook_mut(), "_pv_scripts", value);
  FUZZ_CHECK(stash::get(*session.docs[0].workbook, "_pv_scripts") == value || !value.is_object(),
             "the script item did not read back: " + tabrix::fuzz::escaped(text));
  (void)session.execute_input("automate.allScripts", nlohmann::json::object());
  if (value.is_object())
    for (const auto& [name, steps] : value.items()) {
      (void)session.execute_input("automate.runScript", {{"name", name}, {"trusted", true}});
      FUZZ_CHECK(cmd::scripts::script_depth() == 0 && session.depth == 0 && session.groups.empty(),
                 "a script run was left open: " + tabrix::fuzz::escaped(text));
      (void)session.execute_input("automate.newScript", {{"name", name}, {"commands", steps}});
      const nlohmann::json stored = stash::get(*session.docs[0].workbook, "_pv_scripts");
      if (stored.contains(name))
        for (const auto& step : stored[name])
          if (step.is_object() && step.contains("params"))
            FUZZ_CHECK(!holds_secret(step["params"]),
                       "a secret was stored with a script: " + tabrix::fuzz::escaped(text));
    }
  for (const char* id : {"sheet.read", "cell.get", "document.inspect", "selection.stats",
                         "history.list", "app.commands"})
    (void)session.execute_input(id, value);
  (void)cmd::read_split_indexes(value);
  (void)cmd::read_inclusive_flags(value);
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    (void)cmd::parse_line_list(s, Axis::Rows, cmd::line_list_error(Axis::Rows));
    (void)cmd::parse_range_list(s, cmd::kPlanLineListError);
    (void)stash::parse_name(s);
  }
  return 0;
}
