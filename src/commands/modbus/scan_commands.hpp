#pragma once

#include "lib/command.hpp"

namespace plovarin::scan {

// "scan_registers" and "stop_register_scan".
void register_scan_commands(CommandTable& table);

}  // namespace plovarin::scan
