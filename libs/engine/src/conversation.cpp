#include "tabrix/engine/conversation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace tabrix::engine::ai {
namespace {

constexpr std::string_view kIntents[] = {"answer", "clarification", "edit"};
constexpr std::string_view kDeliveries[] = {"review", "apply"};

}  // namespace

std::expected<void, EngineError> Plan::validate(const Plan&) {
  return {};
}

void json_write(core::JsonWriter& w, const Operation& op) {
  w.begin_object();
  w.field("id", op.id);
  w.field("title", op.title);
  w.field("section", op.section);
  w.field("command", op.command);
  w.key("params");
  w.raw(op.params);
  w.field("depends_on", op.depends_on);
  w.end_object();
}

void json_write(core::JsonWriter& w, const Plan& plan) {
  w.begin_object();
  w.field("version", plan.version);
  w.field("intent", kIntents[static_cast<std::size_t>(plan.intent)]);
  w.field("delivery", kDeliveries[static_cast<std::size_t>(plan.delivery)]);
  w.field("explanation", plan.explanation);
  w.field("operations", plan.operations);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, Operation& out) {
  auto params = [&out](core::JsonIn& in) -> core::JsonResult<void> {
    nlohmann::json tree;
    if (auto r = core::json_read(in, tree); !r) return r;
    std::string text;
    core::JsonWriter w(text);
    core::json_write_tree(w, tree);
    if (auto r = w.finish(); !r) return r;
    out.params = std::move(text);
    return {};
  };
  return core::read_json_struct_strict(in, "Operation", core::json_field("id", out.id),
                                       core::json_optional_field("title", out.title),
                                       core::json_optional_field("section", out.section),
                                       core::json_field("command", out.command),
                                       core::json_field_with("params", params),
                                       core::json_optional_field("depends_on", out.depends_on));
}

core::JsonResult<void> json_read(core::JsonIn& in, Plan& out) {
  auto intent = [&out](core::JsonIn& in) -> core::JsonResult<void> {
    auto i = core::read_json_unit_variant(in, kIntents);
    if (!i) return std::unexpected(std::move(i.error()));
    out.intent = static_cast<Intent>(*i);
    return {};
  };
  auto delivery = [&out](core::JsonIn& in) -> core::JsonResult<void> {
    auto i = core::read_json_unit_variant(in, kDeliveries);
    if (!i) return std::unexpected(std::move(i.error()));
    out.delivery = static_cast<Delivery>(*i);
    return {};
  };
  return core::read_json_struct_strict(in, "Plan", core::json_field("version", out.version),
                                       core::json_field_with("intent", intent),
                                       core::json_field_with("delivery", delivery, true),
                                       core::json_optional_field("explanation", out.explanation),
                                       core::json_optional_field("operations", out.operations));
}

}  // namespace tabrix::engine::ai

namespace tabrix::engine::io::qarnc {

EngineError invalid(std::string_view reason) {
  return EngineError::message(fmt::format("QARN DORU document: {}", reason));
}

core::JsonResult<void> Bounded::write(std::string_view bytes) {
  if (bytes.size() > cap_ || buffer_.size() > cap_ - bytes.size())
    return std::unexpected(std::string(kSizeLimit));
  buffer_.append(bytes);
  return {};
}

void json_write(core::JsonWriter& w, const Message& m) {
  w.begin_object();
  w.field("role", m.role);
  w.field("content", m.content);
  w.field("plan", m.plan);
  w.field("inserted", m.inserted);
  w.field("applied_operations", m.applied_operations);
  w.end_object();
}

void json_write(core::JsonWriter& w, const Conversation& c) {
  w.begin_object();
  w.field("draft", c.draft);
  w.field("entries", c.entries);
  w.field("template", c.template_mode);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, Message& out) {
  return core::read_json_struct_strict(
      in, "Message", core::json_field("role", out.role), core::json_field("content", out.content),
      core::json_optional_field("plan", out.plan), core::json_field("inserted", out.inserted),
      core::json_optional_field("applied_operations", out.applied_operations));
}

core::JsonResult<void> json_read(core::JsonIn& in, Conversation& out) {
  return core::read_json_struct_strict(in, "Conversation",
                                       core::json_optional_field("draft", out.draft),
                                       core::json_optional_field("entries", out.entries),
                                       core::json_optional_field("template", out.template_mode));
}

core::JsonResult<std::string> conversation_text(const Conversation& c, std::uint64_t cap) {
  Bounded sink(cap);
  core::JsonWriter w([&sink](std::string_view b) { return sink.write(b); });
  json_write(w, c);
  if (auto r = w.finish(); !r) return std::unexpected(std::move(r.error()));
  return sink.take();
}

core::JsonResult<Conversation> read_conversation_text(std::string_view text) {
  return core::from_json_text<Conversation>(text);
}

std::expected<void, EngineError> Conversation::validate(const Conversation& c) {
  if (c.entries.size() > kMaxConversationEntries || c.draft.size() > kMaxConversationText)
    return std::unexpected(invalid("Conversation is too large"));
  for (const Message& m : c.entries) {
    const bool too_long = m.content.size() > kMaxConversationText;
    if (m.role == "assistant") {
      if (too_long) return std::unexpected(invalid("Invalid conversation message"));
      if (m.plan)
        if (auto r = ai::Plan::validate(*m.plan); !r) return r;
    } else if (m.role == "user") {
      if (too_long || m.plan || m.inserted || !m.applied_operations.empty())
        return std::unexpected(invalid("Invalid conversation message"));
    } else {
      return std::unexpected(invalid("Invalid conversation message"));
    }
    if (m.applied_operations.empty()) continue;
    // Sets, not scans: a stored message may list a great many ids.
    bool ok = m.plan && !m.plan->operations.empty();
    std::unordered_set<std::string_view> plan_ids;
    std::unordered_set<std::string_view> seen;
    if (ok)
      for (const ai::Operation& op : m.plan->operations) plan_ids.insert(op.id);
    for (std::size_t i = 0; ok && i < m.applied_operations.size(); ++i) {
      const std::string& id = m.applied_operations[i];
      ok = seen.insert(id).second && plan_ids.contains(id);
    }
    if (!ok) return std::unexpected(invalid("Invalid applied operation history"));
  }
  if (auto text = conversation_text(c); !text) return std::unexpected(invalid(text.error()));
  return {};
}

}  // namespace tabrix::engine::io::qarnc
