/*
 * Declares the hook that adds the device template commands to a command table.
 */
#pragma once

#include "lib/command.hpp"

namespace plovarin::device_templates {

void register_template_commands(CommandTable& table);

}  // namespace plovarin::device_templates
