#include "commands/connection/socket_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace plovarin::connection {
namespace {

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Decimal digits within `max`, without overflowing on long texts.
bool decimal_at_most(const std::string& text, uint64_t max) {
  if (!all_digits(text)) return false;
  uint64_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return false;
  }
  return true;
}

bool is_ipv6_host(const std::string& host) {
  std::string address = host;
  if (const size_t percent = host.find('%'); percent != std::string::npos) {
    if (!decimal_at_most(host.substr(percent + 1), UINT32_MAX)) return false;
    address = host.substr(0, percent);
  }
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

}  // namespace

bool is_socket_address(const std::string& text) {
  // The system calls below read up to a NUL, and would take the text in front of it.
  if (text.find('\0') != std::string::npos) return false;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  if (!decimal_at_most(text.substr(colon + 1), UINT16_MAX)) return false;
  const std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return is_ipv6_host(host.substr(1, host.size() - 2));
  }
  // inet_pton takes only the four-part dotted form (getaddrinfo would also take "127.1").
  in_addr parsed{};
  return ::inet_pton(AF_INET, host.c_str(), &parsed) == 1;
}

}  // namespace plovarin::connection
