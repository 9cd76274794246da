#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace plovarin::discovery {

// An IPv4 address as a number, first octet most significant.
using Ipv4 = uint32_t;

// Four dot-separated decimal octets, each optionally led by one "+", leading zeros allowed
// ("192.168.01.+7" is 192.168.1.7). Fails with "Invalid IP: {text}" unless there are four
// parts, else with "Invalid IP octet: {part}" for the first part that is no octet.
std::variant<Ipv4, std::string> parse_ip(const std::string& text);

// "a.b.c.d".
std::string format_ip(Ipv4 address);

}  // namespace plovarin::discovery
