#include "tabrix/functions/info.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const Value kT = B(true);
const Value kF = B(false);

TEST(Info, AndOrXorJudgeWhatTheyCollect) {
  check({
      {"AND", args({kT, T("true")}), kT},
      {"AND", args({T("yes")}), kVal},
      {"AND", {ref(A(2, 1, {T("a"), T("b")}))}, kVal},
      {"AND", {ref(A(2, 1, {kT, T("b")}))}, kT},
      {"AND", {direct(kT), omitted()}, kF},     // an omitted argument is FALSE
      {"AND", {ref(Value()), direct(kT)}, kT},  // an empty cell is skipped
      {"AND", {ref(T("FALSE"))}, kVal},         // so is a text cell
      {"AND", args({N(1), E(CellError::Div0), T("x")}), E(CellError::Div0)},
      {"AND", args({A(1, 2, {kT, E(CellError::NA)})}), kNA},
      {"AND", args({A(1, 3, {N(2), Value(), N(-1)})}), kT},
      {"AND", args({N(0)}), kF},
      {"OR", args({A(1, 3, {N(0), T("x"), N(1)})}), kT},
      {"OR", args({A(1, 2, {N(0), kF})}), kF},
      {"OR", args({T("x")}), kVal},
      {"OR", args({kT, E(CellError::Ref)}), E(CellError::Ref)},  // no short cut past errors
      {"XOR", args({kT, kT, kT}), kT},
      {"XOR", args({kT, N(1)}), kF},
      {"XOR", args({A(2, 2, {kT, kF, N(3), T("z")})}), kF},
      {"NOT", args({N(0)}), kT},
      {"NOT", args({T("false")}), kT},
      {"NOT", args({T("x")}), kVal},
      {"NOT", args({E(CellError::Ref)}), E(CellError::Ref)},
      {"NOT", args({A(1, 2, {N(1), N(0)})}), A(1, 2, {kF, kT})},
      {"TRUE", {}, kT},
      {"FALSE", {}, kF},
      {"NA", {}, kNA},
  });
  EXPECT_EQ(info::logicals(args({T("x")})),
            (std::expected<std::vector<bool>, CellError>(std::unexpected(CellError::Value))));
  EXPECT_EQ(info::logicals({}),
            (std::expected<std::vector<bool>, CellError>(std::unexpected(CellError::Value))));
}

TEST(Info, IsFunctionsTestTheKind) {
  check({
      {"ISBLANK", args({T("")}), kF},
      {"ISBLANK", {omitted()}, kT},
      {"ISBLANK", {ref(Value())}, kT},
      {"ISBLANK", args({N(0)}), kF},
      {"ISNONTEXT", {ref(Value())}, kT},
      {"ISNONTEXT", args({T("")}), kF},
      {"ISERR", args({kNA}), kF},
      {"ISERR", args({E(CellError::Ref)}), kT},
      {"ISNA", args({kNA}), kT},
      {"ISNA", args({E(CellError::Ref)}), kF},
      {"ISERROR", args({kNA}), kT},
      {"ISERROR", args({N(1)}), kF},
      {"ISNUMBER", args({T("1")}), kF},
      {"ISNUMBER", args({N(1)}), kT},
      {"ISTEXT", args({T("")}), kT},
      {"ISLOGICAL", args({kT}), kT},
      {"ISLOGICAL", args({N(1)}), kF},
      {"ISNUMBER", args({A(1, 3, {N(1), T("1"), Value()})}), A(1, 3, {kT, kF, kF})},
  });
}

TEST(Info, IsevenAndIsoddReadTheWholePart) {
  check({
      {"ISEVEN", args({N(2.9)}), kT},
      {"ISODD", args({N(-3)}), kT},
      {"ISODD", args({N(-2.5)}), kF},
      {"ISEVEN", {ref(Value())}, kT},
      {"ISEVEN", args({T("4")}), kT},
      {"ISEVEN", args({T(" 4 ")}), kT},
      {"ISEVEN", args({T("x")}), kVal},
      {"ISEVEN", args({kT}), kVal},
      {"ISODD", args({N(1e16)}), E(CellError::Num)},
      {"ISEVEN", args({N(9'007'199'254'740'992.0)}), kT},
      {"ISEVEN", args({N(-9'007'199'254'740'994.0)}), E(CellError::Num)},
      {"ISEVEN", args({E(CellError::Div0)}), E(CellError::Div0)},
      {"ISEVEN", args({A(1, 2, {N(1), N(2)})}), A(1, 2, {kF, kT})},
      // A multi-cell reference where one number is wanted.
      {"ISEVEN", {ref(A(1, 2, {N(1), N(2)}))}, kVal},
  });
  EXPECT_EQ(info::parity(args({N(std::numeric_limits<double>::quiet_NaN())})),
            (std::expected<double, CellError>(std::unexpected(CellError::Num))));
}

TEST(Info, ErrorTypeCodes) {
  const std::pair<CellError, int> codes[] = {
      {CellError::Null, 1},  {CellError::Div0, 2},        {CellError::Value, 3},
      {CellError::Ref, 4},   {CellError::Name, 5},        {CellError::Num, 6},
      {CellError::NA, 7},    {CellError::GettingData, 8}, {CellError::Spill, 9},
      {CellError::Calc, 14}, {CellError::Connect, 10},    {CellError::Blocked, 11},
      {CellError::Circ, 15},
  };
  for (auto [e, code] : codes) EXPECT_EQ(run("ERROR.TYPE", args({E(e)})), N(code)) << code;
  check({
      {"ERROR.TYPE", args({N(5)}), kNA},
      {"ERROR.TYPE", {omitted()}, kNA},
  });
}

TEST(Info, TypeLooksThroughSingleCellReferences) {
  check({
      {"TYPE", {ref(A(1, 1, {T("a")}))}, N(2)},
      {"TYPE", {ref(T("a"))}, N(2)},
      {"TYPE", {ref(A(2, 1, {T("a"), N(1)}))}, N(64)},
      {"TYPE", args({A(1, 1, {N(1)})}), N(64)},
      {"TYPE", args({E(CellError::Div0)}), N(16)},
      {"TYPE", args({kT}), N(4)},
      {"TYPE", args({N(3)}), N(1)},
      {"TYPE", {omitted()}, N(1)},
      {"TYPE", {ref(A(1, 1, {Value()}))}, N(1)},
  });
}

TEST(Info, NConvertsValuesAndArrayConstants) {
  check({
      {"N", args({kT}), N(1)},
      {"N", args({kF}), N(0)},
      {"N", args({T("7")}), N(0)},
      {"N", args({N(-2.5)}), N(-2.5)},
      {"N", {omitted()}, N(0)},
      {"N", args({kNA}), kNA},
      {"N", {ref(A(2, 2, {N(5), N(6), N(7), N(8)}))}, N(5)},
      {"N", {ref(A(1, 2, {E(CellError::Ref), N(6)}))}, E(CellError::Ref)},
      {"N", args({A(2, 2, {N(1), kT, T("a"), N(2)})}), A(2, 2, {N(1), N(1), N(0), N(2)})},
      {"N", args({A(1, 2, {N(1), E(CellError::Div0)})}), A(1, 2, {N(1), E(CellError::Div0)})},
  });
}

TEST(Info, InfoKeys) {
  check({
      {"INFO", args({T("RELEASE")}), T("16.0")},
      {"INFO", args({T(" release")}), kVal},
      {"INFO", args({T("directory")}), T("/")},
      {"INFO", args({T("NumFile")}), N(1)},
      {"INFO", args({T("origin")}), T("$A:$A$1")},
      {"INFO", args({T("osversion")}), T("QARN DORU")},
      {"INFO", args({T("recalc")}), T("Automatic")},
      {"INFO", args({T("system")}), T("pcdos")},
      {"INFO", args({T("memavail")}), kVal},
      {"INFO", args({kNA}), kNA},
  });
}

TEST(Info, HyperlinkShowsTheFriendlyNameOrTheLink) {
  check({
      {"HYPERLINK", {direct(T("x")), omitted()}, T("x")},
      {"HYPERLINK", args({T("x")}), T("x")},
      {"HYPERLINK", {direct(T("x")), ref(Value())}, N(0)},
      {"HYPERLINK", args({T("x"), T("y")}), T("y")},
      {"HYPERLINK", args({T("x"), N(5)}), N(5)},
      {"HYPERLINK", args({T("x"), kNA}), kNA},
      {"HYPERLINK", args({N(12)}), T("12")},
      {"HYPERLINK", args({E(CellError::Ref)}), E(CellError::Ref)},
      {"HYPERLINK", args({A(1, 2, {T("a"), T("b")})}), A(1, 2, {T("a"), T("b")})},
  });
}

TEST(Info, EncodeurlPercentEncodesUtf8Bytes) {
  check({
      {"ENCODEURL", args({T("a /\xC3\xA9")}), T("a%20%2F%C3%A9")},
      {"ENCODEURL", args({T("-._~")}), T("-._~")},
      {"ENCODEURL", args({T("AZaz09")}), T("AZaz09")},
      {"ENCODEURL", args({T("?&=+%")}), T("%3F%26%3D%2B%25")},
      {"ENCODEURL", args({T("")}), T("")},
      {"ENCODEURL", args({N(1.5)}), T("1.5")},
      {"ENCODEURL", args({kNA}), kNA},
  });
  // Each byte may grow to three characters; the result is still a cell's text.
  std::string long_text(11'000, ' ');
  EXPECT_EQ(run("ENCODEURL", args({T(long_text)})), kVal);
}

// A host with a data model that echoes what it was asked.
class CubeCtx : public TestCtx {
 public:
  Value cube(std::string_view name, std::span<const Arg> a) override {
    return T(std::string(name) + "/" + std::to_string(a.size()));
  }
};

TEST(Info, CubeRowsAskTheHost) {
  const std::string_view rows[] = {"CUBEKPIMEMBER",    "CUBEMEMBER", "CUBEMEMBERPROPERTY",
                                   "CUBERANKEDMEMBER", "CUBESET",    "CUBESETCOUNT",
                                   "CUBEVALUE"};
  for (std::string_view name : rows) {
    const FunctionSpec& entry = *lookup(name);
    std::vector<Arg> a(entry.min_args, direct(T("c")));
    // Without a data model there is nothing to find.
    EXPECT_EQ(run(name, a), kNA) << name;
    CubeCtx ctx;
    EXPECT_EQ(call(entry, a, ctx), T(std::string(name) + "/" + std::to_string(a.size())));
  }
  // Taken whole: an array goes to the host as it is.
  CubeCtx ctx;
  EXPECT_EQ(call("CUBEVALUE", args({T("c"), A(1, 2, {T("a"), T("b")})}), ctx), T("CUBEVALUE/2"));
}

// A host that serves external data: it counts the requests and echoes their shape.
class ExternalCtx : public TestCtx {
 public:
  int requests = 0;
  Value external(std::string_view name, std::span<const Arg> a) override {
    ++requests;
    if (name == "WEBSERVICE") return N(std::numeric_limits<double>::infinity());
    std::string s(name);
    for (const Arg& x : a) s += x.value.is_array() ? " array" : " value";
    return T(s);
  }
};

TEST(Info, ExternalDataRowsAskTheHost) {
  // Hosts without external data keep the default and refuse.
  check({
      {"WEBSERVICE", args({T("https://example.com")}), E(CellError::Blocked)},
      {"IMAGE", args({T("x")}), E(CellError::Blocked)},
      {"STOCKHISTORY", args({T("X")}), kVal},
      {"STOCKHISTORY", std::vector<Arg>(12, direct(T("X"))), kVal},
  });
  ExternalCtx ctx;
  EXPECT_EQ(
      call("DETECTLANGUAGE", args({A(1, 3, {T("a"), T("b"), T("c")})}), ctx),
      A(1, 3, {T("DETECTLANGUAGE value"), T("DETECTLANGUAGE value"), T("DETECTLANGUAGE value")}));
  EXPECT_EQ(ctx.requests, 3);
  EXPECT_EQ(call("IMAGE", std::vector<Arg>{ref(A(2, 1, {T("a"), T("b")})), direct(T("alt"))}, ctx),
            T("IMAGE array value"));
  EXPECT_EQ(ctx.requests, 4);
  // The host's answer is finished like any result.
  EXPECT_EQ(call("WEBSERVICE", args({T("u")}), ctx), E(CellError::Num));
}

}  // namespace
}  // namespace tabrix::functions
