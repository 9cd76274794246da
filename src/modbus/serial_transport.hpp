// Serial transport: a tty in raw mode, opened for exclusive use.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "modbus/client.hpp"
#include "modbus/transport.hpp"

namespace plovarin::modbus {

class SerialTransport final : public Transport {
 public:
  // Opens and configures the port. On failure: the system's text ("No such file or
  // directory", "Device or resource busy" when this process or another has it open, ...)
  // or ours for settings the port does not take.
  static std::variant<std::unique_ptr<SerialTransport>, std::string> open(
      const SerialSettings& settings);

  ~SerialTransport() override;
  SerialTransport(const SerialTransport&) = delete;
  SerialTransport& operator=(const SerialTransport&) = delete;

  std::string send(std::span<const uint8_t> bytes, Deadline deadline) override;
  std::variant<std::size_t, RecvFailure> receive(std::span<uint8_t> buffer,
                                                 Deadline deadline) override;
  // Flushes the driver's input queue (tcflush).
  void discard_input() override;

  int fd() const { return fd_; }

 private:
  SerialTransport(int fd, std::string claimed_path)
      : fd_(fd), claimed_path_(std::move(claimed_path)) {}

  int fd_;
  std::string claimed_path_;  // entry in the process-wide set of open ports
};

// Time on the wire for one character: start bit, data bits, parity bit, stop bits.
std::chrono::microseconds serial_char_time(const SerialSettings& settings);

namespace detail {
// Sets an arbitrary input and output rate with termios2/BOTHER. 0 or an errno value.
int set_custom_baud(int fd, uint32_t baud);
// The output rate the driver reports, 0 when it cannot be read.
uint32_t read_custom_baud(int fd);
}  // namespace detail

}  // namespace plovarin::modbus
