// Pattern text reaches the regular-expression pre-pass straight from formulas. The pre-pass
// must never fail on any bytes, must keep valid text valid, and the three functions must
// answer every pattern (a value or an error) on any text, within the work bound.
//
// Input: one byte (bit 0: case-insensitive; bits 1-2: which function), the pattern, a zero
// byte, the text.

#include "tabrix/functions/regex.hpp"

#include "fuzz_check.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/util.hpp"

namespace {

using namespace tabrix;
using core::Value;

class Ctx final : public functions::Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 45000.5; }
  double random() override { return 0.5; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tabrix::fuzz::escaped;
  tabrix::fuzz::Bytes in(data, size);
  const std::uint8_t mode = in.byte();
  const std::string_view pattern = in.until('\0');
  const std::string_view text = in.rest();
  const std::string story = "pattern " + escaped(pattern) + " text " + escaped(text);

  const auto prepared = functions::regex::prepare(pattern);
  if (prepared && core::utf8_valid(pattern))
    FUZZ_CHECK(core::utf8_valid(*prepared), "prepared pattern not valid UTF-8: " + story);
  // Every text of the system is valid UTF-8; the functions only ever see such text.
  if (!core::utf8_valid(pattern) || !core::utf8_valid(text)) return 0;

  const bool ci = mode & 1;
  std::vector<functions::Arg> args;
  Value r;
  Ctx ctx;
  switch ((mode >> 1) & 3) {
    case 0:
      args = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(ci)}};
      r = functions::call("REGEXTEST", args, ctx);
      FUZZ_CHECK(r.is_bool() || r.is_error(), "REGEXTEST: " + story);
      if (r.is_bool()) FUZZ_CHECK(prepared.has_value(), "refused pattern matched: " + story);
      break;
    case 1:
      args = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(1)}, {Value::number(ci)}};
      r = functions::call("REGEXEXTRACT", args, ctx);
      break;
    case 2:
      args = {{Value::text(text)}, {Value::text(pattern)}, {Value::number(2)}, {Value::number(ci)}};
      r = functions::call("REGEXEXTRACT", args, ctx);
      break;
    default:
      args = {{Value::text(text)}, {Value::text(pattern)}, {Value::text("<$1${name}$0>")}};
      r = functions::call("REGEXREPLACE", args, ctx);
      if (r.is_text())
        FUZZ_CHECK(core::utf8_valid(r.as_text()) &&
                       core::utf8_char_count(r.as_text()) <= functions::util::kMaxTextLength,
                   "REGEXREPLACE result: " + story);
      break;
  }
  return 0;
}
