#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/logging/register_config.hpp"
#include "db/database.hpp"
#include "lib/json.hpp"

namespace plovarin::templates {

// Stored link settings. No field constrains another: TCP and serial fields may coexist.
struct ConnectionProfile {
  std::optional<std::string> id;
  std::string name;
  std::string conn_type;
  std::optional<std::string> tcp_ip;
  std::optional<uint16_t> tcp_port;
  std::optional<std::string> rtu_port;
  std::optional<uint32_t> rtu_baud;
  std::optional<std::string> rtu_parity;
  std::optional<uint8_t> rtu_stop_bits;
  uint8_t slave_id = 0;
  std::vector<logging::RegisterConfig> registers;

  bool operator==(const ConnectionProfile&) const = default;
};

// Readers: the value reader serves the `profile` argument, the text reader pasted text.
bool read_profile(json::Cursor& cursor, ConnectionProfile& out, std::string& fault);
std::optional<ConnectionProfile> profile_from_value(const Json& value, std::string& fault);
std::optional<ConnectionProfile> profile_from_text(std::string_view text, std::string& fault);

// Every key in field order; absent fields as null.
Json to_json(const ConnectionProfile& profile);

// The columns of the list and load statements, in table order.
inline constexpr const char* kProfileColumns =
    "id, name, conn_type, tcp_ip, tcp_port, rtu_port, rtu_baud, rtu_parity, rtu_stop_bits, "
    "slave_id, registers";

// Converts the current row; nullopt with the database layer's text for the column that does
// not convert. A register text that does not parse gives an empty list.
std::optional<ConnectionProfile> profile_from_row(const db::Statement& stmt, std::string& failure);

}  // namespace plovarin::templates
