// Test harness for the connection commands: the real command table and dispatcher in this
// process, the pymodbus peer as a child process, socat pty pairs and the stdio host.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.hpp"
#include "lib/dispatcher.hpp"

namespace plovarin::connection::testing {

using namespace std::chrono_literals;

// A temporary directory removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A child process with its standard input and output on pipes; killed at destruction.
class Child {
 public:
  // `stderr_path` empty keeps the test's standard error.
  static std::unique_ptr<Child> spawn(const std::vector<std::string>& argv,
                                      const std::string& stderr_path = {});
  ~Child();

  // The next line of output, or nothing when none comes within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  void write_line(const std::string& line);
  void close_input();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// The pymodbus peer; `config` is its JSON configuration. `serial_path` empty means TCP on
// 127.0.0.1. Requests are logged to `log_path()`.
class ModbusPeer {
 public:
  // On `host` (127.0.0.x) and `port` (0: one the system picks).
  static std::unique_ptr<ModbusPeer> tcp(const std::string& config,
                                         const std::string& host = "127.0.0.1", uint16_t port = 0);
  static std::unique_ptr<ModbusPeer> serial(const std::string& pty, const std::string& config);

  uint16_t port() const { return port_; }
  // The logged requests: "<unit> <function code> <address>" each.
  std::vector<std::string> requests() const;

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
  uint16_t port_ = 0;
  std::filesystem::path log_;
};

// tests/peers/fault_peer.py with the given options, over TCP or on a pty end.
class FaultPeer {
 public:
  static std::unique_ptr<FaultPeer> tcp(const std::string& host, uint16_t port,
                                        const std::vector<std::string>& options);
  static std::unique_ptr<FaultPeer> serial(const std::string& pty,
                                           const std::vector<std::string>& options);
  uint16_t port() const { return port_; }

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
  uint16_t port_ = 0;
};

// diagnostics-host on pipes, with a fresh data directory.
class Host {
 public:
  Host();
  // Sends a call without waiting for its reply; answers the call's id.
  int send(const std::string& cmd, const Json& args = Json::object());
  // The next reply (events are skipped), or nothing within `timeout`.
  std::optional<Json> next_reply(std::chrono::milliseconds timeout = 20s);
  // Sends one call and waits (bounded) for its reply, without its id.
  Json call(const std::string& cmd, const Json& args = Json::object());

 private:
  TempDir data_;
  std::unique_ptr<Child> child_;
  int next_id_ = 1;
};

// A port that nothing has bound on any of `hosts` at the moment of asking (random, probed).
uint16_t free_port_on(const std::vector<std::string>& hosts);

// Two linked pseudo-terminals made by socat: `ours()` for the link, `device()` for the peer.
class PtyPair {
 public:
  PtyPair();
  std::string ours() const { return (dir_.path() / "ours").string(); }
  std::string device() const { return (dir_.path() / "device").string(); }

 private:
  TempDir dir_;
  std::unique_ptr<Child> socat_;
};

// One event as the page would receive it.
struct Event {
  std::string name;
  Json payload;
};

// The command table and dispatcher with fresh managed state; events are recorded.
class Commands : public EventSink {
 public:
  Commands();
  // Lets running commands answer first: their threads use the dispatcher.
  ~Commands() override;
  void emit(const std::string& name, const Json& payload) override;

  // The events sent so far, in order; the payloads of one of them.
  std::vector<Event> events() const;
  std::vector<Json> payloads(const std::string& name) const;
  // Waits (bounded) until `count` events of that name have been sent.
  bool wait_for_events(const std::string& name, size_t count,
                       std::chrono::milliseconds timeout = 20s) const;

  // Runs one command and waits (bounded) for its answer. The arguments travel as JSON text,
  // as they do from the page.
  CommandResult call(const std::string& name, const Json& args = Json::object());

  // Starts a command; `wait` collects its answer.
  struct Pending {
    std::shared_ptr<struct PendingState> state;
    bool done() const;
    CommandResult wait(std::chrono::milliseconds timeout = 20s) const;
  };
  Pending start(const std::string& name, const Json& args = Json::object());

  // Connects to the TCP peer and answers the new id (fails the test otherwise).
  std::string connect_tcp(uint16_t port, uint8_t slave_id = 1);

 private:
  ManagedState state_;
  CommandTable table_;
  Dispatcher dispatcher_;
  mutable std::mutex events_mutex_;
  mutable std::condition_variable event_sent_;
  std::vector<Event> events_;
};

// Text of a command's outcome: the error text, or "ok <json>".
std::string outcome(const CommandResult& result);

}  // namespace plovarin::connection::testing
