#pragma once
// The element tree every package reader walks, and the one parser that builds it.
//
// Parts are small trees except for their large repeating elements (worksheet rows, shared
// strings), which the parser hands to a callback as each one completes and then forgets, so
// what is held stays bounded by the elements still open. The tolerance rules are fixed:
// stray or mismatched end tags, unclosed elements at the end, a second root, unknown entity
// references and malformed attributes are accepted; bad UTF-8 in text content, unreadable
// markup, more than 1,000,000 held elements and more than 256 open levels are not.
//
// Namespaces are not resolved: prefixes are cut off names ("r:id" is "id"). The accessors
// look at the first attribute or child of a name only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/task.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/error.hpp"

namespace tabrix::xlsx::xml {

inline constexpr std::uint64_t kMaxElements = 1'000'000;
inline constexpr std::size_t kMaxDepth = 256;
inline constexpr std::size_t kReadBlock = 32'768;

struct El {
  std::string name;  // local name
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<El> children;
  std::string text;  // own character content, never trimmed

  std::optional<std::string_view> attr(std::string_view n) const noexcept;
  const El* child(std::string_view n) const noexcept;
  const El* path(std::initializer_list<std::string_view> names) const noexcept;
  std::optional<std::string_view> child_val(std::string_view n) const noexcept;
  std::optional<double> attr_f64(std::string_view n) const noexcept;
  std::optional<std::int64_t> attr_i64(std::string_view n) const noexcept;
  std::optional<std::uint32_t> attr_u32(std::string_view n) const noexcept;
  std::optional<bool> attr_bool(std::string_view n) const noexcept;

  friend bool operator==(const El&, const El&) = default;
};

// ASCII white space (space, tab, line feed, vertical tab, form feed, carriage return)
// removed at both ends.
std::string_view trim_ascii(std::string_view s) noexcept;

// The typed readings of attribute text, shared with the readers that scan bytes directly.
std::optional<double> read_f64(std::string_view text) noexcept;
std::optional<std::int64_t> read_i64(std::string_view text) noexcept;
std::optional<std::uint32_t> read_u32(std::string_view text) noexcept;
std::optional<bool> read_bool(std::string_view text) noexcept;

// Gets each completed element of a streamed name; an error stops the parse.
using StreamCallback = std::function<Result<void>(El&&)>;

// Offered the input buffered from a streamed element's start tag on, before the element is
// parsed, with the number of elements the parser may still hold. It answers with the
// length of the element it took whole (start tag through the first end tag of its name),
// 0 to let the parser build the element and call the stream callback, or `kRawMore` when
// the buffered bytes end before it could decide (it is offered more, or, at the end of the
// input, nothing). It must leave alone what it cannot read exactly as the parser would: a
// nested element of the same name, comments, CDATA, processing instructions, and elements
// that would break the element limit.
inline constexpr std::size_t kRawMore = SIZE_MAX;
using RawHook = std::function<Result<std::size_t>(std::string_view, std::uint64_t room)>;

// A source of part bytes; the read errors become `Zip` failures of the parse.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual core::ReadResult read(std::span<std::byte> buf) = 0;
};

// Set when the input ended with elements still open (their end tags were supplied).
struct ParseNotes {
  bool unclosed = false;
};

Result<El> parse(std::string_view bytes, ParseNotes* notes = nullptr);
Result<El> parse_streaming(std::string_view bytes, std::span<const std::string_view> stream,
                           const StreamCallback& callback, ParseNotes* notes = nullptr);
Result<El> parse_reader(ByteReader& reader, std::span<const std::string_view> stream,
                        const StreamCallback& callback, ParseNotes* notes = nullptr,
                        const RawHook* raw = nullptr);

// The part's bytes as UTF-8 text: a byte-order mark or the first four bytes decide between
// UTF-8 and either UTF-16 order. UTF-8 is not checked here.
std::string to_utf8(std::string_view bytes);
// The same text without a copy where none is needed: UTF-16 is decoded into `storage`, any
// other input is viewed in place (after its UTF-8 byte-order mark).
std::string_view utf8_text(std::string_view bytes, std::string& storage);

// An attribute value as written between its quotes, with character and entity references
// resolved and tab, carriage return and line feed read as spaces; nothing when a reference
// names no character or predefined entity.
std::optional<std::string> decode_attr(std::string_view raw);

// The five predefined entities.
std::optional<char> named_entity(std::string_view name) noexcept;

// "_xHHHH_" escapes of stored strings decoded; lone surrogates stay as written.
std::string decode_xstring(std::string_view text);

struct Phonetics {
  std::vector<model::PhoneticRun> runs;
  std::optional<model::PhoneticProps> props;
};
// The phonetic runs and properties of a string item over its base text.
Phonetics phonetic_data(const El& item, std::string_view base);

// --- Writing ------------------------------------------------------------------------------

void push_esc(std::string& out, std::string_view text);
std::string esc(std::string_view text);
std::string esc_attr(std::string_view text);
void push_esc_attr(std::string& out, std::string_view text);
void push_num(std::string& out, double x);
std::string num(double x);
std::string t_el(std::string_view text);
void push_a1(std::string& out, std::uint32_t row, std::uint32_t col);
std::string encode_xstring(std::string_view text);
// Longer than 32,767 UTF-16 units.
bool exceeds_cell_text(std::string_view text) noexcept;
// The plain text of a string item: its "t" children and the "t" children of its runs.
std::string rich_text(const El& item);

}  // namespace tabrix::xlsx::xml
