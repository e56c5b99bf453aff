#pragma once
// The statistical tests CHISQ.TEST, T.TEST, F.TEST and Z.TEST and the confidence-interval
// half-widths CONFIDENCE.NORM and CONFIDENCE.T. The tests read whole arrays of
// observations, form a statistic and give its p-value; sums and means are plain
// left-to-right sums and variances two-pass. Each evaluator reads its own arguments and
// returns a finite number or the error the function ends with (not yet finished).

#include <span>

#include "tabrix/functions/distributions.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::distributions {

// CHISQ.TEST, CHITEST: the right tail of χ² over paired cells of two equally shaped arrays.
Result chisq_test(std::span<const Arg> args);
// T.TEST, TTEST: tails 1 or 2; type 1 paired, 2 equal variances, 3 unequal (Welch).
Result t_test(std::span<const Arg> args);
// F.TEST, FTEST: the two-tailed probability that the two variances do not differ.
Result f_test(std::span<const Arg> args);
// Z.TEST, ZTEST: the one-tailed probability of the mean against x, with the sample's
// standard deviation unless sigma is given.
Result z_test(std::span<const Arg> args);
// CONFIDENCE, CONFIDENCE.NORM: σ·Φ⁻¹(1 − α/2)/√n.
Result confidence_norm(std::span<const Arg> args);
// CONFIDENCE.T: σ·t/√n with t the two-tailed Student's t quantile at α for n − 1 degrees.
Result confidence_t(std::span<const Arg> args);

}  // namespace tabrix::functions::stat::distributions
