#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "lib/json.hpp"

namespace plovarin::logging {

// One register to log, or one register kept with a connection profile.
struct RegisterConfig {
  uint16_t address = 0;
  uint8_t function_code = 0;  // any value reads; the logger skips codes other than 1 to 4
  std::string data_type;
  std::string label;

  bool operator==(const RegisterConfig&) const = default;
};

// Reads one register as an object with the four keys (others ignored) or an array of the
// four values in field order.
bool read_register_config(json::Cursor& cursor, RegisterConfig& out, std::string& fault);
bool read_register_list(json::Cursor& cursor, std::vector<RegisterConfig>& out, std::string& fault);

// Value readers, for record arguments of commands.
std::optional<RegisterConfig> register_config_from_value(const Json& value, std::string& fault);
std::optional<std::vector<RegisterConfig>> register_list_from_value(const Json& value,
                                                                    std::string& fault);
// Text reader of a register list, as stored in one column.
std::optional<std::vector<RegisterConfig>> register_list_from_text(std::string_view text,
                                                                   std::string& fault);

// The object form, keys in field order.
Json to_json(const RegisterConfig& reg);
Json to_json(const std::vector<RegisterConfig>& registers);

}  // namespace plovarin::logging
