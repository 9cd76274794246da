/*
 * Runs both ends of the benchmarks' traffic: a loopback Modbus TCP server that answers register
 * reads with each register's own address, and a child diagnostics-host process driven line by line
 * over two pipes. start_peer listens before returning the port, then gives each accepted
 * connection its own detached thread running serve. Host spawns the child in its constructor,
 * writes with send and reads with next_line, which keeps unread output in buffer_ with taken_
 * marking how much has been handed out; call and reply_to build on those two. percentile and
 * status_kb are free helpers for the reports.
 */
#include "bench_support.hpp"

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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace plovarin::bench {
namespace {

// Loops because recv may return fewer bytes than asked; false on error or when the peer closes
// (recv returns 0), which ends the serve loop.
bool recv_all(int fd, uint8_t* out, size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, out, size, 0);
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void serve(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::array<uint8_t, 260> request{};
  std::array<uint8_t, 260> answer{};
  for (;;) {
    // Reads the 7-byte Modbus TCP header; its bytes 4-5 count what follows byte 5, including the
    // unit byte at index 6, so length - 1 more bytes remain after the header.
    if (!recv_all(fd, request.data(), 7)) break;
    const size_t length = static_cast<size_t>(request[4] << 8 | request[5]);
    // Capping length at 254 keeps 7 + 253 bytes inside the 260-byte buffer; a length out of range
    // closes the connection.
    if (length < 2 || length > 254 || !recv_all(fd, request.data() + 7, length - 1)) break;
    // The header is echoed, so the transaction id and unit of the reply match the request.
    std::copy_n(request.begin(), 7, answer.begin());
    const uint8_t function = request[7];
    size_t pdu = 0;
    // A read request is exactly unit, function, address and count: 6 bytes.
    if ((function == 3 || function == 4) && length == 6) {
      const unsigned address = request[8] << 8 | request[9];
      // Capped at 125 registers so the reply, 9 + 250 bytes, fits in answer.
      const unsigned count = std::min(request[10] << 8 | request[11], 125);
      answer[7] = function;
      answer[8] = static_cast<uint8_t>(2 * count);
      for (unsigned i = 0; i < count; ++i) {
        answer[9 + 2 * i] = static_cast<uint8_t>((address + i) >> 8);
        answer[10 + 2 * i] = static_cast<uint8_t>(address + i);
      }
      // Example: count 10 gives byte count 20, pdu 22, header length 23 and 29 bytes sent.
      pdu = 2 + 2 * count;
    } else {
      // Any other function, or a read of the wrong length, gets an exception reply: the function
      // with its high bit set, then code 1.
      answer[7] = static_cast<uint8_t>(function | 0x80);
      answer[8] = 1;
      pdu = 2;
    }
    // The header length counts the unit byte as well as the PDU.
    answer[4] = static_cast<uint8_t>((pdu + 1) >> 8);
    answer[5] = static_cast<uint8_t>(pdu + 1);
    // MSG_NOSIGNAL makes a send to a closed socket return an error instead of raising SIGPIPE.
    if (::send(fd, answer.data(), 7 + pdu, MSG_NOSIGNAL) <= 0) break;
  }
  ::close(fd);
}

// The zeroed port lets the system choose one, and getsockname reads back which. A negative backlog
// skips listen, leaving the port bound but not accepting. Any failure ends the process.
int bound_loopback(int backlog, uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("loopback socket");
    std::exit(1);
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// listen has already run, so connections made before the accept thread starts wait in the backlog;
// the listener is never closed, so the thread accepts until the process ends.
uint16_t start_peer() {
  uint16_t port = 0;
  const int listener = bound_loopback(8, &port);
  std::thread([listener] {
    for (;;) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::thread(serve, fd).detach();
    }
  }).detach();
  return port;
}

uint16_t unused_port() {
  uint16_t port = 0;
  ::close(bound_loopback(-1, &port));
  return port;
}

Host::Host() {
  char dir[] = "/tmp/plovarin-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) std::exit(1);
  data_dir_ = dir;
  // Only a directory made here is removed by the destructor.
  own_dir_ = true;
  spawn();
}

Host::Host(const std::string& data_dir) : data_dir_(data_dir) {
  spawn();
}

void Host::spawn() {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps every pipe end out of the child; the copies dup2 makes on 0 and 1 lack that
  // flag, so only those survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string binary = std::string(PLOVARIN_BINARY_DIR) + "/diagnostics-host";
  std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>("--data-dir"),
                          data_dir_.data(), nullptr};
  if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", binary.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent keeps the write end of the child's stdin and the read end of its stdout; with the
  // child's ends closed above, read reports end of file once the child exits.
  in_ = in[1];
  out_ = out[0];
}

// stdin is closed first so the child sees end of input before SIGTERM; waitpid reaps it before its
// data directory is removed.
Host::~Host() {
  ::close(in_);
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  ::close(out_);
  std::error_code ignored;
  if (own_dir_) std::filesystem::remove_all(data_dir_, ignored);
}

void Host::send(const std::string& line) {
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(in_, text.data() + done, text.size() - done);
    // A failed write drops the rest of the line without reporting it.
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

std::string Host::next_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Lines are taken from an offset, not erased from the front: a burst of events must not
    // cost the reader a copy of the rest of its buffer per line.
    if (const size_t newline = buffer_.find('\n', taken_); newline != std::string::npos) {
      std::string line = buffer_.substr(taken_, newline - taken_);
      taken_ = newline + 1;
      return line;
    }
    // The handed-out prefix is dropped only when no whole line is left. Example: buffer "a\nb"
    // returns "a" with taken_ 2; the next call finds no newline, keeps "b" at offset 0 and reads
    // more.
    buffer_.erase(0, taken_);
    taken_ = 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd fd{out_, POLLIN, 0};
    // A timeout or an interrupted poll loops back, where the remaining time is recomputed, so the
    // deadline still holds.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    // End of file or a read error returns empty, the same as a timeout.
    if (got <= 0) return {};
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

std::string Host::call(const std::string& line, int limit_ms) {
  send(line);
  // Whatever line comes next is returned, so an event line arriving before the reply would be
  // returned instead of it.
  return next_line(std::chrono::milliseconds(limit_ms));
}

std::string Host::reply_to(int id, std::chrono::milliseconds timeout,
                           const std::function<void(const std::string&)>& other) {
  // The trailing comma keeps id 1 from matching a reply to id 12.
  const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    // The timeout applies to each line, not to the whole wait.
    std::string line = next_line(timeout);
    if (line.empty() || line.rfind(prefix, 0) == 0) return line;
    other(line);
  }
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // values is a copy, so the caller's order is kept. The index is truncated: with 7 values, p 0.9
  // picks index 5 (0.9 * 6 = 5.4).
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

}  // namespace plovarin::bench
