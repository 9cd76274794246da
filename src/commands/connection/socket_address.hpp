#pragma once

#include <string>

namespace plovarin::connection {

inline constexpr const char* kInvalidSocketAddress = "invalid socket address syntax";

// True when "{ip}:{port}" is a socket address: an IPv4 literal and a port, or an IPv6 literal
// (optionally with a numeric scope) in square brackets and a port. Nothing is trimmed, no
// name is looked up, and a text with a NUL byte is none.
bool is_socket_address(const std::string& text);

}  // namespace plovarin::connection
