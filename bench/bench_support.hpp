// Shared by the benchmarks: a fast in-process Modbus TCP peer and diagnostics-host on a pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plovarin::bench {

// Listens on 127.0.0.1 (port chosen by the system); one thread per connection. Read holding
// and input registers answer value = address; anything else answers IllegalFunction.
uint16_t start_peer();

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
uint16_t unused_port();

// diagnostics-host on a pipe pair, with a fresh data directory (removed at the end) or the
// one given.
class Host {
 public:
  Host();
  explicit Host(const std::string& data_dir);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Sends one line and returns the next line out (empty when none comes within `limit_ms`).
  std::string call(const std::string& line, int limit_ms = 5000);
  void send(const std::string& line);
  // The next line out, or empty when none comes within `timeout`.
  std::string next_line(std::chrono::milliseconds timeout);
  // Reads lines until the reply to `id`, handing every other line to `other`; empty when
  // no line comes within `timeout`.
  std::string reply_to(int id, std::chrono::milliseconds timeout,
                       const std::function<void(const std::string&)>& other);
  pid_t pid() const { return pid_; }

 private:
  void spawn();

  std::string data_dir_;
  bool own_dir_ = false;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  size_t taken_ = 0;  // bytes of buffer_ already handed out as lines
};

// The value at fraction `p` (0 to 1) of the sorted values.
double percentile(std::vector<double> values, double p);

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long status_kb(pid_t pid, const std::string& field);

}  // namespace plovarin::bench
