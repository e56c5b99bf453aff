// The financial list. Rows whose implementation is not bound answer as unknown functions.

#include "rows_common.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions::financial {

using namespace rows_detail;

namespace {

// MIRR: the cash flows are taken whole, both rates lift.
constexpr std::uint8_t K011[] = {0, 1, 1};

FunctionSpec row(std::string_view name, std::string_view syntax, std::string_view description,
                 std::size_t min, std::size_t max, std::span<const std::uint8_t> kinds = K1,
                 Category cat = Category::Financial) {
  return pending_row(name, kinds, syntax, description, min, max, cat);
}

}  // namespace

// The annuity, cash-flow, coupon and euro rows.
std::span<const Binding> bindings();
// Discounted securities and accrued interest; coupon bonds; depreciation.
std::span<const Binding> securities_bindings();
std::span<const Binding> bond_bindings();
std::span<const Binding> depreciation_bindings();

std::vector<FunctionSpec> specs() {
  std::vector<FunctionSpec> rows = {
      row("PMT", "PMT(rate, nper, pv, [fv], [type])",
          "Payment per period of a loan or annuity at a constant rate.", 3, 5),
      row("IPMT", "IPMT(rate, per, nper, pv, [fv], [type])",
          "Interest part of the payment of one period of an annuity.", 4, 6),
      row("PPMT", "PPMT(rate, per, nper, pv, [fv], [type])",
          "Principal part of the payment of one period of an annuity.", 4, 6),
      row("PV", "PV(rate, nper, pmt, [fv], [type])", "Present value of an annuity.", 3, 5),
      row("FV", "FV(rate, nper, pmt, [pv], [type])", "Future value of an annuity.", 3, 5),
      row("NPER", "NPER(rate, pmt, pv, [fv], [type])", "Number of periods of an annuity.", 3, 5),
      row("RATE", "RATE(nper, pmt, pv, [fv], [type], [guess])",
          "Interest rate per period of an annuity, found iteratively.", 3, 6),
      row("CUMIPMT", "CUMIPMT(rate, nper, pv, start_period, end_period, type)",
          "Cumulative interest paid on a loan between two periods.", 6, 6),
      row("CUMPRINC", "CUMPRINC(rate, nper, pv, start_period, end_period, type)",
          "Cumulative principal paid on a loan between two periods.", 6, 6),
      row("NPV", "NPV(rate, value1, [value2], ...)",
          "Net present value of periodic cash flows at a discount rate.", 2, kUnlimited, K10),
      row("XNPV", "XNPV(rate, values, dates)", "Net present value of cash flows on specific dates.",
          3, 3, K100),
      row("IRR", "IRR(values, [guess])", "Internal rate of return of periodic cash flows.", 1, 2,
          K01),
      row("XIRR", "XIRR(values, dates, [guess])",
          "Internal rate of return of cash flows on specific dates.", 2, 3, K001),
      row("MIRR", "MIRR(values, finance_rate, reinvest_rate)",
          "Modified internal rate of return using separate borrow and reinvest rates.", 3, 3, K011),
      row("FVSCHEDULE", "FVSCHEDULE(principal, schedule)",
          "Future value of a principal after a series of compound interest rates.", 2, 2, K10),
      row("EFFECT", "EFFECT(nominal_rate, npery)",
          "Effective annual interest rate of a nominal rate.", 2, 2),
      row("NOMINAL", "NOMINAL(effect_rate, npery)",
          "Nominal annual interest rate of an effective rate.", 2, 2),
      row("ISPMT", "ISPMT(rate, per, nper, pv)",
          "Interest paid in one period of a loan repaid in equal principal parts.", 4, 4),
      row("PDURATION", "PDURATION(rate, pv, fv)",
          "Number of periods an investment needs to reach a value.", 3, 3),
      row("RRI", "RRI(nper, pv, fv)",
          "Equivalent interest rate per period for the growth of an investment.", 3, 3),
      row("DOLLARDE", "DOLLARDE(fractional_dollar, fraction)",
          "Converts a price written as a whole part and a fraction to a decimal number.", 2, 2),
      row("DOLLARFR", "DOLLARFR(decimal_dollar, fraction)",
          "Converts a decimal price to a whole part and a fraction.", 2, 2),
      row("SLN", "SLN(cost, salvage, life)", "Straight-line depreciation for one period.", 3, 3),
      row("SYD", "SYD(cost, salvage, life, per)", "Sum-of-years'-digits depreciation for a period.",
          4, 4),
      row("DB", "DB(cost, salvage, life, period, [month])",
          "Fixed-declining-balance depreciation for a period.", 4, 5),
      row("DDB", "DDB(cost, salvage, life, period, [factor])",
          "Double-declining-balance (or other factor) depreciation for a period.", 4, 5),
      row("VDB", "VDB(cost, salvage, life, start_period, end_period, [factor], [no_switch])",
          "Declining-balance depreciation over any span of periods, switching to straight line.", 5,
          7),
      row("AMORLINC",
          "AMORLINC(cost, date_purchased, first_period, salvage, period, rate, [basis])",
          "French linear depreciation prorated for the first period.", 6, 7),
      row("AMORDEGRC",
          "AMORDEGRC(cost, date_purchased, first_period, salvage, period, rate, [basis])",
          "French degressive depreciation with a life-based coefficient.", 6, 7),
      row("ACCRINT",
          "ACCRINT(issue, first_interest, settlement, rate, par, frequency, [basis], "
          "[calc_method])",
          "Accrued interest of a security paying periodic interest.", 6, 8),
      row("ACCRINTM", "ACCRINTM(issue, settlement, rate, [par], [basis])",
          "Accrued interest of a security paying interest at maturity.", 3, 5),
      row("COUPDAYBS", "COUPDAYBS(settlement, maturity, frequency, [basis])",
          "Days from the start of the coupon period to the settlement date.", 3, 4),
      row("COUPDAYS", "COUPDAYS(settlement, maturity, frequency, [basis])",
          "Days in the coupon period that holds the settlement date.", 3, 4),
      row("COUPDAYSNC", "COUPDAYSNC(settlement, maturity, frequency, [basis])",
          "Days from the settlement date to the next coupon date.", 3, 4),
      row("COUPNCD", "COUPNCD(settlement, maturity, frequency, [basis])",
          "The next coupon date after the settlement date.", 3, 4),
      row("COUPPCD", "COUPPCD(settlement, maturity, frequency, [basis])",
          "The last coupon date on or before the settlement date.", 3, 4),
      row("COUPNUM", "COUPNUM(settlement, maturity, frequency, [basis])",
          "Number of coupons payable between the settlement date and maturity.", 3, 4),
      row("DISC", "DISC(settlement, maturity, pr, redemption, [basis])",
          "Discount rate of a security.", 4, 5),
      row("PRICEDISC", "PRICEDISC(settlement, maturity, discount, redemption, [basis])",
          "Price per 100 face value of a discounted security.", 4, 5),
      row("YIELDDISC", "YIELDDISC(settlement, maturity, pr, redemption, [basis])",
          "Annual yield of a discounted security.", 4, 5),
      row("INTRATE", "INTRATE(settlement, maturity, investment, redemption, [basis])",
          "Interest rate of a fully invested security.", 4, 5),
      row("RECEIVED", "RECEIVED(settlement, maturity, investment, discount, [basis])",
          "Amount received at maturity for a fully invested security.", 4, 5),
      row("TBILLPRICE", "TBILLPRICE(settlement, maturity, discount)",
          "Price per 100 face value of a Treasury bill.", 3, 3),
      row("TBILLYIELD", "TBILLYIELD(settlement, maturity, pr)", "Yield of a Treasury bill.", 3, 3),
      row("TBILLEQ", "TBILLEQ(settlement, maturity, discount)",
          "Bond-equivalent yield of a Treasury bill.", 3, 3),
      row("PRICEMAT", "PRICEMAT(settlement, maturity, issue, rate, yld, [basis])",
          "Price per 100 face value of a security paying interest at maturity.", 5, 6),
      row("YIELDMAT", "YIELDMAT(settlement, maturity, issue, rate, pr, [basis])",
          "Annual yield of a security paying interest at maturity.", 5, 6),
      row("PRICE", "PRICE(settlement, maturity, rate, yld, redemption, frequency, [basis])",
          "Price per 100 face value of a security paying periodic interest.", 6, 7),
      row("YIELD", "YIELD(settlement, maturity, rate, pr, redemption, frequency, [basis])",
          "Yield of a security paying periodic interest.", 6, 7),
      row("DURATION", "DURATION(settlement, maturity, coupon, yld, frequency, [basis])",
          "Macaulay duration of a security with periodic interest.", 5, 6),
      row("MDURATION", "MDURATION(settlement, maturity, coupon, yld, frequency, [basis])",
          "Modified duration of a security with periodic interest.", 5, 6),
      row("ODDFPRICE",
          "ODDFPRICE(settlement, maturity, issue, first_coupon, rate, yld, redemption, "
          "frequency, [basis])",
          "Price per 100 face value of a security with an odd first period.", 8, 9),
      row("ODDFYIELD",
          "ODDFYIELD(settlement, maturity, issue, first_coupon, rate, pr, redemption, "
          "frequency, [basis])",
          "Yield of a security with an odd first period.", 8, 9),
      row("ODDLPRICE",
          "ODDLPRICE(settlement, maturity, last_interest, rate, yld, redemption, frequency, "
          "[basis])",
          "Price per 100 face value of a security with an odd last period.", 7, 8),
      row("ODDLYIELD",
          "ODDLYIELD(settlement, maturity, last_interest, rate, pr, redemption, frequency, "
          "[basis])",
          "Yield of a security with an odd last period.", 7, 8),
      row("EUROCONVERT",
          "EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])",
          "Converts between the euro and the former euro member currencies at the fixed rates.", 3,
          5, K1, Category::AddIn),
  };
  bind(rows, bindings());
  bind(rows, securities_bindings());
  bind(rows, bond_bindings());
  bind(rows, depreciation_bindings());
  return rows;
}

}  // namespace tabrix::functions::financial
