#pragma once
// The built-in sample workbooks ("sales", "budget", "grades"). A sample is never stored: it
// is built each time by running ordinary commands on a private scratch session, so its
// content is exactly what those commands make of the listed parameters, and a sample can
// never disagree with what the same commands do for a user. Every step runs whatever the
// earlier ones gave; one failed step makes the whole build give nothing, so no partly
// built workbook reaches a user.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
class Session;
}

namespace tabrix::engine::sample {

// The document title of a sample; "Sample" for any other name.
std::string_view title(std::string_view name);
// The finished workbook, its first sheet active with A1 as its active cell; none for an
// unknown name (matched byte for byte) or when any step failed.
std::optional<model::Workbook> build(std::string_view name);

// The step lists, each on the session's active document; true when every step succeeded.
bool sales(Session& session);
bool budget(Session& session);
bool grades(Session& session);

// One step through the pipeline; a failure is reported to the warning sink.
bool run(Session& session, std::string_view id, nlohmann::json params);

// Where "sample: {id} failed: {error}" lines go; none is installed until the program's
// logging is, and then each line is one warning under `kLogTarget`.
using WarnSink = void (*)(std::string_view target, std::string_view line);
void set_warn_sink(WarnSink sink) noexcept;
inline constexpr std::string_view kLogTarget = "tabrix_engine::sample";

}  // namespace tabrix::engine::sample
