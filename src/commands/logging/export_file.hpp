#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "commands/logging/export_text.hpp"

namespace plovarin::logging {

// The file an export writes: an empty path is refused, a relative one is taken from the
// user's home folder (a desktop program's working directory means nothing to its user).
// The path, or the failure text "Write error: ...".
std::variant<std::filesystem::path, std::string> export_target(const std::string& path);

// Writes what `produce` hands its sink into a new file beside `target`, and renames that
// over the target only once it is whole and on disk, so a failed export leaves an existing
// file as it was. Nothing on success, else "Write error: " and the system's text.
std::optional<std::string> replace_file(const std::filesystem::path& target,
                                        const std::function<bool(const TextSink&)>& produce);

}  // namespace plovarin::logging
