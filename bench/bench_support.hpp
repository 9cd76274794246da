// What the benchmarks share: a fast Modbus TCP peer in this process, diagnostics-host on a
// pipe pair, and percentiles.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace plovarin::bench {

inline bool recv_all(int fd, uint8_t* out, size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, out, size, 0);
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Answers read holding/input registers with value = address; anything else IllegalFunction.
inline void serve(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::array<uint8_t, 260> request{};
  std::array<uint8_t, 260> answer{};
  for (;;) {
    if (!recv_all(fd, request.data(), 7)) break;
    const size_t length = static_cast<size_t>(request[4] << 8 | request[5]);
    if (length < 2 || length > 254 || !recv_all(fd, request.data() + 7, length - 1)) break;
    std::copy_n(request.begin(), 7, answer.begin());
    const uint8_t function = request[7];
    size_t pdu = 0;
    if ((function == 3 || function == 4) && length == 6) {
      const unsigned address = request[8] << 8 | request[9];
      const unsigned count = std::min(request[10] << 8 | request[11], 125);
      answer[7] = function;
      answer[8] = static_cast<uint8_t>(2 * count);
      for (unsigned i = 0; i < count; ++i) {
        answer[9 + 2 * i] = static_cast<uint8_t>((address + i) >> 8);
        answer[10 + 2 * i] = static_cast<uint8_t>(address + i);
      }
      pdu = 2 + 2 * count;
    } else {
      answer[7] = static_cast<uint8_t>(function | 0x80);
      answer[8] = 1;
      pdu = 2;
    }
    answer[4] = static_cast<uint8_t>((pdu + 1) >> 8);
    answer[5] = static_cast<uint8_t>(pdu + 1);
    if (::send(fd, answer.data(), 7 + pdu, MSG_NOSIGNAL) <= 0) break;
  }
  ::close(fd);
}

// Listens on 127.0.0.1 (port chosen by the system); one thread per connection.
inline uint16_t start_peer() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("peer");
    std::exit(1);
  }
  std::thread([listener] {
    for (;;) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::thread(serve, fd).detach();
    }
  }).detach();
  return ntohs(address.sin_port);
}

// diagnostics-host on a pipe pair, one request line in, one reply line out.
class Host {
 public:
  explicit Host(const std::string& data_dir) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string binary = std::string(PLOVARIN_BINARY_DIR) + "/diagnostics-host";
    std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>("--data-dir"),
                            const_cast<char*>(data_dir.c_str()), nullptr};
    if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", binary.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Host() {
    ::close(in_);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }

  // Sends one line and returns the next line (empty when none comes within `limit_ms`).
  std::string call(const std::string& line, int limit_ms = 5000) {
    const std::string text = line + "\n";
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    for (;;) {
      if (const size_t newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string reply = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return reply;
      }
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, limit_ms) <= 0) return {};
      char chunk[4096];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace plovarin::bench
