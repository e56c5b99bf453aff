// The forecast list: the exponential-smoothing family.

#include "rows_common.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions::ets {

using namespace rows_detail;

namespace {

// The values and the timeline are taken whole; the target dates and options lift.
constexpr std::uint8_t K1001[] = {1, 0, 0, 1};

}  // namespace

std::span<const Binding> bindings();

std::vector<FunctionSpec> specs() {
  constexpr Category S = Category::Statistical;
  std::vector<FunctionSpec> rows = {
      pending_row("FORECAST.ETS", K1001,
                  "FORECAST.ETS(target_date, values, timeline, [seasonality], [data_completion], "
                  "[aggregation])",
                  "Forecasts a value by additive (AAA) exponential smoothing.", 3, 6, S),
      pending_row("FORECAST.ETS.CONFINT", K1001,
                  "FORECAST.ETS.CONFINT(target_date, values, timeline, [confidence_level], "
                  "[seasonality], [data_completion], [aggregation])",
                  "Half-width of the confidence interval around a FORECAST.ETS value.", 3, 7, S),
      pending_row("FORECAST.ETS.SEASONALITY", K001,
                  "FORECAST.ETS.SEASONALITY(values, timeline, [data_completion], [aggregation])",
                  "Length of the repeating pattern detected in a time series.", 2, 4, S),
      pending_row("FORECAST.ETS.STAT", K001,
                  "FORECAST.ETS.STAT(values, timeline, statistic_type, [seasonality], "
                  "[data_completion], [aggregation])",
                  "A statistic of the FORECAST.ETS model: 1 alpha, 2 beta, 3 gamma, 4 MASE, 5 "
                  "SMAPE, 6 MAE, 7 RMSE, 8 step size.",
                  3, 6, S),
  };
  bind(rows, bindings());
  return rows;
}

}  // namespace tabrix::functions::ets
