#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "modbus/client.hpp"

namespace plovarin::connection {

inline constexpr std::chrono::milliseconds kRtuPortTimeout{1000};
inline constexpr std::chrono::milliseconds kAsciiPortTimeout{2000};

// The port settings of a serial connect: seven data bits only for 7, two stop bits only for
// 2, parity by its lower-cased text ("odd", "even", else none), no flow control.
modbus::SerialSettings serial_settings(const std::string& port_name, uint32_t baud_rate,
                                       uint8_t data_bits, const std::string& parity,
                                       uint8_t stop_bits, std::chrono::milliseconds port_timeout);

// Opens the port with RTU framing for `unit_id`; on failure the whole answer text,
// "Failed to open serial port: " and the serial layer's reason.
std::variant<std::unique_ptr<modbus::Client>, std::string> open_serial(
    const modbus::SerialSettings& settings, uint8_t unit_id);

}  // namespace plovarin::connection
