#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"

namespace plovarin::device_templates {

// Stores the built-in templates when no stored template is built in. Returns SQLite's error
// text on failure.
std::optional<std::string> seed_builtin_templates(db::Database& conn);

}  // namespace plovarin::device_templates
