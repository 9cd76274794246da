// TCP discovery over 127.0.0.x devices on one port, serial discovery on a pty bus, and the
// local address lookup, all through the dispatcher.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

#include "connection/harness.hpp"

namespace plovarin {
namespace {

using connection::testing::Commands;
using connection::testing::Event;
using connection::testing::FaultPeer;
using connection::testing::free_port_on;
using connection::testing::ModbusPeer;
using connection::testing::outcome;
using connection::testing::PtyPair;
using namespace std::chrono_literals;

std::string host(int last_octet) {
  return "127.0.0." + std::to_string(last_octet);
}

// The largest "scanned" count among the progress payloads, without assuming their order.
uint64_t highest_scanned(const std::vector<Json>& progress) {
  uint64_t highest = 0;
  for (const auto& p : progress) highest = std::max(highest, p["scanned"].get<uint64_t>());
  return highest;
}

// A listener on `address`:`port` whose queue is already full, so a connect to it is never
// completed: the connect time-out of a probe.
class NeverAccepts {
 public:
  // The listener's backlog is 0, and the filler connection takes the single queue slot; nothing
  // ever accepts, so a probe's connect stays pending.
  NeverAccepts(const std::string& address, uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto* at = reinterpret_cast<const sockaddr*>(&where);
    // Any setup step that fails throws, so the test fails at setup instead of probing a different
    // kind of peer.
    if (::bind(listener_, at, sizeof where) != 0 || ::listen(listener_, 0) != 0 ||
        ::connect(filler_, at, sizeof where) != 0)
      throw std::runtime_error("cannot set up a listener that never accepts on " + address);
  }
  ~NeverAccepts() {
    ::close(filler_);
    ::close(listener_);
  }
  NeverAccepts(const NeverAccepts&) = delete;
  NeverAccepts& operator=(const NeverAccepts&) = delete;

 private:
  int listener_ = -1;
  int filler_ = -1;
};

// Listeners on several addresses that accept every connection and never answer.
class SilentDevices {
 public:
  // One non-blocking listener per address, all on the same port, with a background thread
  // accepting.
  SilentDevices(const std::vector<std::string>& addresses, uint16_t port) {
    for (const auto& address : addresses) {
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_port = htons(port);
      ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
      // Non-blocking, so an accept after a stale readiness report returns an error the loop skips,
      // and the thread is not stuck.
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      listeners_.push_back(fd);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
          ::listen(fd, 16) != 0)
        throw std::runtime_error("cannot listen on " + address);
    }
    // Started only after every listener exists, because `serve` builds its poll set from
    // `listeners_` once.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~SilentDevices() {
    // The thread is stopped and joined before any descriptor is closed, so it no longer touches
    // `connections_`.
    thread_.request_stop();
    thread_.join();
    for (const int fd : listeners_) ::close(fd);
    for (const int fd : connections_) ::close(fd);
  }
  int accepted() const { return accepted_.load(); }

 private:
  // Polls with a 20 ms limit so a stop request is seen quickly. Accepted connections are kept open
  // and never read or written, so each peer looks connected but silent until destruction.
  void serve(std::stop_token stop) {
    std::vector<pollfd> polled;
    for (const int fd : listeners_) polled.push_back({fd, POLLIN, 0});
    while (!stop.stop_requested()) {
      if (::poll(polled.data(), polled.size(), 20) <= 0) continue;
      for (const auto& entry : polled) {
        if (!(entry.revents & POLLIN)) continue;
        const int connection = ::accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        connections_.push_back(connection);
        ++accepted_;
      }
    }
  }

  std::vector<int> listeners_;
  std::vector<int> connections_;  // the serving thread's, until it has ended
  // Atomic because the test thread reads it while the serving thread counts.
  std::atomic<int> accepted_{0};
  std::jthread thread_;
};

// Builds the argument object for scan_tcp_network; timeoutMs is the per-probe limit.
Json network_args(const std::string& start, const std::string& end, uint16_t port,
                  uint32_t timeout_ms) {
  return {{"ipRangeStart", start}, {"ipRangeEnd", end}, {"port", port}, {"timeoutMs", timeout_ms}};
}

TEST(TcpDiscovery, ReportsEveryDeviceThatAcceptsWithItsExceptionAndCountsTheRest) {
  std::vector<std::string> hosts;
  for (int i = 1; i <= 10; ++i) hosts.push_back(host(i));
  const uint16_t port = free_port_on(hosts);
  const auto normal = ModbusPeer::tcp(R"({"holding": {"0": 7}})", host(2), port);
  const auto refusing = ModbusPeer::tcp(R"({"exceptions": {"0": 2}})", host(3), port);
  const auto silent = ModbusPeer::tcp(R"({"silent": [0]})", host(4), port);
  const NeverAccepts stalled(host(5), port);

  Commands commands;
  constexpr uint32_t kLimit = 400;
  EXPECT_EQ(
      outcome(commands.call("scan_tcp_network", network_args(host(1), host(10), port, kLimit))),
      "ok null");

  std::map<std::string, Json> found;
  for (const auto& result : commands.payloads("discovery_result"))
    found[result["ip"].get<std::string>()] = result;
  // Only the three hosts whose connects completed are reported; the stalled connect and the
  // refused ones are not.
  ASSERT_EQ(found.size(), 3u) << dump_json(commands.payloads("discovery_result"));
  for (const auto& [ip, result] : found) {
    EXPECT_EQ(result["port"], port);
    EXPECT_EQ(result["responded"], true);
    EXPECT_EQ(result["slave_id"], 1);
  }
  EXPECT_TRUE(found[host(2)]["exception_code"].is_null());
  EXPECT_LT(found[host(2)]["response_time_ms"].get<uint64_t>(), kLimit);
  EXPECT_EQ(found[host(3)]["exception_code"], 2);
  // The silent host still counts as responded, with a time at or over the limit, since its connect
  // succeeded.
  EXPECT_TRUE(found[host(4)]["exception_code"].is_null());
  EXPECT_GE(found[host(4)]["response_time_ms"].get<uint64_t>(), kLimit);

  const auto progress = commands.payloads("discovery_progress");
  // Every probed address gets a progress, reported or not, and the total is end minus start plus
  // one: 10 − 1 + 1 = 10.
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(highest_scanned(progress), 10u);
  for (const auto& p : progress) EXPECT_EQ(p["total"], 10);
  // Each result comes just before the progress of its own probe.
  const auto events = commands.events();
  // Finds each result and checks that a progress event directly follows it.
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].name != "discovery_result") continue;
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1].name, "discovery_progress");
  }
}

TEST(TcpDiscovery, TheRegisterScansStopEndsADiscoveryAfterTheProbesUnderWay) {
  std::vector<std::string> hosts;
  // Twenty silent hosts, .2 to .21, inside a scan range of .2 to .255, which is 254 addresses.
  for (int i = 2; i <= 21; ++i) hosts.push_back(host(i));
  const uint16_t port = free_port_on(hosts);
  const SilentDevices devices(hosts, port);

  Commands commands;
  constexpr uint32_t kLimit = 600;
  const auto scan =
      commands.start("scan_tcp_network", network_args(host(2), "127.0.0.255", port, kLimit));
  // Wait until all ten probes are connected and waiting for their reads.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (devices.accepted() < 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // The test expects exactly ten probes to be connected at once, with no further probe started
  // while they wait.
  ASSERT_EQ(devices.accepted(), 10);
  EXPECT_EQ(outcome(commands.call("stop_register_scan")), "ok null");
  // A second stop is also answered "ok null".
  EXPECT_EQ(outcome(commands.call("stop_register_scan")), "ok null");
  EXPECT_EQ(outcome(scan.wait()), "ok null");

  // The probes under way ran to their time limit and reported; no other was started.
  EXPECT_EQ(devices.accepted(), 10);
  const auto results = commands.payloads("discovery_result");
  // Only the ten probes under way report, each after running its full 600 ms limit.
  EXPECT_EQ(results.size(), 10u);
  for (const auto& result : results) EXPECT_GE(result["response_time_ms"].get<uint64_t>(), kLimit);
  const auto progress = commands.payloads("discovery_progress");
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(highest_scanned(progress), 10u);
  // The total stays the whole range of 254 while only 10 were scanned, so the percent stays under
  // 100.
  EXPECT_EQ(progress.back()["total"], 254);
  EXPECT_LT(progress.back()["percent"].get<double>(), 100.0);
}

TEST(TcpDiscovery, ABadRangeIsRefusedBeforeAnyProbeAndAStopBeforehandIsForgotten) {
  Commands commands;
  EXPECT_EQ(outcome(commands.call("stop_scan")), "ok null");
  // "127.0.0" has three octets, 300 is over 255, and .9 to .2 is reversed; each is refused with no
  // events.
  EXPECT_EQ(outcome(commands.call("scan_tcp_network", network_args("127.0.0", host(1), 1, 10))),
            "Invalid IP: 127.0.0");
  EXPECT_EQ(outcome(commands.call("scan_tcp_network", network_args(host(1), "127.0.0.300", 1, 10))),
            "Invalid IP octet: 300");
  EXPECT_EQ(outcome(commands.call("scan_tcp_network", network_args(host(9), host(2), 1, 10))),
            "End IP must be >= start IP");
  EXPECT_TRUE(commands.events().empty());

  // The refused scans cleared the stop, so this one runs to its end.
  EXPECT_EQ(outcome(commands.call("stop_scan")), "ok null");
  const uint16_t port = free_port_on({host(1), host(2), host(3)});
  // Nothing listens on this port, yet all three addresses are probed and each gets a progress.
  EXPECT_EQ(outcome(commands.call("scan_tcp_network", network_args(host(1), host(3), port, 200))),
            "ok null");
  const auto progress = commands.payloads("discovery_progress");
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(highest_scanned(progress), 3u);
}

// ---- serial ----

Json serial_args(const std::string& port, const std::string& parity, int start, int end,
                 uint32_t timeout_ms = 250) {
  // Fixed at 19200 baud and one stop bit; the tests pass parity in mixed case ("EVEN", "none",
  // "odd").
  return {{"portName", port}, {"baudRate", 19200}, {"parity", parity},       {"stopBits", 1},
          {"startId", start}, {"endId", end},      {"timeoutMs", timeout_ms}};
}

TEST(SerialDiscovery, ReportsTheIdsThatAnswerWithDataOrAnException) {
  PtyPair pty;
  // On the bus, id 3 answers exception 1, id 4 answers normally and id 5 answers with a bad CRC.
  const auto bus = FaultPeer::serial(pty.device(), {"--bus", "3=exception-1,4=normal,5=bad-crc"});
  Commands commands;
  EXPECT_EQ(outcome(commands.call("scan_rtu_slaves", serial_args(pty.ours(), "EVEN", 2, 6))),
            "ok null");

  const auto results = commands.payloads("discovery_result");
  // Only ids 3 and 4 are reported; the bad-CRC reply of id 5 does not count.
  ASSERT_EQ(results.size(), 2u) << dump_json(results);
  EXPECT_EQ(results[0]["slave_id"], 3);
  EXPECT_EQ(results[0]["responded"], true);
  EXPECT_EQ(results[0]["exception_code"], 1);
  EXPECT_EQ(results[1]["slave_id"], 4);
  EXPECT_TRUE(results[1]["exception_code"].is_null());
  for (const auto& result : results) EXPECT_LT(result["response_time_ms"].get<uint64_t>(), 250u);

  const auto progress = commands.payloads("discovery_progress");
  ASSERT_EQ(progress.size(), 5u);
  for (size_t i = 0; i < progress.size(); ++i) {
    // Ids 2 to 6 are probed one at a time in order, so "scanned" runs 1 to 5 out of 5.
    EXPECT_EQ(progress[i]["scanned"], i + 1);
    EXPECT_EQ(progress[i]["total"], 5);
  }
  EXPECT_EQ(progress.back()["percent"], 100.0);
  // In id order, each result before its own progress.
  std::vector<std::string> order;
  for (const auto& event : commands.events())
    order.push_back(event.name == "discovery_result" ? "result" : "progress");
  // Id 2 gives progress; ids 3 and 4 give a result then progress; ids 5 and 6 give progress only.
  EXPECT_EQ(order, (std::vector<std::string>{"progress", "result", "progress", "result", "progress",
                                             "progress", "progress"}));

  // The port was closed at the end: it opens again.
  EXPECT_EQ(outcome(commands.call("scan_rtu_slaves", serial_args(pty.ours(), "none", 10, 5))),
            "ok null");
  EXPECT_EQ(commands.events().size(), 7u);  // a reversed range asks nothing
}

TEST(SerialDiscovery, TheRegisterScansStopEndsItAfterTheIdInFlightAndClosesThePort) {
  PtyPair pty;
  const auto bus = FaultPeer::serial(pty.device(), {"--bus", "1=normal"});
  Commands commands;
  // 247 ids from 1 at 100 ms each; only id 1 answers.
  const auto scan = commands.start("scan_rtu_slaves", serial_args(pty.ours(), "odd", 1, 247, 100));
  ASSERT_TRUE(commands.wait_for_events("discovery_progress", 3));
  EXPECT_EQ(outcome(commands.call("stop_register_scan")), "ok null");
  EXPECT_EQ(outcome(scan.wait()), "ok null");
  const auto progress = commands.payloads("discovery_progress");
  // The stop lets only the id in flight finish, so at most one more progress follows the three
  // awaited.
  EXPECT_LE(progress.size(), 4u);
  EXPECT_EQ(progress.back()["scanned"], progress.size());
  EXPECT_EQ(progress.back()["total"], 247);
  EXPECT_EQ(commands.payloads("discovery_result").size(), 1u);  // id 1
  // Opening the same port again succeeds, which shows the stopped scan closed it.
  EXPECT_EQ(outcome(commands.call("scan_rtu_slaves", serial_args(pty.ours(), "none", 10, 5))),
            "ok null");
}

TEST(SerialDiscovery, APortThatCannotBeOpenedIsTheAnswer) {
  Commands commands;
  // A failed open becomes the call's error, the system text after "Failed to open serial port: ",
  // and no event is sent.
  EXPECT_EQ(outcome(commands.call("scan_rtu_slaves",
                                  serial_args("/dev/plovarin-no-such-port", "none", 1, 2))),
            "Failed to open serial port: No such file or directory");
  EXPECT_TRUE(commands.events().empty());
}

// ---- local address ----

TEST(LocalIp, AnswersAnIpv4AddressOrThatThereIsNoRoute) {
  Commands commands;
  const auto result = commands.call("get_local_ip");
  // With no usable route the call fails with a "Failed to connect: " text, which is also accepted.
  if (result.error) {
    EXPECT_EQ(result.error->rfind("Failed to connect: ", 0), 0u) << *result.error;
    return;
  }
  in_addr parsed{};
  const std::string address = result.value.get<std::string>();
  // The address must be a dotted IPv4 address and not the unspecified 0.0.0.0.
  EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
  EXPECT_NE(address, "0.0.0.0");
}

}  // namespace
}  // namespace plovarin
