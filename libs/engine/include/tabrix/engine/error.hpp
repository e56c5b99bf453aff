#pragma once
// The error every command gives back. The display text is the only rendering callers see:
// there is no separate code, so the texts here are part of the command protocol.

#include <string>
#include <string_view>
#include <utility>

namespace tabrix::engine {

struct EngineError {
  enum class Kind : unsigned char {
    UnknownCommand,  // a: command id
    NotAvailable,    // a: command id, b: reason
    InvalidParams,   // a: subject (command id, family or parameter name), b: detail
    NoWorkbook,
    Message,   // a: the text
    Internal,  // a: command id, b: failure text
  };

  Kind kind = Kind::Message;
  std::string a;
  std::string b;

  static EngineError unknown_command(std::string_view id) {
    return {Kind::UnknownCommand, std::string(id), {}};
  }
  static EngineError not_available(std::string_view id, std::string_view reason) {
    return {Kind::NotAvailable, std::string(id), std::string(reason)};
  }
  static EngineError invalid_params(std::string_view subject, std::string detail) {
    return {Kind::InvalidParams, std::string(subject), std::move(detail)};
  }
  static EngineError no_workbook() { return {Kind::NoWorkbook, {}, {}}; }
  static EngineError message(std::string text) { return {Kind::Message, std::move(text), {}}; }
  static EngineError internal(std::string_view id, std::string failure) {
    return {Kind::Internal, std::string(id), std::move(failure)};
  }

  // "unknown command `{}`", "command `{}` is not available right now: {}", "invalid
  // parameters for `{}`: {}", "no workbook open", the message itself, "internal error in
  // `{}` (the workbook was kept as it was): {}".
  std::string text() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;
};

inline constexpr std::string_view kNoWorkbook = "no workbook open";

}  // namespace tabrix::engine
