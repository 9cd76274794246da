// The scans through the whole command path (diagnostics-host over a pipe, every event
// listened to), against loopback peers:
// - a full 0-65535 FC3 register scan at batch 125 against a fast in-process peer that
//   answers every address, over the sum of the same batches' round trips through our
//   client alone (goal <= 1.1);
// - a discovery of 254 refused loopback addresses (goal < 0.5 s);
// - the host's peak memory during a discovery of 127.0.0.1-127.255.255.254 stopped after
//   5 s, over its idle memory (goal <= 1.1x).
//
//   scan_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/modbus/scan_plan.hpp"
#include "modbus/client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using plovarin::bench::Host;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// values is a copy; for an even count the upper of the two middle values is taken, and for 5
// rounds it is index 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Ids start at 901, clear of the ids the benchmarks' commands use; each reply is read by call and
// ignored.
void listen_to(Host& host, const std::vector<const char*>& events) {
  int id = 900;
  for (const char* event : events)
    host.call(R"({"id":)" + std::to_string(++id) +
              R"(,"cmd":"plugin:event|listen","args":{"event":")" + event + R"(","handler":1}})");
}

size_t count_of(const std::vector<std::string>& lines, const std::string& event) {
  // Event lines begin with the event's name, and the closing quote keeps a name from matching a
  // longer one it prefixes.
  const std::string marker = "{\"event\":\"" + event + "\"";
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const auto& line) { return line.rfind(marker, 0) == 0; }));
}

// Sends a command and collects every line until its reply; the wall time in seconds.
double timed(Host& host, int id, const std::string& command, std::vector<std::string>& events,
             std::string& reply) {
  // Cleared first, so events holds only this command's lines.
  events.clear();
  const auto start = Clock::now();
  host.send(command);
  // Every line before the reply is kept as an event; an empty reply means 30 s passed with no line
  // or the output ended.
  reply = host.reply_to(id, 30s, [&](const std::string& line) { events.push_back(line); });
  return seconds_since(start);
}

bool full_register_scan(int rounds, uint16_t port) {
  auto opened = plovarin::modbus::connect_tcp("127.0.0.1", port, 1);
  if (!std::holds_alternative<std::unique_ptr<plovarin::modbus::Client>>(opened)) return false;
  auto& client = *std::get<0>(opened);
  // The batches the scan uses, so the client alone reads exactly what the host's scan reads.
  const auto batches = plovarin::scan::plan_batches(0, 65535, 125);

  Host host;
  Host unheard;  // no listeners: the events are dropped by the bridge
  listen_to(host, {"scan_result", "scan_progress", "scan_error", "scan_complete"});
  // Both hosts link to the one peer, which serves each connection on its own thread.
  const std::string connect_unheard =
      unheard.call(R"({"id":1,"cmd":"connect_tcp","args":{"ip":"127.0.0.1","port":)" +
                   std::to_string(port) + R"(,"slaveId":1}})");
  if (connect_unheard.find("\"ok\"") == std::string::npos) return false;
  const std::string connected =
      host.call(R"({"id":1,"cmd":"connect_tcp","args":{"ip":"127.0.0.1","port":)" +
                std::to_string(port) + R"(,"slaveId":1}})");
  if (connected.find("\"ok\"") == std::string::npos) return false;
  const std::string scan =
      R"({"id":2,"cmd":"scan_registers","args":{"functionCodes":[3],"startAddress":0,)"
      R"("endAddress":65535,"batchSize":125}})";

  std::vector<double> ratios;
  std::vector<double> walls;
  std::vector<double> sums;
  std::vector<double> unheard_walls;
  std::vector<std::string> events;
  // rounds + 1 passes; the first is run and checked but not recorded.
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
    double sum = 0;
    // Each batch is timed alone, so sum leaves out the loop's own work between reads.
    for (const auto& batch : batches) {
      const auto start = Clock::now();
      const auto answer = client.read_holding_registers(batch.address, batch.count);
      sum += seconds_since(start);
      if (!std::holds_alternative<std::vector<uint16_t>>(answer)) return false;
    }
    std::string reply;
    const double wall = timed(host, 2, scan, events, reply);
    // One scan_result per address from 0 to 65535 is required; any other count ends the benchmark.
    if (reply != R"({"id":2,"ok":null})" || count_of(events, "scan_result") != 65536) {
      std::fprintf(stderr, "scan: %s, %zu results\n", reply.c_str(),
                   count_of(events, "scan_result"));
      return false;
    }
    // The same scan on the host with no listeners; its events are dropped, so comparing walls
    // shows what emitting and reading events costs.
    const double unheard_wall = timed(unheard, 2, scan, events, reply);
    if (reply != R"({"id":2,"ok":null})") return false;
    if (round == 0) continue;
    unheard_walls.push_back(unheard_wall);
    walls.push_back(wall);
    sums.push_back(sum);
    // Ratios are taken per round and their median reported, which can differ from the ratio of the
    // two medians printed.
    ratios.push_back(wall / sum);
  }
  std::printf("Full FC3 scan 0-65535 at batch 125 (%zu batches, 65,536 results), %d rounds\n",
              batches.size(), rounds);
  std::printf("  scan through the host:            %8.1f ms (median)\n", median(walls) * 1e3);
  std::printf("  the same, no listener for events: %8.1f ms (median)\n",
              median(unheard_walls) * 1e3);
  std::printf("  its batches through our client:   %8.1f ms (median)\n", median(sums) * 1e3);
  std::printf("  ratio (goal <= 1.1):              %8.2f\n", median(ratios));
  return true;
}

// Builds a scan_tcp_network request with a 1000 ms timeout.
std::string discovery(int id, const std::string& from, const std::string& to, uint16_t port) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"cmd":"scan_tcp_network","args":{"ipRangeStart":")" + from + R"(","ipRangeEnd":")" +
         to + R"(","port":)" + std::to_string(port) + R"(,"timeoutMs":1000}})";
}

bool refused_discovery(int rounds) {
  Host host;
  listen_to(host, {"discovery_result", "discovery_progress"});
  std::vector<double> walls;
  std::vector<std::string> events;
  for (int round = 0; round <= rounds; ++round) {
    std::string reply;
    const double wall =
        timed(host, 3, discovery(3, "127.0.0.1", "127.0.0.254", plovarin::bench::unused_port()),
              events, reply);
    if (reply != R"({"id":3,"ok":null})" || count_of(events, "discovery_progress") != 254) {
      std::fprintf(stderr, "discovery: %s, %zu progress events\n", reply.c_str(),
                   count_of(events, "discovery_progress"));
      return false;
    }
    if (round > 0) walls.push_back(wall);
  }
  std::printf("Discovery of 254 refused loopback addresses: %.1f ms (median, goal < 500 ms)\n",
              median(walls) * 1e3);
  return true;
}

bool discovery_memory() {
  Host host;
  listen_to(host, {"discovery_result", "discovery_progress"});
  // Idle: set up, listening, one small discovery done so the first-use allocations are in.
  std::vector<std::string> events;
  std::string reply;
  timed(host, 4, discovery(4, "127.0.0.1", "127.0.0.20", plovarin::bench::unused_port()), events,
        reply);
  // Idle is the resident size now; the peak read later is the high-water mark VmHWM, both in kB.
  const long idle = plovarin::bench::status_kb(host.pid(), "VmRSS");

  // Sent without waiting for the reply, which comes only after the stop.
  host.send(discovery(5, "127.0.0.1", "127.255.255.254", plovarin::bench::unused_port()));
  size_t progress = 0;
  const auto start = Clock::now();
  // next_line returns within 100 ms, so the 5 s limit is checked often; lines other than progress
  // events are read and dropped.
  while (Clock::now() - start < 5s) {
    const std::string line = host.next_line(100ms);
    if (line.rfind("{\"event\":\"discovery_progress\"", 0) == 0) ++progress;
  }
  // The stop's own reply, id 6, goes to the callback below and is not counted; reply_to waits for
  // the discovery's reply, id 5.
  host.send(R"({"id":6,"cmd":"stop_scan","args":{}})");
  reply = host.reply_to(5, 10s, [&](const std::string& line) {
    if (line.rfind("{\"event\":\"discovery_progress\"", 0) == 0) ++progress;
  });
  // VmHWM is the largest resident size the host has had, so it covers the whole stopped discovery.
  const long peak = plovarin::bench::status_kb(host.pid(), "VmHWM");
  if (reply != R"({"id":5,"ok":null})") {
    std::fprintf(stderr, "discovery of 127/8: %s\n", reply.c_str());
    return false;
  }
  std::printf("Discovery of 127.0.0.1-127.255.255.254 stopped after 5 s: %zu addresses probed\n",
              progress);
  std::printf("  host memory: idle %ld kB, peak %ld kB, ratio %.2fx (goal <= 1.1x)\n", idle, peak,
              static_cast<double>(peak) / static_cast<double>(idle));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const uint16_t port = plovarin::bench::start_peer();
  // Runs in order and stops at the first that fails.
  if (!full_register_scan(rounds, port) || !refused_discovery(rounds) || !discovery_memory())
    return 1;
  return 0;
}
