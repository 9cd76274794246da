#include "commands/connection/connection_commands.hpp"

namespace plovarin::connection {

void register_connection_commands(CommandTable&) {}

}  // namespace plovarin::connection
