#include "commands/templates/profile_commands.hpp"

namespace plovarin::templates {

void register_profile_commands(CommandTable&) {}

}  // namespace plovarin::templates
