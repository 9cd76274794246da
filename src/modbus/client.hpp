// Modbus client: one per link. Reads and writes coils and registers over a TCP or
// serial transport with TCP (MBAP) or RTU (CRC-16/MODBUS) framing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "modbus/codec.hpp"
#include "modbus/result.hpp"
#include "modbus/transport.hpp"

namespace plovarin::modbus {

using namespace std::chrono_literals;

struct SerialSettings {
  enum class Parity { None, Odd, Even };
  std::string port_name;
  uint32_t baud_rate = 9600;
  uint8_t data_bits = 8;  // 7 or 8
  Parity parity = Parity::None;
  uint8_t stop_bits = 1;  // 1 or 2
  // The port's time-out; a request waits this long plus the frame's transmit time.
  std::chrono::milliseconds read_timeout = 1000ms;
};

// Not thread-safe: callers serialise requests (the registry holds its lock per request).
// Every request is bounded by the response time-out; after a time-out or a bad answer the
// link stays usable: serial input is flushed before each request; on TCP late answers to
// requests that ran out of their wait are skipped, and a stream left inside a frame is
// drained. A TCP link that the device closed or reset is opened again once, within the
// bound of the next request.
//
// On RTU, unit id 0 is the broadcast address: no device answers it. A write to it is sent
// and done once the frame and the turnaround delay have passed; a read fails at once.
class Client {
 public:
  // `response_timeout` bounds each request; `per_byte` is added per byte of request and
  // expected answer (the serial transmit time, zero on TCP).
  Client(std::unique_ptr<Transport> transport, Framing framing, uint8_t unit_id,
         std::chrono::milliseconds response_timeout,
         std::chrono::microseconds per_byte = std::chrono::microseconds{0});
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Result<std::vector<bool>> read_coils(uint16_t address, uint16_t count);
  Result<std::vector<bool>> read_discrete_inputs(uint16_t address, uint16_t count);
  Result<std::vector<uint16_t>> read_holding_registers(uint16_t address, uint16_t count);
  Result<std::vector<uint16_t>> read_input_registers(uint16_t address, uint16_t count);
  Result<std::monostate> write_single_coil(uint16_t address, bool on);
  Result<std::monostate> write_multiple_coils(uint16_t address, const std::vector<bool>& values);
  Result<std::monostate> write_single_register(uint16_t address, uint16_t value);
  Result<std::monostate> write_multiple_registers(uint16_t address,
                                                  const std::vector<uint16_t>& values);

  // Later requests carry this unit id (the serial discovery probes one id after another).
  void set_unit_id(uint8_t unit_id) { unit_id_ = unit_id; }
  uint8_t unit_id() const { return unit_id_; }
  // Replaces the per-request bound (the serial transmit time is still added on top).
  void set_response_timeout(std::chrono::milliseconds timeout) { response_timeout_ = timeout; }
  std::chrono::milliseconds response_timeout() const { return response_timeout_; }
  Framing framing() const { return framing_; }

 private:
  // Sends one request PDU and returns the answer PDU (function code first), an exception or
  // a failure.
  Result<std::vector<uint8_t>> transact(const std::vector<uint8_t>& request_pdu,
                                        std::size_t expected_answer_bytes);

  // A broadcast write: sent, then the frame's time on the wire and the turnaround delay.
  Result<std::vector<uint8_t>> broadcast(const std::vector<uint8_t>& request, Deadline deadline);
  void abandon(uint16_t transaction);

  std::unique_ptr<Transport> transport_;
  Framing framing_;
  uint8_t unit_id_;
  uint16_t next_transaction_ = 1;
  bool out_of_step_ = false;  // the last request ended inside a frame (TCP)
  bool broken_ = false;       // the last request failed on the transport
  // Transaction ids of the latest requests that ran out of their wait (TCP), oldest first.
  std::vector<uint16_t> abandoned_;
  std::chrono::milliseconds response_timeout_;
  std::chrono::microseconds per_byte_;
};

// Opens a Modbus TCP link. `ip` is a literal IPv4 or IPv6 address (square brackets allowed
// around IPv6, no host names). On failure: the system's text followed by " (os error N)",
// e.g. "Connection refused (os error 111)"; the caller adds its own phrase.
std::variant<std::unique_ptr<Client>, std::string> connect_tcp(
    const std::string& ip, uint16_t port, uint8_t unit_id,
    std::chrono::milliseconds connect_timeout = 10s,
    std::chrono::milliseconds response_timeout = 1s);

// The pause after a broadcast before the line may carry the next request.
inline constexpr std::chrono::milliseconds kTurnaroundDelay = 100ms;
inline constexpr const char* kBroadcastRead =
    "unit id 0 is the broadcast address, which no device answers: it cannot be read";

// Opens a serial port for exclusive use with RTU framing. On failure: the system's text,
// e.g. "No such file or directory", "Device or resource busy" (port already open).
// Each request waits the port's read_timeout plus the frame's transmit time at the baud rate.
std::variant<std::unique_ptr<Client>, std::string> open_rtu(const SerialSettings& settings,
                                                            uint8_t unit_id);

}  // namespace plovarin::modbus
