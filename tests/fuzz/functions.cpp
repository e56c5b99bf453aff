// Every worksheet function of the registry with arbitrary arguments. Whatever a call
// returns must be storable as it stands: numbers finite and never -0, texts no longer than
// a cell holds (and valid UTF-8 whenever every text given was), inside arrays too.
//
// Input: two bytes choose the function, one byte the argument count, then each argument is
// a kind byte followed by what that kind needs (see `Args`).

#include <cmath>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace {

using namespace tabrix;
using core::Value;

class FuzzCtx final : public functions::Ctx {
 public:
  explicit FuzzCtx(core::DateSystem system) : system_(system) {}
  core::DateSystem date_system() override { return system_; }
  double now_serial() override { return 45000.5; }
  // A fixed sequence, so that a saved input replays the same way.
  double random() override {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  core::DateSystem system_;
  std::uint64_t state_ = 1;
};

// Numbers functions treat specially: bounds of domains, counts, dates, the largest and
// smallest doubles.
constexpr double kNumbers[] = {0,     1,    -1,    0.5,      2,       3,     10,     -0.5,
                               100,   255,  256,   1e15,     -1e15,   1e308, -1e308, 1e-308,
                               45000, 1e10, 0.999, 1.0001,   64,      1e-15, 32767,  -2,
                               7,     0.25, 1e100, 4.9e-324, 2958465, 1e6,   12,     1900};
constexpr std::string_view kTexts[] = {"",           "a",    "abc",  "A1", "1",    "x*y?",
                                       "2024-01-31", "TRUE", "#N/A", "é",  "日本", "  1,5 ",
                                       "1E+3",       "=",    "~*",   ">5"};

class Args {
 public:
  explicit Args(fuzz::Bytes& in) : in_(in) {}

  bool texts_valid = true;

  functions::Arg arg() {
    const std::uint8_t kind = in_.byte();
    const bool from_reference = kind & 0x80;
    if ((kind & 0x7F) % 9 == 8) {
      const std::size_t rows = 1 + in_.byte() % 3;
      const std::size_t cols = 1 + in_.byte() % 3;
      std::vector<Value> data;
      for (std::size_t i = 0; i < rows * cols; ++i) data.push_back(scalar(in_.byte()));
      return functions::Arg{Value::array(*core::Array::make(rows, cols, std::move(data))),
                            from_reference};
    }
    if ((kind & 0x7F) % 9 == 0) return functions::Arg{};  // omitted
    return functions::Arg{scalar(kind), from_reference};
  }

 private:
  Value scalar(std::uint8_t kind) {
    switch ((kind & 0x7F) % 9) {
      case 1:
        return Value::number(kNumbers[in_.byte() % std::size(kNumbers)]);
      case 2: {
        const double x = in_.raw_double();
        return Value::number(std::isfinite(x) ? x : 0.0);
      }
      case 3:
        return Value::number(static_cast<std::int8_t>(in_.byte()));
      case 4:
        return Value::text(kTexts[in_.byte() % std::size(kTexts)]);
      case 5: {
        const std::string_view t = in_.text(24);
        texts_valid = texts_valid && core::utf8_valid(t);
        return Value::text(t);
      }
      case 6:
        return Value::boolean(in_.byte() & 1);
      case 7:
        return Value::error(static_cast<core::CellError>(in_.byte() % core::kCellErrorCount));
      default:
        return Value();
    }
  }

  fuzz::Bytes& in_;
};

void check_result(const Value& v, std::string_view name, bool texts_valid) {
  const auto one = [&](const Value& x) {
    if (x.is_number()) {
      const double n = x.as_number();
      FUZZ_CHECK(std::isfinite(n), std::string(name) + " returned a number that is not finite");
      FUZZ_CHECK(!(n == 0 && std::signbit(n)), std::string(name) + " returned -0");
    } else if (x.is_text()) {
      const std::string_view t = x.as_text();
      FUZZ_CHECK(!texts_valid || core::utf8_valid(t),
                 std::string(name) + " returned invalid UTF-8: " + fuzz::escaped(t));
      FUZZ_CHECK(core::utf8_char_count(t) <= functions::util::kMaxTextLength,
                 std::string(name) + " returned a text longer than a cell holds");
    }
  };
  if (!v.is_array()) return one(v);
  const core::Array& a = v.as_array();
  FUZZ_CHECK(a.rows() * a.cols() == a.data().size() && !a.data().empty(),
             std::string(name) + " returned a malformed array");
  for (const Value& x : a.data()) {
    FUZZ_CHECK(!x.is_array(), std::string(name) + " returned an array inside an array");
    one(x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const auto rows = functions::rows();
  const std::size_t pick = (std::size_t{in.byte()} << 8 | in.byte()) % rows.size();
  const functions::FunctionSpec& entry = rows[pick];
  const std::uint8_t count_byte = in.byte();
  const auto system = (count_byte & 0x80) ? core::DateSystem::D1904 : core::DateSystem::D1900;
  // Mostly a count the function takes; now and then one it refuses.
  std::size_t count = count_byte & 0x0F;
  if (!(count_byte & 0x40)) {
    const std::size_t span = entry.max_args == functions::kUnlimited
                                 ? 6
                                 : std::min<std::size_t>(entry.max_args - entry.min_args, 6);
    count = entry.min_args + count % (span + 1);
  }

  Args make(in);
  std::vector<functions::Arg> args;
  for (std::size_t i = 0; i < count; ++i) args.push_back(make.arg());

  FuzzCtx ctx(system);
  check_result(functions::call(entry, args, ctx), entry.name, make.texts_valid);
  return 0;
}
