#include "commands/device_templates/seeding.hpp"

namespace plovarin::device_templates {

// The catalogue is stored once the template library exists.
std::optional<std::string> seed_builtin_templates(db::Database&) { return std::nullopt; }

}  // namespace plovarin::device_templates
