// The client against tests/peers/fault_peer.py, the misbehaving device that other tests
// of the program use too.
#include <gtest/gtest.h>

#include "modbus/client.hpp"
#include "peer_fixture.hpp"

namespace plovarin::modbus {
namespace {

using namespace std::chrono_literals;
using testing::describe;

// The fault peer script is found through the source tree path that the build passes in
// PLOVARIN_SOURCE_DIR.
const std::string kPeer = std::string(PLOVARIN_SOURCE_DIR) + "/tests/peers/fault_peer.py";
constexpr auto kTimeout = 500ms;
// The client's text when kTimeout passes without an answer.
const char* const kTimedOut = "error Timed out waiting for the device's answer";

// Two reads on one link show whether a fault leaves it usable. A late first answer must not be
// taken for the second, and transaction ids go from 1 to 2.
struct FaultCase {
  const char* mode;
  std::string first;   // the first read of holding registers 5 and 6
  std::string second;  // the read after it, on the same link
};

TEST(ModbusFaultPeer, EachTcpFaultGivesItsErrorAndNeverAHang) {
  const FaultCase cases[] = {
      {"normal", "ok 5 6", "ok 5 6"},
      {"wrong-transaction",
       "error mismatching headers: expected transaction 1 unit 1, got transaction 2 unit 1",
       "error mismatching headers: expected transaction 2 unit 1, got transaction 3 unit 1"},
      {"wrong-unit",
       "error mismatching headers: expected transaction 1 unit 1, got transaction 1 unit 2",
       "error mismatching headers: expected transaction 2 unit 1, got transaction 2 unit 2"},
      {"late", kTimedOut, "ok 5 6"},
      {"split", "ok 5 6", "ok 5 6"},
      {"oversized", "error invalid length in the device's answer: 65535",
       "error invalid length in the device's answer: 65535"},
      {"silence", kTimedOut, kTimedOut},
      {"close", "error Connection closed by the device", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A fresh peer process per mode, whose first output line is its listening port; ChildProcess
    // ends it after each iteration.
    testing::ChildProcess peer({"/usr/bin/python3", kPeer, "--mode", c.mode, "--delay", "2"});
    const auto port = peer.read_line(20s);
    ASSERT_TRUE(port) << "the fault peer did not start";
    auto opened =
        connect_tcp("127.0.0.1", static_cast<uint16_t>(std::stoi(*port)), 1, 2s, kTimeout);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(opened));
    auto& client = std::get<0>(opened);
    EXPECT_EQ(describe(client->read_holding_registers(5, 2)), c.first);
    const std::string second = describe(client->read_holding_registers(5, 2));
    // After the peer closes the link the error wording depends on the transport, so only the
    // prefix is checked.
    if (c.second.empty()) {
      EXPECT_NE(second.rfind("error ", 0), std::string::npos) << second;  // any transport text
    } else {
      EXPECT_EQ(second, c.second);
    }
    // Only the well-behaved peer is asked for address 1007, which must answer exception 7.
    if (std::string(c.mode) == "normal") {
      EXPECT_EQ(describe(client->read_holding_registers(1007, 1)), "exception 7");
    }
  }
}

// The same two reads over RTU, through a fresh socat pair per mode. The peer takes end b and
// prints ready once it has opened it. The client opens end a at 38400 baud, 8 data bits, no parity
// and 1 stop bit.
TEST(ModbusFaultPeer, EachSerialFaultGivesItsErrorAndTheLinkRecovers) {
  const FaultCase cases[] = {
      {"normal", "ok 5 6", "ok 5 6"},
      {"bad-crc", "error invalid CRC in the device's answer",
       "error invalid CRC in the device's answer"},
      {"wrong-unit", "error mismatching headers: expected unit 1, got unit 2",
       "error mismatching headers: expected unit 1, got unit 2"},
      {"oversized", "error invalid byte count in the device's answer: 255",
       "error invalid byte count in the device's answer: 255"},
      {"late", kTimedOut, "ok 5 6"},
      {"split", "ok 5 6", "ok 5 6"},
      {"silence", kTimedOut, kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    testing::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    testing::ChildProcess peer(
        {"/usr/bin/python3", kPeer, "--mode", c.mode, "--delay", "2", "--serial", pty.b()});
    ASSERT_EQ(peer.read_line(20s), "ready");
    auto opened = open_rtu({pty.a(), 38400, 8, SerialSettings::Parity::None, 1, kTimeout}, 1);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(opened));
    auto& client = std::get<0>(opened);
    EXPECT_EQ(describe(client->read_holding_registers(5, 2)), c.first);
    EXPECT_EQ(describe(client->read_holding_registers(5, 2)), c.second);
  }
}

}  // namespace
}  // namespace plovarin::modbus
