// Parameters of the formatting commands: colour values in both grammars, number-format codes
// for the decimal step, texts for the width estimate, and every formatting command run on a
// small range with whatever else the value holds. Each run must answer with a result or an
// error and leave the session between runs.

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine;
  namespace format = cmd::format;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json params = nlohmann::json::parse(text, nullptr, false);
  if (params.is_discarded()) return 0;

  (void)format::color_param(&params);
  (void)format::style_color(params, "/fuzz");
  if (params.is_string()) {
    const std::string& s = params.get_ref<const std::string&>();
    // Each section gains at most ".0"; "General" becomes at most "0." and a few zeros.
    const std::size_t sections = 1 + static_cast<std::size_t>(std::count(s.begin(), s.end(), ';'));
    for (int step : {-1, 1}) {
      const std::string code = format::adjust_decimals(s, tabrix::core::Value::number(1.25), step);
      FUZZ_CHECK(code.size() <= s.size() + 2 * sections + 24, "a decimal step grew a code too far");
    }
    const float w = format::sizes::approx_text_width(s, true, 409.0F);
    FUZZ_CHECK(std::isfinite(w) && w >= 0, "a width that is not a finite size");
    (void)format::format_code_for(s);
  }

  static Session session = [] {
    Session s;
    s.new_workbook();
    return s;
  }();
  if (params.is_object()) {
    // Target parsing has its own target; a small range keeps every run short.
    params["range"] = "A1:C3";
    params.erase("cell");
  }
  for (const cmd::CommandSpec& row : format::specs()) {
    if (!row.run) continue;
    (void)session.execute_input(row.id, params);
    FUZZ_CHECK(session.depth == 0 && session.frames.empty() && session.groups.empty(),
               "the pipeline left a run open: " + tabrix::fuzz::escaped(text));
  }
  session.docs[0].undo.clear();
  session.docs[0].redo.clear();
  session.journal.clear();
  session.journal_sizes.clear();
  session.journal_bytes = 0;
  return 0;
}
