// Go To references as users and hyperlinks type them: the text is split and resolved
// against a workbook whose names chain, refer to themselves, fan out and point at other
// sheets. Whatever the text, resolution must end, stay within the area limit and name a
// sheet of the workbook, and the command must leave the session between runs.

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/cmd/edit_selection.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace {

tabrix::model::Workbook names_book() {
  using tabrix::model::DefinedName;
  tabrix::model::Workbook wb;
  wb.sheets.push_back(tabrix::core::Shared<tabrix::model::Sheet>::make("My Sheet"));
  wb.names = {
      DefinedName{"Price", std::nullopt, "Sheet1!$B$2:$B$9", "", false},
      DefinedName{"Self", std::nullopt, "Self", "", false},
      DefinedName{"Pair", std::nullopt, "Price,Price", "", false},
      DefinedName{"Fan", std::nullopt, "Pair,Pair,Pair,Pair", "", false},
      DefinedName{"Far", std::nullopt, "'My Sheet'!A1:C3", "", false},
      DefinedName{"Local", 1, "D4,Far", "", false},
      DefinedName{"Odd", 7, "A1", "", false},
  };
  tabrix::model::Table t;
  t.name = "Sales";
  t.range = {{0, 5}, {5, 6}};
  wb.sheets[1].make_mut().tables.push_back(t);
  return wb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine;
  namespace go_to = cmd::edit::go_to;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const tabrix::model::Workbook wb = names_book();

  for (std::string_view part : go_to::reference_parts(text)) {
    for (std::size_t depth : {std::size_t{0}, std::size_t{8}}) {
      const auto areas = go_to::go_to_target(wb, 0, part, depth);
      if (!areas) continue;
      FUZZ_CHECK(areas->sheet < wb.sheets.size(),
                 "areas on a missing sheet: " + tabrix::fuzz::escaped(text));
      FUZZ_CHECK(areas->ranges.size() <= go_to::kMaxAreas || !areas->by_name,
                 "a name past the area limit: " + tabrix::fuzz::escaped(text));
      for (const auto& r : areas->ranges)
        FUZZ_CHECK(r.is_valid(), "a range off the grid: " + tabrix::fuzz::escaped(text));
    }
  }

  static Session session = [] {
    Session s;
    s.add_document(DocState::from_saved(names_book(), std::nullopt, "Book", false));
    return s;
  }();
  (void)session.execute_input("edit.goTo", nlohmann::json{{"reference", text}, {"record", true}});
  (void)session.execute_input("selection.set", nlohmann::json{{"range", text}});
  FUZZ_CHECK(session.depth == 0 && session.frames.empty(),
             "the pipeline left a run open: " + tabrix::fuzz::escaped(text));
  FUZZ_CHECK(session.docs[0].goto_history.size() <= 10, "recent references past ten");
  return 0;
}
