#pragma once

#include "lib/command.hpp"

namespace plovarin::logging {

// "start_logging", "stop_logging", "list_log_sessions", "get_log_data",
// "delete_log_session" and "export_log".
void register_logging_commands(CommandTable& table);

}  // namespace plovarin::logging
