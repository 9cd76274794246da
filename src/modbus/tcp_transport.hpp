// TCP transport: a connected, non-blocking stream socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "modbus/transport.hpp"

namespace plovarin::modbus {

class TcpTransport final : public Transport {
 public:
  // Connects to a literal IPv4 or IPv6 address (brackets allowed, no name look-up) within
  // `timeout`. On failure: the system's text and " (os error N)".
  static std::variant<std::unique_ptr<TcpTransport>, std::string> connect(
      const std::string& ip, uint16_t port, std::chrono::milliseconds timeout);

  // Takes ownership of a connected stream socket (also used by tests with a socketpair).
  explicit TcpTransport(int fd);
  ~TcpTransport() override;
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  std::string send(std::span<const uint8_t> bytes, Deadline deadline) override;
  std::variant<std::size_t, RecvFailure> receive(std::span<uint8_t> buffer,
                                                 Deadline deadline) override;
  // Drops what is already readable without waiting.
  void discard_input() override;

  // Only a transport made by `connect` knows its peer's address.
  bool can_reopen() const override { return !ip_.empty(); }
  bool peer_gone() override;
  std::string reopen(Deadline deadline) override;

 private:
  int fd_;
  std::string ip_;  // as passed to `connect`
  uint16_t port_ = 0;
};

}  // namespace plovarin::modbus
