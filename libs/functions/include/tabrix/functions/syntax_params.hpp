#pragma once
// The parameters of a function as its syntax text names them, for the function-arguments
// dialog: which fields to show for a number of arguments, how to keep room for one more
// repetition, which argument texts go back into the formula, and a parameter's help.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabrix::functions::params {

struct Param {
  std::string name;       // as written, for example criteria_range1
  bool optional = false;  // written inside square brackets

  friend bool operator==(const Param&, const Param&) = default;
};

// A parsed syntax text such as "SUMIFS(sum_range, criteria_range1, criteria1, ...)".
struct Params {
  // The group of parameters the "..." repeats: (first position, length).
  std::optional<std::pair<std::size_t, std::size_t>> repeat;
  std::vector<Param> params;  // in written order, without the "..."

  // No "(", or no ")" closing the text, gives no parameters and no repeat.
  static Params parse(std::string_view syntax);

  // The fields to show for `count` argument texts (at most 255): the repeating group
  // repeated often enough, at least once; without a group, one optional "argN" field for
  // each text beyond the parameters.
  std::vector<Param> fields(std::size_t count) const;

  // Pads the dialog's texts: up to the number of parameters, then whole repetitions of the
  // group, and one empty repetition on offer unless the last one is empty already or the
  // list is full. More than 255 texts are cut to 255.
  void arrange(std::vector<std::string>& texts) const;

  // The trimmed texts to write into the formula: trailing empty texts are dropped, but the
  // formula keeps at least the `given` arguments it had when the dialog opened, and the
  // parameters after the repeating group keep their places.
  std::vector<std::string> written_keeping(std::span<const std::string> texts,
                                           std::size_t given) const;
};

// The number at the end of a parameter name (criteria_range12: 12); nothing when the name
// does not end in a digit or the number does not fit in 64 bits.
std::optional<std::uint64_t> index(std::string_view name);

// The k-th repetition of a group parameter: k = 0 is the parameter itself; otherwise the
// name's stem with its number (1 when it has none) plus k, optional.
Param instance(const Param& param, std::size_t k);

// The help sentence of a parameter of one of the common functions, found by the function's
// name (ASCII case ignored) and the parameter's stem; nothing for the others.
std::optional<std::string_view> describe(std::string_view function, std::string_view param);

}  // namespace tabrix::functions::params
