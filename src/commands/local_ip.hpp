#pragma once

#include <optional>
#include <string>

#include "lib/command.hpp"

namespace plovarin::local_ip {

// The IPv4 address of the interface the system would use to reach public addresses, found
// by connecting a UDP socket (no packet is sent). Else nothing, with `failure` set to
// "Failed to bind socket: {}", "Failed to connect: {}" (no route) or
// "Failed to get local addr: {}".
std::optional<std::string> lookup_local_ip(std::string& failure);

// "get_local_ip", on the main thread.
void register_local_ip_command(CommandTable& table);

}  // namespace plovarin::local_ip
