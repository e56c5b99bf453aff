#pragma once
// Small records the session keeps: the cell-entry mode, the record of the last copy or cut,
// and the password of an encrypted document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/shared.hpp"

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::engine {

// What the interface's cell editor is doing; the text form is the name.
enum class Mode : std::uint8_t { Ready, Enter, Edit, Point };
std::string_view mode_text(Mode mode) noexcept;

// The last copy or cut. The workbook stays shared with the document it came from, unless
// filtered or separate pieces were joined into a private copy.
struct Clipboard {
  std::string text;                    // the copied cells as display text
  std::vector<core::RangeRef> blocks;  // the joined pieces, in source coordinates
  core::Shared<model::Workbook> workbook;
  std::uint64_t sheet = 0;
  core::RangeRef range;  // the copied block in `workbook`
  // The area as selected before clipping whole lines: first row, first column, last row,
  // last column.
  std::uint32_t mark[4] = {0, 0, 0, 0};
  // The `doc_id` of the source document, so a cut pasted into another window of the same
  // workbook still moves.
  std::uint64_t window = 0;
  bool cut = false;
  bool from_file = false;  // the source document's trust marker
};

// The formats the format painter picked up: a snapshot, so later edits do not change them.
struct PickedFormat {
  core::Shared<model::Workbook> workbook;
  std::size_t sheet = 0;
  core::RangeRef range;
  bool sticky = false;
};

// The password of an encrypted document. Two values are the same password only when they
// are the same handle: a save that ran while the password changed must leave the document
// dirty even when the characters agree. The text's whole buffer (its capacity, not only
// its length) is overwritten before the memory goes back, so no copy lingers in freed heap.
class FilePassword {
 public:
  static FilePassword make(std::string_view text);

  std::string_view text() const noexcept {
    return holder_ ? std::string_view(*holder_) : std::string_view();
  }
  bool same(const FilePassword& other) const noexcept { return holder_ == other.holder_; }

 private:
  std::shared_ptr<const std::string> holder_;
};

}  // namespace tabrix::engine
