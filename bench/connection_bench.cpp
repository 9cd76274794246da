// One holding-register read over loopback TCP, measured side by side against the same fast
// in-process peer: through our client, through libmodbus (the reference), and through the
// whole command path (diagnostics-host over a pipe). Prints medians and ratios.
//
//   connection_bench [rounds] [requests-per-round]
#include <fcntl.h>
#include <modbus.h>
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
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/client.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kCount = 10;

bool recv_all(int fd, uint8_t* out, size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, out, size, 0);
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Answers read holding/input registers with value = address; anything else IllegalFunction.
void serve(int fd) {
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
uint16_t start_peer() {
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

  // Sends one line and returns the next reply line (empty when none comes within 5 s).
  std::string call(const std::string& line) {
    if (!send(line + "\n")) return {};
    return next_line();
  }

  bool send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = ::write(in_, text.data() + done, text.size() - done);
      if (wrote <= 0) return false;
      done += static_cast<size_t>(wrote);
    }
    return true;
  }

  // The next line of output, empty when none comes within 5 s.
  std::string next_line() {
    for (;;) {
      if (const size_t newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string reply = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return reply;
      }
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, 5000) <= 0) return {};
      char chunk[4096];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

struct Method {
  const char* name;
  std::function<bool()> read_once;
  std::vector<double> micros;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// `requests` reads through the host, each sent when the one before has answered; or all sent
// at once (from a second thread) while their answers are read. Milliseconds, or -1 on a fault.
double host_batch(Host& host, const std::string& read_line, int requests, bool pipelined) {
  const std::string expected = R"({"id":1,"ok":[0,1,2,3,4,5,6,7,8,9]})";
  const auto start = Clock::now();
  int good = 0;
  if (pipelined) {
    std::string all;
    for (int i = 0; i < requests; ++i) all += read_line + "\n";
    std::thread writer([&] { host.send(all); });
    for (int i = 0; i < requests; ++i) good += host.next_line() == expected;
    writer.join();
  } else {
    for (int i = 0; i < requests; ++i) good += host.call(read_line) == expected;
  }
  const auto stop = Clock::now();
  if (good != requests) return -1;
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int requests = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
  const uint16_t port = start_peer();

  auto ours = plovarin::modbus::connect_tcp("127.0.0.1", port, 1);
  if (!std::holds_alternative<std::unique_ptr<plovarin::modbus::Client>>(ours)) {
    std::fprintf(stderr, "our client: %s\n", std::get<std::string>(ours).c_str());
    return 1;
  }
  auto& client = *std::get<0>(ours);

  modbus_t* reference = modbus_new_tcp("127.0.0.1", port);
  if (reference == nullptr || modbus_set_slave(reference, 1) != 0 ||
      modbus_connect(reference) != 0) {
    std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
    return 1;
  }

  char data_dir[] = "/tmp/plovarin-bench-XXXXXX";
  if (::mkdtemp(data_dir) == nullptr) return 1;
  Host host(data_dir);
  const std::string connected =
      host.call(R"({"id":0,"cmd":"connect_tcp","args":{"ip":"127.0.0.1","port":)" +
                std::to_string(port) + R"(,"slaveId":1}})");
  if (connected.find("\"ok\"") == std::string::npos) {
    std::fprintf(stderr, "host connect: %s\n", connected.c_str());
    return 1;
  }

  const std::string read_line =
      R"({"id":1,"cmd":"read_registers","args":{"functionCode":3,"startAddress":0,"count":)" +
      std::to_string(kCount) + "}}";
  std::array<uint16_t, kCount> registers{};
  std::vector<Method> methods{
      {"our client",
       [&] {
         auto result = client.read_holding_registers(0, kCount);
         const auto* values = std::get_if<std::vector<uint16_t>>(&result);
         return values != nullptr && values->size() == kCount && (*values)[9] == 9;
       },
       {}},
      {"libmodbus",
       [&] {
         return modbus_read_registers(reference, 0, kCount, registers.data()) == kCount &&
                registers[9] == 9;
       },
       {}},
      {"command path (host)",
       [&] { return host.call(read_line) == R"({"id":1,"ok":[0,1,2,3,4,5,6,7,8,9]})"; },
       {}},
  };

  // Warm-up, then rounds that take turns so drift hits every method alike.
  for (auto& method : methods) {
    for (int i = 0; i < 200; ++i) {
      if (!method.read_once()) {
        std::fprintf(stderr, "%s: a read failed\n", method.name);
        return 1;
      }
    }
  }
  for (int round = 0; round < rounds; ++round) {
    for (auto& method : methods) {
      for (int i = 0; i < requests; ++i) {
        const auto start = Clock::now();
        const bool ok = method.read_once();
        const auto stop = Clock::now();
        if (!ok) {
          std::fprintf(stderr, "%s: a read failed\n", method.name);
          return 1;
        }
        method.micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
      }
    }
  }

  const double base = percentile(methods[1].micros, 0.5);
  std::printf("One read of %u holding registers over loopback TCP (%d x %d requests each)\n",
              kCount, rounds, requests);
  std::printf("  %-22s %10s %10s %14s\n", "", "median", "p90", "vs libmodbus");
  for (const auto& method : methods) {
    const double median = percentile(method.micros, 0.5);
    std::printf("  %-22s %8.1f us %8.1f us %13.2fx\n", method.name, median,
                percentile(method.micros, 0.9), median / base);
  }
  std::printf("  command path / our client: %.2fx\n",
              percentile(methods[2].micros, 0.5) / percentile(methods[0].micros, 0.5));

  std::vector<double> sequential;
  std::vector<double> pipelined;
  for (int round = 0; round < rounds; ++round) {
    sequential.push_back(host_batch(host, read_line, requests, false));
    pipelined.push_back(host_batch(host, read_line, requests, true));
    if (sequential.back() < 0 || pipelined.back() < 0) {
      std::fprintf(stderr, "a batch through the host went wrong\n");
      return 1;
    }
  }
  const double sequential_ms = percentile(sequential, 0.5);
  const double pipelined_ms = percentile(pipelined, 0.5);
  std::printf("%d reads through the host, median of %d rounds\n", requests, rounds);
  std::printf("  one after another:   %8.1f ms\n", sequential_ms);
  std::printf("  sent without waiting: %7.1f ms (%.2fx one after another)\n", pipelined_ms,
              pipelined_ms / sequential_ms);

  modbus_close(reference);
  modbus_free(reference);
  std::error_code ignored;
  std::filesystem::remove_all(data_dir, ignored);
  return 0;
}
