/*
 * Declares the hook that adds the profile commands to a command table.
 */
#pragma once

#include "lib/command.hpp"

namespace plovarin::templates {

void register_profile_commands(CommandTable& table);

}  // namespace plovarin::templates
