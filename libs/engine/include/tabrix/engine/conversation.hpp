#pragma once
// The AI conversation a document keeps, the assistant's plan records inside it, and the
// size-capped sink that every stored JSON part of a native document is written through.
//
// A conversation is stored, never run: reading one checks its shape, `validate` checks its
// sizes and histories, and nothing here looks at what a plan's commands would do. Plans
// keep their parameters as canonical compact JSON text (keys in byte order), so two plans
// are equal exactly when their JSON is, without a JSON tree in every header that holds one.
//
// The plan checks proper (allowed commands, limits, dependencies) belong to the assistant;
// until it is built `Plan::validate` accepts every well-formed plan.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/engine/error.hpp"

namespace tabrix::engine::ai {

enum class Intent : std::uint8_t { Answer, Clarification, Edit };
enum class Delivery : std::uint8_t { Review, Apply };

struct Operation {
  std::string id;
  std::string title;
  std::string section;
  std::string command;
  std::string params = "null";  // compact JSON, object keys in byte order
  std::vector<std::string> depends_on;

  friend bool operator==(const Operation&, const Operation&) = default;
};

struct Plan {
  std::uint32_t version = 0;
  Intent intent = Intent::Answer;
  Delivery delivery = Delivery::Review;
  std::string explanation;
  std::vector<Operation> operations;

  static std::expected<void, EngineError> validate(const Plan& plan);

  friend bool operator==(const Plan&, const Plan&) = default;
};

void json_write(core::JsonWriter& w, const Operation& op);
void json_write(core::JsonWriter& w, const Plan& plan);
core::JsonResult<void> json_read(core::JsonIn& in, Operation& out);
core::JsonResult<void> json_read(core::JsonIn& in, Plan& out);

}  // namespace tabrix::engine::ai

namespace tabrix::engine::io::qarnc {

inline constexpr std::string_view kSizeLimit = "Document exceeds its size limit";
inline constexpr std::uint64_t kMaxConversationBytes = 16'777'216;
inline constexpr std::uint64_t kMaxConversationText = 2'097'152;
inline constexpr std::size_t kMaxConversationEntries = 1024;

// A byte sink with a cap. A write that would pass the cap appends nothing and fails with
// `kSizeLimit`; there is no partial write, so what the buffer holds is always a prefix of
// whole writes.
class Bounded {
 public:
  explicit Bounded(std::uint64_t cap) noexcept : cap_(cap) {}
  core::JsonResult<void> write(std::string_view bytes);
  const std::string& bytes() const noexcept { return buffer_; }
  std::string take() noexcept { return std::move(buffer_); }
  std::uint64_t cap() const noexcept { return cap_; }

 private:
  std::string buffer_;
  std::uint64_t cap_;
};

struct Message {
  std::string role;
  std::string content;
  std::optional<ai::Plan> plan;
  bool inserted = false;
  std::vector<std::string> applied_operations;

  friend bool operator==(const Message&, const Message&) = default;
};

struct Conversation {
  std::string draft;
  std::vector<Message> entries;
  bool template_mode = false;  // JSON key "template"

  bool empty() const noexcept { return draft.empty() && entries.empty(); }
  // Sizes, roles and applied-operation histories; the messages read "QARN DORU document:
  // {}" except a plan's own refusal, which is passed on as it is.
  static std::expected<void, EngineError> validate(const Conversation& c);

  friend bool operator==(const Conversation&, const Conversation&) = default;
};

void json_write(core::JsonWriter& w, const Message& m);
void json_write(core::JsonWriter& w, const Conversation& c);
core::JsonResult<void> json_read(core::JsonIn& in, Message& out);
core::JsonResult<void> json_read(core::JsonIn& in, Conversation& out);

// The compact text into a sink capped at `cap` bytes.
core::JsonResult<std::string> conversation_text(const Conversation& c,
                                                std::uint64_t cap = kMaxConversationBytes);
core::JsonResult<Conversation> read_conversation_text(std::string_view text);

// "QARN DORU document: {}".
EngineError invalid(std::string_view reason);

}  // namespace tabrix::engine::io::qarnc
