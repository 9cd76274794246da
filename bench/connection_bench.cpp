// One holding-register read over loopback TCP, measured side by side against the same fast
// in-process peer: through our client, through libmodbus (the reference), and through the
// whole command path (diagnostics-host over a pipe). Prints medians and ratios.
//
//   connection_bench [rounds] [requests-per-round]
#include <modbus.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "modbus/client.hpp"

namespace {

using namespace plovarin::bench;
using Clock = std::chrono::steady_clock;
// Ten registers, so a read from address 0 must come back as 0 to 9.
constexpr uint16_t kCount = 10;

// One way of reading: read_once makes a request and checks its answer, and micros collects the
// duration of each timed call.
struct Method {
  const char* name;
  std::function<bool()> read_once;
  std::vector<double> micros;
};

// `requests` reads through the host, each sent when the one before has answered; or all sent
// at once (from a second thread) while their answers are read. Milliseconds, or -1 on a fault.
double host_batch(Host& host, const std::string& read_line, int requests, bool pipelined) {
  // The peer answers each register with its address, so the expected reply holds 0 to 9.
  const std::string expected = R"({"id":1,"ok":[0,1,2,3,4,5,6,7,8,9]})";
  const auto start = Clock::now();
  int good = 0;
  if (pipelined) {
    std::string all = read_line;  // `send` ends the last line
    for (int i = 1; i < requests; ++i) all += "\n" + read_line;
    // The writes run on their own thread: if they blocked on a full pipe while nobody read the
    // host's output, the host would block writing replies and neither side would move.
    std::thread writer([&] { host.send(all); });
    // Each matching reply adds 1 through the bool-to-int conversion; a timeout gives an empty
    // line, which never matches.
    for (int i = 0; i < requests; ++i) good += host.next_line(std::chrono::seconds(5)) == expected;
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
  // At least 1 round and 10 requests; an unparsable argument gives 0 and is raised to those.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int requests = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
  const uint16_t port = plovarin::bench::start_peer();

  auto ours = plovarin::modbus::connect_tcp("127.0.0.1", port, 1);
  // connect_tcp returns either the client or an error message.
  if (!std::holds_alternative<std::unique_ptr<plovarin::modbus::Client>>(ours)) {
    std::fprintf(stderr, "our client: %s\n", std::get<std::string>(ours).c_str());
    return 1;
  }
  auto& client = *std::get<0>(ours);

  modbus_t* reference = modbus_new_tcp("127.0.0.1", port);
  if (reference == nullptr || modbus_set_slave(reference, 1) != 0 ||
      modbus_connect(reference) != 0) {
    // libmodbus reports its failures through errno.
    std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
    return 1;
  }

  plovarin::bench::Host host;
  // The host links to the same peer, so every method reads from one server, each on its own
  // connection and serving thread.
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
         // Index 9 holding 9 confirms the whole answer arrived intact.
         return values != nullptr && values->size() == kCount && (*values)[9] == 9;
       },
       {}},
      {"libmodbus",
       [&] {
         // modbus_read_registers returns the number of registers read, or -1 on failure.
         return modbus_read_registers(reference, 0, kCount, registers.data()) == kCount &&
                registers[9] == 9;
       },
       {}},
      // The pipe round trip to the host alone: a main-thread command with no link.
      {"host round trip",
       [&] { return host.call(R"({"id":1,"cmd":"greet","args":{"name":"x"}})").size() > 10; },
       {}},
      {"command path (host)",
       [&] { return host.call(read_line) == R"({"id":1,"ok":[0,1,2,3,4,5,6,7,8,9]})"; },
       {}},
  };

  // Warm-up, then rounds that take turns so drift hits every method alike.
  for (auto& method : methods) {
    // 200 untimed reads per method first, so connection and first-use costs stay out of the
    // numbers; any failed read ends the run.
    for (int i = 0; i < 200; ++i) {
      if (!method.read_once()) {
        std::fprintf(stderr, "%s: a read failed\n", method.name);
        return 1;
      }
    }
  }
  // Every round runs each method in turn, instead of one method finishing all its rounds before
  // the next starts.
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

  // methods[1] is libmodbus, so each ratio in the table is against its median.
  const double base = percentile(methods[1].micros, 0.5);
  std::printf("One read of %u holding registers over loopback TCP (%d x %d requests each)\n",
              kCount, rounds, requests);
  std::printf("  %-22s %10s %10s %14s\n", "", "median", "p90", "vs libmodbus");
  for (const auto& method : methods) {
    const double median = percentile(method.micros, 0.5);
    std::printf("  %-22s %8.1f us %8.1f us %13.2fx\n", method.name, median,
                percentile(method.micros, 0.9), median / base);
  }
  // methods[3] over methods[0]: what the host and its pipe add to the same read made directly.
  std::printf("  command path / our client: %.2fx\n",
              percentile(methods[3].micros, 0.5) / percentile(methods[0].micros, 0.5));

  std::vector<double> sequential;
  std::vector<double> pipelined;
  for (int round = 0; round < rounds; ++round) {
    // Each round measures both batch styles back to back; a fault in either ends the run.
    sequential.push_back(host_batch(host, read_line, requests, false));
    pipelined.push_back(host_batch(host, read_line, requests, true));
    if (sequential.back() < 0 || pipelined.back() < 0) {
      std::fprintf(stderr, "a batch through the host went wrong\n");
      return 1;
    }
  }
  // Medians of per-round totals in milliseconds; a ratio below 1x means sending without waiting
  // finished sooner.
  const double sequential_ms = percentile(sequential, 0.5);
  const double pipelined_ms = percentile(pipelined, 0.5);
  std::printf("%d reads through the host, median of %d rounds\n", requests, rounds);
  std::printf("  one after another:   %8.1f ms\n", sequential_ms);
  std::printf("  sent without waiting: %7.1f ms (%.2fx one after another)\n", pipelined_ms,
              pipelined_ms / sequential_ms);

  modbus_close(reference);
  modbus_free(reference);
  return 0;
}
