#pragma once
// The one property every JSON record reader must keep, checked on any text:
//
//   - the three inputs agree: text read directly, the same text captured whole and read
//     again, and the document tree of the text all give the same record, or all refuse
//     it (a tree may accept what the text refuses, since a tree has no repeated keys
//     and no leftover elements; then the tree's own text must give what the tree gives);
//   - what reads is written, the written text reads back to an equal record, and writing
//     that record again gives the same bytes.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tabrix/core/json.hpp"

namespace tabrix::fuzz {

// `Read(JsonIn&) -> JsonResult<T>`; `Same(const T&, const T&) -> bool`; T has a
// `json_write(JsonWriter&, const T&)` found by argument-dependent lookup.
template <class Read, class Same>
void check_json_reader(std::string_view text, Read read, Same same,
                       std::size_t max_depth = core::kJsonMaxDepth) {
  using core::JsonIn;
  using core::JsonWriter;

  const auto write = [](const auto& record) {
    std::string out;
    JsonWriter w(out);
    json_write(w, record);
    FUZZ_CHECK(!w.failed(),
               "a record that was read cannot be written: " + std::string(w.finish().error()));
    return out;
  };

  const auto direct = core::json_from_text(text, read, max_depth);

  // Captured whole, then read again from the capture.
  core::JsonCapture capture;
  const auto captured = core::read_json_text(
      text,
      [&](JsonIn& in) -> core::JsonResult<void> {
        auto c = in.capture_value();
        if (!c) return std::unexpected(std::move(c.error()));
        capture = *c;
        return {};
      },
      max_depth);
  if (captured) {
    const auto again = core::json_from_buffered(capture, read);
    FUZZ_CHECK(again.has_value() == direct.has_value(),
               "text and captured value disagree: " + (direct ? "captured refused: " + again.error()
                                                              : "text refused: " + direct.error()));
    if (direct) FUZZ_CHECK(same(*direct, *again), "captured value reads differently");
  } else {
    FUZZ_CHECK(!direct, "the reader accepted text that cannot be captured: " + captured.error());
  }

  // The document tree.
  nlohmann::json tree;
  const auto parsed = core::parse_json_tree(text, tree, max_depth);
  FUZZ_CHECK(parsed.has_value() || !direct,
             "the reader accepted text that is no JSON document: " + parsed.error());
  if (parsed) {
    const auto from_tree = core::json_from_tree(tree, read, max_depth);
    if (direct) {
      FUZZ_CHECK(from_tree.has_value(), "text reads but its tree does not: " + from_tree.error());
      FUZZ_CHECK(same(*direct, *from_tree), "text and tree read differently");
    }
    std::string tree_text;
    {
      JsonWriter w(tree_text);
      core::json_write_tree(w, tree);
      FUZZ_CHECK(!w.failed(), "a parsed tree cannot be written");
    }
    const auto via_text = core::json_from_text(tree_text, read, max_depth);
    FUZZ_CHECK(
        via_text.has_value() == from_tree.has_value(),
        "a tree and its own text disagree: " + (from_tree ? via_text.error() : from_tree.error()) +
            "\n  " + escaped(tree_text));
    if (from_tree)
      FUZZ_CHECK(same(*from_tree, *via_text), "a tree and its own text read differently");
  }

  if (!direct) return;
  const std::string first = write(*direct);
  const auto back = core::json_from_text(first, read, max_depth);
  FUZZ_CHECK(back.has_value(),
             "written text does not read back: " + back.error() + "\n  " + escaped(first));
  FUZZ_CHECK(same(*direct, *back), "written text reads back different: " + escaped(first));
  const std::string second = write(*back);
  FUZZ_CHECK(first == second,
             "writing again changes the text:\n  " + escaped(first) + "\n  " + escaped(second));
}

// The reader of a record type through its `json_read` overload.
template <class T>
inline constexpr auto read_record = [](core::JsonIn& in) -> core::JsonResult<T> {
  T value{};
  if (auto r = json_read(in, value); !r) return std::unexpected(std::move(r.error()));
  return value;
};

// For records compared by operator==.
inline constexpr auto kEqual = [](const auto& a, const auto& b) { return a == b; };

}  // namespace tabrix::fuzz
