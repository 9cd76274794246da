#pragma once

#include "lib/command.hpp"

namespace plovarin::discovery {

// Sets the scans' cancel flag and answers null: "stop_scan", and "stop_register_scan" too.
CommandResult stop_scan(Args& args, Context& ctx);

// "stop_scan", "scan_tcp_network" and "scan_rtu_slaves".
void register_discovery_commands(CommandTable& table);

}  // namespace plovarin::discovery
