#include "tabrix/engine/error.hpp"

#include <fmt/format.h>

#include "tabrix/core/crypto.hpp"
#include "tabrix/engine/records.hpp"

namespace tabrix::engine {

std::string EngineError::text() const {
  switch (kind) {
    case Kind::UnknownCommand:
      return fmt::format("unknown command `{}`", a);
    case Kind::NotAvailable:
      return fmt::format("command `{}` is not available right now: {}", a, b);
    case Kind::InvalidParams:
      return fmt::format("invalid parameters for `{}`: {}", a, b);
    case Kind::NoWorkbook:
      return std::string(kNoWorkbook);
    case Kind::Message:
      return a;
    case Kind::Internal:
      return fmt::format("internal error in `{}` (the workbook was kept as it was): {}", a, b);
  }
  return a;
}

std::string_view mode_text(Mode mode) noexcept {
  switch (mode) {
    case Mode::Ready:
      return "Ready";
    case Mode::Enter:
      return "Enter";
    case Mode::Edit:
      return "Edit";
    case Mode::Point:
      return "Point";
  }
  return "Ready";
}

FilePassword FilePassword::make(std::string_view text) {
  FilePassword out;
  // The deleter wipes the full capacity: a shrunk or reserved string keeps old characters
  // past its length.
  out.holder_ = std::shared_ptr<const std::string>(new std::string(text), [](const std::string* s) {
    auto* text = const_cast<std::string*>(s);
    core::secure_wipe(text->data(), text->capacity());
    delete text;
  });
  return out;
}

}  // namespace tabrix::engine
