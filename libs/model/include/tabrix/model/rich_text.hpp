#pragma once
// Rich text: a cell's plain text cut into consecutive runs, each with a partial font whose
// unset fields mean "as the cell's font".
//
// A rich text is consistent (`is_valid`) when it has at most 32,768 runs, every set run size
// is finite and in (0, 409] points, its text is valid UTF-8 and the run texts joined equal
// the text. Cells keep a rich text only while it is consistent and agrees with their value;
// readers and `from_runs` do not test it, so that callers decide what to do with the rest.
//
// JSON: {"text": "...", "runs": [{"text": "...", "font": {...}}]}. A run font writes "name",
// "size", "bold", "italic", "underline", "strike", "color" and "vert" always (null when
// unset) and "family", "charset", "scheme" only when set, in declared order; every key may be
// left out when reading.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/font.hpp"

namespace tabrix::model {

inline constexpr std::size_t kMaxRichRuns = 32'768;
inline constexpr float kMaxRichFontSize = 409.0f;

// The partial font of a run. Unset is distinct from every value: a set Underline::None
// removes the cell's underline, an unset underline keeps it.
struct RichFont {
  std::optional<std::string> name;
  std::optional<std::int32_t> family;   // kept with the run, not interpreted
  std::optional<std::int32_t> charset;  // kept with the run, not interpreted
  std::optional<RichFontScheme> scheme;
  std::optional<float> size;  // points
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<Underline> underline;
  std::optional<bool> strike;
  std::optional<Color> color;
  std::optional<VertAlign> vert;

  // Field by field in declared order; sizes as floats, so a NaN size equals nothing.
  friend bool operator==(const RichFont&, const RichFont&) = default;

  // True when no field is set (the font used where no run gives one).
  bool empty() const noexcept { return *this == RichFont{}; }

  // The complete font of a run over the cell's font `base`. Name, size, weight, slant,
  // underline, strike, colour and vertical position come from the run where set; character
  // set and family always from the base. Without a run scheme the base's metadata is shared
  // and its minor-font flag kept, unless the run renames the font to something other than the
  // base's name (ASCII case ignored). With a run scheme the metadata is a new record (the
  // base's, or an empty one) carrying the resolved name and the scheme, and the font follows
  // the minor font exactly when the scheme is minor.
  Font resolve(const Font& base) const;
};

struct RichTextRun {
  std::string text;
  RichFont font;

  friend bool operator==(const RichTextRun&, const RichTextRun&) = default;
};

// Appends `piece` in `font`, merging it into the last run when that run's font is equal;
// an empty piece changes nothing. The only operation that merges runs.
void append_run(std::vector<RichTextRun>& runs, std::string_view piece, const RichFont& font);

struct RichText {
  // The whole plain text, shared by copies; an empty handle stands for the empty text.
  core::Shared<std::string> text;
  std::vector<RichTextRun> runs;

  std::string_view plain() const noexcept {
    // Never a null view: some writers copy from the pointer even for no bytes.
    return text ? std::string_view(*text) : std::string_view("");
  }

  // The text is the run texts joined; the runs are kept as given (no merging, no test).
  static RichText from_runs(std::vector<RichTextRun> runs);

  bool is_valid() const noexcept;

  // The rich text for a new plain text, keeping the formatting of the characters that did
  // not change: the common prefix and suffix (whole characters) keep their runs, inserted
  // characters take the font of the character before them (of the first character for an
  // edit at the start). Nothing when this rich text or the result is not consistent, or the
  // new text is not valid UTF-8. An unchanged text shares this rich text's text.
  std::optional<RichText> edited_text(std::string_view new_text) const;

  // Equal texts byte for byte and equal run lists.
  friend bool operator==(const RichText& a, const RichText& b) noexcept {
    return a.plain() == b.plain() && a.runs == b.runs;
  }
};

// A run font's size as JSON text: the shortest text that reads back as the same float.
// The size must be finite.
std::string rich_size_text(float size);

// A non-finite run size has no JSON form: the writer fails ("cannot write a non-finite
// number") rather than write a null that would read back as an unset size.
void json_write(core::JsonWriter& w, const RichFont& f);
void json_write(core::JsonWriter& w, const RichTextRun& r);
void json_write(core::JsonWriter& w, const RichText& t);

core::JsonResult<void> json_read(core::JsonIn& in, RichFont& out);
core::JsonResult<void> json_read(core::JsonIn& in, RichTextRun& out);
core::JsonResult<void> json_read(core::JsonIn& in, RichText& out);

}  // namespace tabrix::model
