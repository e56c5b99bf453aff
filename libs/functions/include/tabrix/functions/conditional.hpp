#pragma once
// The conditional aggregates: SUMIF, SUMIFS, COUNTIF, COUNTIFS, AVERAGEIF, AVERAGEIFS,
// MAXIFS and MINIFS, and the selection helpers beneath them.
//
// Ranges are taken whole (a single value is a 1x1 range) and visited row-major; each
// criterion is read once per call (the criterion arguments are scalar and lifted by the
// caller). A single criterion, or the one pair of a multi-criteria call, must be at most
// 255 UTF-16 units; with two or more pairs longer texts are cut to 255.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::math {

namespace criteria {

// The numbers SUMIF and AVERAGEIF aggregate: for every cell of the range (argument 0)
// meeting the criterion (argument 1), the number at the same row and column of the value
// range (argument 2, unless omitted; only positions both have take part) or else of the
// range itself. Texts, logicals and empty cells are skipped; an error among the selected
// cells ends the call with that error.
std::expected<std::vector<double>, core::CellError> if_numbers(std::span<const Arg> args);

// The numbers SUMIFS, AVERAGEIFS, MAXIFS and MINIFS aggregate: the numbers of the target
// (argument 0) at the positions `criteria_mask` selects from argument 1 on.
std::expected<std::vector<double>, core::CellError> ifs_numbers(std::span<const Arg> args);

// One flag per cell of a rows x cols target, row-major: set where the cell of every
// (criteria range, criterion) pair from argument `first` on meets its criterion. An odd or
// zero number of arguments there, or a criteria range of another shape, is #VALUE!.
// Errors are found pair by pair in argument order.
std::expected<std::vector<std::uint8_t>, core::CellError> criteria_mask(std::span<const Arg> args,
                                                                        std::size_t first,
                                                                        std::size_t rows,
                                                                        std::size_t cols);

// COUNTIF: the number of cells of the range, errors included, that meet the criterion.
std::expected<core::Value, core::CellError> countif(std::span<const Arg> args);

// COUNTIFS: the number of positions every pair selects; the first range gives the shape.
std::expected<core::Value, core::CellError> countifs(std::span<const Arg> args);

}  // namespace criteria

// The registry implementations. Sums add the selected numbers left to right from zero;
// nothing selected gives 0, except for the averages, which give #DIV/0!.
core::Value sumif(std::span<const Arg> args, Ctx& ctx);
core::Value sumifs(std::span<const Arg> args, Ctx& ctx);
core::Value countif(std::span<const Arg> args, Ctx& ctx);
core::Value countifs(std::span<const Arg> args, Ctx& ctx);
core::Value averageif(std::span<const Arg> args, Ctx& ctx);
core::Value averageifs(std::span<const Arg> args, Ctx& ctx);
core::Value maxifs(std::span<const Arg> args, Ctx& ctx);
core::Value minifs(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
