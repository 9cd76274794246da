// Traffic through the whole back end (diagnostics-host on a pipe) under load and faults:
// every call answered once, registry calls in the order sent, honest errors, broadcast on a
// serial line, and links that come back after their device restarted.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "harness.hpp"

namespace plovarin::connection {
namespace {

using testing::FaultPeer;
using testing::Host;
using testing::ModbusPeer;
using testing::PtyPair;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Holding register n holds 100 + n for n in 0..7, so each read shows which address served it; 2000
// never answers.
constexpr const char* kDevice = R"({"unit": 1, "silent": [2000],
  "holding": {"0": 100, "1": 101, "2": 102, "3": 103, "4": 104, "5": 105, "6": 106, "7": 107}})";

// An empty id leaves connectionId out, so the read goes to the active link.
Json read_args(int address, const std::string& id = {}) {
  Json args = {{"functionCode", 3}, {"startAddress", address}, {"count", 1}};
  if (!id.empty()) args["connectionId"] = id;
  return args;
}

// Throws instead of failing softly, since every later step needs the link; the id is the reply's
// 'ok' value.
std::string connect(Host& host, uint16_t port) {
  const Json reply =
      host.call("connect_tcp", {{"ip", "127.0.0.1"}, {"port", port}, {"slaveId", 1}});
  if (!reply.contains("ok")) throw std::runtime_error("connect failed: " + reply.dump());
  return reply["ok"];
}

// The replies to ids first..last (sent in that order), in the order they came; each id once.
std::vector<Json> replies_in_order(Host& host, int first, int last) {
  std::vector<Json> replies;
  std::set<int> seen;
  // Stops once last - first + 1 replies are in, or early when next_reply yields nothing, which the
  // count check below then reports.
  while (static_cast<int>(replies.size()) <= last - first) {
    auto reply = host.next_reply();
    if (!reply) break;
    const int id = (*reply)["id"];
    // insert(...).second is false for an id already seen, so a reply delivered twice fails here.
    EXPECT_TRUE(id >= first && id <= last && seen.insert(id).second) << reply->dump();
    replies.push_back(std::move(*reply));
  }
  EXPECT_EQ(static_cast<int>(replies.size()), last - first + 1);
  return replies;
}

// Each write of register 10 is followed by a read of it, 600 calls with consecutive ids. Reply k
// must carry id first + k, and each odd k is the read after write k / 2, so k = 5 must read [2];
// any reordering would break that.
TEST(Traffic, PipelinedWritesAndReadsAreServedAndAnsweredInTheOrderSent) {
  auto peer = ModbusPeer::tcp(kDevice);
  Host host;
  connect(host, peer->port());
  int first = 0;
  for (int pair = 0; pair < 300; ++pair) {
    const int id = host.send("write_single_register", {{"address", 10}, {"value", pair}});
    if (pair == 0) first = id;
    host.send("read_registers", read_args(10));
  }
  const auto replies = replies_in_order(host, first, first + 599);
  for (size_t k = 0; k < replies.size(); ++k) {
    ASSERT_EQ(replies[k]["id"], first + static_cast<int>(k)) << "answered out of order";
    if (k % 2 == 1) {
      ASSERT_EQ(replies[k]["ok"], Json::array({k / 2})) << replies[k].dump();
    }
  }
}

TEST(Traffic, AFloodOfReadsIsAnsweredOnceEachWithItsOwnValues) {
  auto peer = ModbusPeer::tcp(kDevice);
  Host host;
  connect(host, peer->port());
  std::map<int, int> address_of;
  // Request k reads address k % 8, so k = 13 reads 5 and must get [105]; address_of keeps each
  // request id's address.
  for (int k = 0; k < 2000; ++k) address_of[host.send("read_registers", read_args(k % 8))] = k % 8;
  const auto replies =
      replies_in_order(host, address_of.begin()->first, address_of.rbegin()->first);
  for (const Json& reply : replies) {
    const int id = reply["id"];
    ASSERT_EQ(reply["ok"], Json::array({100 + address_of[id]})) << reply.dump();
  }
}

// The silent link's read goes first, then a database call and a read on another link, all timed
// from one start.
TEST(Traffic, ASilentDeviceHoldsAReadOnAHealthyLinkForAboutOneBoundOnly) {
  auto silent = FaultPeer::tcp("127.0.0.1", 0, {"--mode", "silence"});
  auto healthy = ModbusPeer::tcp(kDevice);
  Host host;
  const std::string quiet_id = connect(host, silent->port());
  const std::string healthy_id = connect(host, healthy->port());

  const auto start = Clock::now();
  const int quiet = host.send("read_registers", read_args(0, quiet_id));
  const int templates = host.send("list_templates");
  const int read = host.send("read_registers", read_args(1, healthy_id));
  std::map<int, std::pair<Json, Clock::duration>> got;
  for (int k = 0; k < 3; ++k) {
    auto reply = host.next_reply();
    ASSERT_TRUE(reply);
    got[(*reply)["id"]] = {*reply, Clock::now() - start};
  }
  ASSERT_EQ(got.size(), 3u);
  // The database answers while the silent request still waits.
  EXPECT_LT(got[templates].second, got[quiet].second);
  EXPECT_EQ(got[quiet].first["err"],
            "Read holding registers failed: Timed out waiting for the device's answer");
  EXPECT_EQ(got[read].first["ok"], Json::array({101}));
  EXPECT_LT(got[read].second, 2500ms);  // one 1 s bound, with room for a loaded machine
}

// The peer answers with transaction 0 while the client expects 1, its first request on this link,
// and the mismatch must fail at once instead of waiting out the bound. This peer's values equal
// the address read, so address 6 gives [6].
TEST(Traffic, AnAnswerWithAnUnknownTransactionIdFailsAtOnceAndTheNextReadSucceeds) {
  auto peer = FaultPeer::tcp("127.0.0.1", 0, {"--mode", "zero-transaction"});
  Host host;
  connect(host, peer->port());
  const auto start = Clock::now();
  const Json wrong = host.call("read_registers", read_args(5));
  EXPECT_EQ(wrong["err"],
            "Read holding registers failed: mismatching headers: expected transaction 1 unit 1, "
            "got transaction 0 unit 1");
  EXPECT_LT(Clock::now() - start, 900ms);  // no wait for the 1 s bound
  EXPECT_EQ(host.call("read_registers", read_args(6)), Json::parse(R"({"ok":[6]})"));
}

TEST(Traffic, ALateAnswerIsSkippedAndEveryLaterReadGetsItsOwn) {
  // The delayed answer comes 1.2 s after its request, 0.2 s past the 1 s bound.
  auto peer = FaultPeer::tcp("127.0.0.1", 0, {"--mode", "late", "--delay", "1.2"});
  Host host;
  connect(host, peer->port());
  EXPECT_EQ(host.call("read_registers", read_args(5)),
            Json::parse(R"({"err":"Read holding registers failed: Timed out waiting for the )"
                        R"(device's answer"})"));
  // The late [5] comes while or before these wait.
  EXPECT_EQ(host.call("read_registers", read_args(6)), Json::parse(R"({"ok":[6]})"));
  EXPECT_EQ(host.call("read_registers", read_args(7)), Json::parse(R"({"ok":[7]})"));
}

TEST(Traffic, ALinkWhoseDeviceRestartedAnswersTheNextReadUnderTheSameId) {
  auto peer = ModbusPeer::tcp(kDevice);
  const uint16_t port = peer->port();
  Host host;
  const std::string id = connect(host, port);
  EXPECT_EQ(host.call("read_registers", read_args(2, id)), Json::parse(R"({"ok":[102]})"));
  // With the peer gone the next read on the link is refused instead of timing out.
  peer.reset();
  const Json down = host.call("read_registers", read_args(2, id));
  EXPECT_EQ(down["err"], "Read holding registers failed: Connection refused (os error 111)");
  // A new peer on the same port is enough: the link reconnects under its old id, and the registry
  // still holds just that link.
  peer = ModbusPeer::tcp(kDevice, "127.0.0.1", port);
  EXPECT_EQ(host.call("read_registers", read_args(3, id)), Json::parse(R"({"ok":[103]})"));
  const Json listed = host.call("list_connections");
  ASSERT_EQ(listed["ok"].size(), 1u);
  EXPECT_EQ(listed["ok"][0]["id"], id);
}

// Unit id 0 is the broadcast address: the write returns ok without awaiting an answer, well under
// the 1 s port time-out, while a read at unit 0 is refused in the client.
TEST(Traffic, ABroadcastWriteOnASerialLineIsDoneWithoutAnAnswerAndApplied) {
  PtyPair pty;
  auto peer = ModbusPeer::serial(pty.device(), R"({"unit": 1, "broadcast": true})");
  Host host;
  const Json serial = {{"portName", pty.ours()}, {"baudRate", 9600}, {"dataBits", 8},
                       {"parity", "none"},       {"stopBits", 1},    {"slaveId", 0}};
  ASSERT_TRUE(host.call("connect_rtu", serial).contains("ok"));
  const auto start = Clock::now();
  EXPECT_EQ(host.call("write_single_register", {{"address", 3}, {"value", 77}}),
            Json::parse(R"({"ok":null})"));
  EXPECT_LT(Clock::now() - start, 900ms);  // the 1 s port time-out is not waited for
  EXPECT_EQ(host.call("read_registers", read_args(3)),
            Json::parse(R"({"err":"Read holding registers failed: unit id 0 is the broadcast )"
                        R"(address, which no device answers: it cannot be read"})"));

  // Reconnecting as unit 1 reads back 77, so the broadcast was applied; the peer's first logged
  // request is that write, unit 0, function 6, address 3.
  ASSERT_EQ(host.call("disconnect"), Json::parse(R"({"ok":null})"));
  Json unit_one = serial;
  unit_one["slaveId"] = 1;
  ASSERT_TRUE(host.call("connect_rtu", unit_one).contains("ok"));
  EXPECT_EQ(host.call("read_registers", read_args(3)), Json::parse(R"({"ok":[77]})"));
  EXPECT_EQ(peer->requests().front(), "0 6 3");
}

}  // namespace
}  // namespace plovarin::connection
