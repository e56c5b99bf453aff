// The external-data list: functions whose data comes from outside the workbook. Nothing
// is fetched during calculation; each row hands its name and arguments to the host, whose
// default refuses.

#include "rows_common.hpp"
#include "tabrix/functions/rows.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::external {

using namespace rows_detail;

namespace {

template <const std::string_view& Name>
core::Value ask_host(std::span<const Arg> args, Ctx& ctx) {
  return util::finish(util::Outcome(ctx.external(Name, args)));
}

constexpr std::string_view kWebservice = "WEBSERVICE";
constexpr std::string_view kImage = "IMAGE";
constexpr std::string_view kTranslate = "TRANSLATE";
constexpr std::string_view kDetectLanguage = "DETECTLANGUAGE";
constexpr std::string_view kStockHistory = "STOCKHISTORY";

FunctionSpec row(const std::string_view& name, Impl impl, std::span<const std::uint8_t> kinds,
                 std::string_view syntax, std::string_view description, std::size_t min,
                 std::size_t max, Category cat) {
  return FunctionSpec{name, kinds, {}, syntax, description, min, max, impl, cat, false};
}

}  // namespace

std::vector<FunctionSpec> specs() {
  return {
      row(kWebservice, ask_host<kWebservice>, K1, "WEBSERVICE(url)",
          "Returns the explicitly refreshed HTTP(S) response; no network requests during "
          "calculation.",
          1, 1, Category::Web),
      row(kImage, ask_host<kImage>, K0, "IMAGE(source, [alt_text], [sizing], [height], [width])",
          "Returns an explicitly refreshed image in a cell with optional pixel sizing.", 1, 5,
          Category::Lookup),
      row(kTranslate, ask_host<kTranslate>, K1,
          "TRANSLATE(text, [source_language], [target_language])",
          "Returns the configured translation provider's explicitly refreshed result.", 1, 3,
          Category::Text),
      row(kDetectLanguage, ask_host<kDetectLanguage>, K1, "DETECTLANGUAGE(text)",
          "Returns the configured language provider's explicitly refreshed language code.", 1, 1,
          Category::Text),
      row(kStockHistory, ask_host<kStockHistory>, K0,
          "STOCKHISTORY(stock, start_date, [end_date], [interval], [headers], [property0], "
          "...)",
          "Returns historical market data from an explicitly refreshed or imported provider "
          "snapshot.",
          2, 11, Category::Information),
  };
}

}  // namespace tabrix::functions::external
