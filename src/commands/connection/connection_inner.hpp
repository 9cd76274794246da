#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "modbus/client.hpp"

namespace plovarin::connection {

struct Tcp {
  std::string ip;  // as the caller wrote it
  uint16_t port = 0;
};

// The settings a serial link was opened with, as passed (parity not normalised, stop bits as
// given); the data bits are not kept.
struct SerialParams {
  std::string port_name;
  uint32_t baud_rate = 0;
  std::string parity;
  uint8_t stop_bits = 0;
};
struct Rtu : SerialParams {};
struct Ascii : SerialParams {};

using ConnectionType = std::variant<Tcp, Rtu, Ascii>;

// One open link. Destroying it closes the socket or releases the port.
struct ConnectionInner {
  ConnectionType transport;
  std::unique_ptr<modbus::Client> client;
  uint8_t slave_id = 0;  // for display; requests use the client's unit id
};

}  // namespace plovarin::connection
