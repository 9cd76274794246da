/*
 * Declares the one function that adds the connection commands to a CommandTable.
 */
#pragma once

#include "lib/command.hpp"

namespace plovarin::connection {

void register_connection_commands(CommandTable& table);

}  // namespace plovarin::connection
