/*
 * Splits dotted text into parts, turns each part into an octet and packs the four octets into an
 * Ipv4, most significant first; format_ip undoes the packing by shifting each byte back out.
 */
#include "commands/discovery/parse_ip.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace plovarin::discovery {
namespace {

// Every dot ends a part, so empty parts are kept: "1..2.3" gives four parts, one of them empty,
// and a trailing dot gives an empty last part; parse_octet then refuses those.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    const size_t dot = text.find('.', from);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, dot - from));
    from = dot + 1;
  }
}

std::optional<uint8_t> parse_octet(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // The check runs after each digit, so a long run of digits cannot overflow: "256" fails at its
    // third digit, and "0000255" is still accepted.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

std::variant<Ipv4, std::string> parse_ip(const std::string& text) {
  const auto parts = split_dots(text);
  if (parts.size() != 4) return "Invalid IP: " + text;
  Ipv4 address = 0;
  for (const auto part : parts) {
    const auto octet = parse_octet(part);
    if (!octet) return "Invalid IP octet: " + std::string(part);
    address = address << 8 | *octet;
  }
  return address;
}

std::string format_ip(Ipv4 address) {
  // The first octet needs no mask, because shifting a 32-bit value right by 24 leaves only eight
  // bits.
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace plovarin::discovery
