#pragma once
// The file commands: documents enter the session (new, from a template, open by path,
// Base64, raw bytes or a background preparation) and leave it as files (save, save as,
// encode, export, rename), and the password and stored conversation are read and set.
//
// A document changes only after its file is written: every check and the write come first,
// so a failed save, export or rename leaves the document exactly as it was. Only saves in a
// whole-workbook format (native, spreadsheet package, JSON) make the file the document's
// own; every other format is an export that leaves path, password and unsaved state alone.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/records.hpp"

namespace tabrix::engine {
namespace io::prepared {
struct PreparedOpen;
}
}  // namespace tabrix::engine

namespace tabrix::engine::cmd::file {

Result new_workbook(Session& session, const Json& params);
Result new_from_template(Session& session, const Json& params);
Result new_from_template_input(Session& session, const Json& params,
                               std::optional<std::span<const std::uint8_t>> bytes);
Result open(Session& session, const Json& params);
Result conversation(Session& session, const Json& params);
Result legacy_source(Session& session, const Json& params);

Result save(Session& session, const Json& params);
Result save_as(Session& session, const Json& params);
Result save_bytes(Session& session, const Json& params);
Result export_csv(Session& session, const Json& params);
Result export_html(Session& session, const Json& params);
Result encryption(Session& session, const Json& params);
Result rename(Session& session, const Json& params);

// Raw file bytes handed in beside the parameters ("file.open", "file.newFromTemplate").
Result execute_bytes(Session& session, std::string_view id, const Json& params,
                     std::span<const std::uint8_t> bytes);
Result open_loaded(Session& session, const Json& params, std::string_view name,
                   std::span<const std::uint8_t> bytes);
Result admit_open(Session& session, const Json& params, std::string_view name,
                  io::prepared::PreparedOpen prepared, bool in_background);

// The password a save uses: the current one unless "password" names another; the empty
// text removes it. 1 to 255 UTF-16 code units.
std::expected<std::optional<FilePassword>, EngineError> requested_password(
    const std::optional<FilePassword>& current, const Json& params);
// Without a password the bytes pass unchanged.
std::expected<std::vector<std::uint8_t>, EngineError> encrypt_bytes(
    std::vector<std::uint8_t> bytes, const std::optional<FilePassword>& password);

}  // namespace tabrix::engine::cmd::file
