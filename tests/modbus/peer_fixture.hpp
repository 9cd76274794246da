// Test peers for the Modbus client: a simulated device behind a scripted peer thread, on
// loopback TCP or on one end of a socat pseudo-terminal pair.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "modbus/codec.hpp"
#include "modbus/result.hpp"

namespace plovarin::modbus::testing {

std::vector<uint8_t> hex(const std::string& text);
// Descriptors this process has open (to catch leaks on failure paths).
std::size_t open_fd_count();
std::string to_hex(const std::vector<uint8_t>& bytes);

// A read's result as text: "ok" and the values, "exception" and the code, or "error" and
// the client's text.
template <class T>
std::string describe(const modbus::Result<T>& result) {
  if (const auto* values = std::get_if<T>(&result)) {
    std::string text = "ok";
    for (auto value : *values) text += " " + std::to_string(value);
    return text;
  }
  if (const auto* exception = std::get_if<modbus::DeviceException>(&result)) {
    return "exception " + std::to_string(exception->code);
  }
  return "error " + std::get<modbus::ClientError>(result).text;
}

// A write's result as text: "ok", else as a read's.
inline std::string describe(const modbus::Result<std::monostate>& result) {
  if (std::holds_alternative<std::monostate>(result)) return "ok";
  if (const auto* exception = std::get_if<modbus::DeviceException>(&result)) {
    return "exception " + std::to_string(exception->code);
  }
  return "error " + std::get<modbus::ClientError>(result).text;
}

// Coils and registers in memory. Addresses 1000 to 1255 answer with exception code
// (address - 1000); read_input_registers answers the holding registers plus 1.
class SimDevice {
 public:
  std::vector<uint8_t> answer(const std::vector<uint8_t>& request_pdu);

 private:
  std::map<uint16_t, uint16_t> registers_;
  std::map<uint16_t, bool> coils_;
};

// What the peer does with one request.
struct Reply {
  std::vector<uint8_t> bytes;        // sent as is (nothing for silence)
  std::size_t chunk = 0;             // 0: in one write; else in pieces this long
  std::chrono::milliseconds gap{0};  // pause between pieces
  bool close = false;                // close the connection after sending
};

// Frame helpers for scripts: answer in the request's framing (transaction and unit copied).
std::vector<uint8_t> request_pdu(modbus::Framing framing, const std::vector<uint8_t>& adu);
std::vector<uint8_t> answer_adu(modbus::Framing framing, const std::vector<uint8_t>& request_adu,
                                const std::vector<uint8_t>& pdu);

class ScriptedPeer {
 public:
  using Script = std::function<Reply(const std::vector<uint8_t>& request_adu)>;

  // Listens on 127.0.0.1, port chosen by the system; serves one connection at a time.
  static std::unique_ptr<ScriptedPeer> tcp(Script script);
  // Serves RTU requests on the pseudo-terminal at `path`.
  static std::unique_ptr<ScriptedPeer> serial(const std::string& path, Script script);
  ~ScriptedPeer();

  uint16_t port() const { return port_; }
  std::vector<std::vector<uint8_t>> requests() const;
  // Writes bytes to the current connection from the test thread.
  void send_raw(const std::vector<uint8_t>& bytes);

 private:
  ScriptedPeer(modbus::Framing framing, Script script)
      : framing_(framing), script_(std::move(script)) {}
  void run(std::stop_token stop);
  bool read_request(std::stop_token stop, int fd, std::vector<uint8_t>& adu);

  modbus::Framing framing_;
  Script script_;
  int listen_fd_ = -1;
  std::atomic<int> conn_fd_{-1};
  std::mutex close_mutex_;  // a connection is never closed under a send_raw in progress
  void close_connection(int fd);
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> requests_;
  std::jthread thread_;
};

// A socat pseudo-terminal pair: `a()` for the client, `b()` for the peer.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  bool ok() const { return ok_; }
  std::string a() const { return (dir_ / "a").string(); }
  std::string b() const { return (dir_ / "b").string(); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// A child process whose standard output we read line by line (the Python fault peer).
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  // The next line of output within `timeout`, without its newline.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;
};

}  // namespace plovarin::modbus::testing
