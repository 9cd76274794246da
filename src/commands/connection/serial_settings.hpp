#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "modbus/client.hpp"

namespace plovarin::connection {

inline constexpr std::chrono::milliseconds kRtuPortTimeout{1000};
inline constexpr std::chrono::milliseconds kAsciiPortTimeout{2000};

// The port settings of a serial connect: seven data bits only for 7, two stop bits only for
// 2, parity by its lower-cased text ("odd", "even", else none), no flow control.
modbus::SerialSettings serial_settings(const std::string& port_name, uint32_t baud_rate,
                                       uint8_t data_bits, const std::string& parity,
                                       uint8_t stop_bits, std::chrono::milliseconds port_timeout);

}  // namespace plovarin::connection
