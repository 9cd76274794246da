// Outcomes of one Modbus request: values, the device's exception, or a client failure.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace plovarin::modbus {

// The device answered with an exception (function code with bit 7 set).
struct DeviceException {
  uint8_t code;
};

// Transport, framing, size or time-out failure; `text` follows the caller's phrase.
struct ClientError {
  std::string text;
};

template <class T>
using Result = std::variant<T, DeviceException, ClientError>;

// 1 "IllegalFunction" ... 11 "GatewayTargetDevice"; codes without a name give "Custom(N)".
std::string exception_name(uint8_t code);

}  // namespace plovarin::modbus
