#pragma once

#include "lib/command.hpp"

namespace plovarin::discovery {

// "stop_scan", "scan_tcp_network" and "scan_rtu_slaves".
void register_discovery_commands(CommandTable& table);

}  // namespace plovarin::discovery
