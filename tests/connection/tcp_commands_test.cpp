// The connection commands in-process through the dispatcher, against the pymodbus peer on
// loopback TCP.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.hpp"

namespace plovarin::connection {
namespace {

using testing::Commands;
using testing::ModbusPeer;
using testing::outcome;

// Reads at 0..; exception codes at 1000 + code; 2000 never answers; 2100 answers after the
// request bound (1 s), while the next read waits; 2101 within the bound.
constexpr const char* kDevice = R"({
  "unit": 1,
  "holding": {"0": 1234, "1": 65535, "2": 7, "2100": 999, "2101": 4242},
  "input": {"0": 11, "1": 22},
  "coils": {"0": 1, "2": 1, "3": 1, "9": 1},
  "discrete_inputs": {"0": 1, "3": 1},
  "exceptions": {"1001": 1, "1002": 2, "1003": 3, "1004": 4, "1005": 5, "1006": 6,
                 "1007": 7, "1008": 8, "1010": 10, "1011": 11, "1012": 12},
  "silent": [2000],
  "delay": {"2100": 1.3, "2101": 0.5}
})";

// The suite shares one peer, started once, while gtest builds a fresh fixture, and so a fresh
// Commands with an empty registry, for every test. The peer's request log spans all tests, which
// is why each test uses addresses of its own.
class TcpCommands : public ::testing::Test {
 protected:
  // release() leaves the peer owned by the raw static pointer, so TearDownTestSuite must delete
  // it.
  static void SetUpTestSuite() { peer_ = ModbusPeer::tcp(kDevice).release(); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  // Looks for an exact entry among everything the peer has logged so far, in the form 'unit
  // function address', for example '1 16 700' for a register write at 700 by unit 1.
  bool device_saw(const std::string& request) const {
    const auto seen = peer_->requests();
    return std::find(seen.begin(), seen.end(), request) != seen.end();
  }
  // Sends read_registers through the dispatcher and returns its outcome text, 'ok' plus the JSON
  // result or the error text; a null id, the default, reads through the active link.
  std::string read(uint8_t function_code, uint16_t start, uint16_t count,
                   const Json& id = nullptr) {
    return outcome(commands_.call("read_registers", {{"functionCode", function_code},
                                                     {"startAddress", start},
                                                     {"count", count},
                                                     {"connectionId", id}}));
  }

  static ModbusPeer* peer_;
  Commands commands_;
};
ModbusPeer* TcpCommands::peer_ = nullptr;

// Coils 0, 2, 3 and 9 are set, so ten coils from 0 read [1,0,1,1,0,0,0,0,0,1]; discrete inputs 0
// and 3 give [1,0,0,1].
TEST_F(TcpCommands, ReadsEachFunctionCodeWithCoilsAsOnesAndZeros) {
  commands_.connect_tcp(peer_->port());
  EXPECT_EQ(read(1, 0, 10), "ok [1,0,1,1,0,0,0,0,0,1]");  // ten of the answer's sixteen bits
  EXPECT_EQ(read(2, 0, 4), "ok [1,0,0,1]");
  EXPECT_EQ(read(3, 0, 3), "ok [1234,65535,7]");
  EXPECT_EQ(read(4, 0, 2), "ok [11,22]");
}

TEST_F(TcpCommands, WritesReachTheDevice) {
  const std::string id = commands_.connect_tcp(peer_->port());
  const auto write = [&](const char* name, uint16_t address, const Json& value) {
    // Single writes take a 'value' and multiple writes a 'values' array, so the key follows the
    // JSON type.
    const char* key = value.is_array() ? "values" : "value";
    return outcome(
        commands_.call(name, {{"address", address}, {key, value}, {"connectionId", id}}));
  };
  EXPECT_EQ(write("write_multiple_coils", 500, {true, true, false, true}), "ok null");
  EXPECT_EQ(read(1, 500, 4), "ok [1,1,0,1]");
  EXPECT_EQ(write("write_single_coil", 501, false), "ok null");
  EXPECT_EQ(write("write_single_coil", 502, true), "ok null");
  // Clearing 501 and setting 502 turn the earlier 1,1,0,1 at 500..503 into 1,0,1,1.
  EXPECT_EQ(read(1, 500, 4), "ok [1,0,1,1]");
  EXPECT_EQ(write("write_single_register", 600, 4321), "ok null");
  EXPECT_EQ(write("write_multiple_registers", 610, {1, 65535, 3}), "ok null");
  EXPECT_EQ(read(3, 600, 1), "ok [4321]");
  EXPECT_EQ(read(3, 610, 3), "ok [1,65535,3]");
}

// Each exception code is served at address 1000 + code; codes the client has no name for come back
// as Custom(n), as 7 and 12 do.
TEST_F(TcpCommands, DeviceExceptionsReachTheUserByTheirNames) {
  commands_.connect_tcp(peer_->port());
  const struct {
    uint16_t code;
    const char* name;
  } cases[] = {{1, "IllegalFunction"},
               {2, "IllegalDataAddress"},
               {3, "IllegalDataValue"},
               {4, "ServerDeviceFailure"},
               {5, "Acknowledge"},
               {6, "ServerDeviceBusy"},
               {7, "Custom(7)"},
               {8, "MemoryParityError"},
               {10, "GatewayPathUnavailable"},
               {11, "GatewayTargetDevice"},
               {12, "Custom(12)"}};
  for (const auto& c : cases) {
    EXPECT_EQ(read(3, static_cast<uint16_t>(1000 + c.code), 1),
              std::string("Modbus exception: ") + c.name);
  }
  // The same for a write.
  EXPECT_EQ(outcome(commands_.call("write_single_register", {{"address", 1002}, {"value", 1}})),
            "Modbus exception: IllegalDataAddress");
}

// The limits follow from the 253-byte Modbus PDU: a multiple write spends 6 bytes on function,
// address, quantity and byte count, leaving 247 data bytes. That allows 123 registers (246 bytes)
// but not 124 (248), and 1976 coils (247 bytes) but not 1977 (248).
TEST_F(TcpCommands, OversizedWritesAreRefusedBeforeSendingAndTheLimitsAreSent) {
  commands_.connect_tcp(peer_->port());
  const auto write = [&](const char* name, uint16_t address, const Json& values) {
    return outcome(commands_.call(name, {{"address", address}, {"values", values}}));
  };
  EXPECT_EQ(write("write_multiple_registers", 700, std::vector<uint16_t>(124, 1)),
            "Write registers failed: request PDU size exceeded");
  EXPECT_EQ(write("write_multiple_coils", 710, std::vector<bool>(1977, true)),
            "Write coils failed: request PDU size exceeded");
  EXPECT_EQ(write("write_multiple_registers", 720, std::vector<uint16_t>(123, 1)), "ok null");
  // The peer takes at most 1968 coils, so this one comes back as its refusal.
  EXPECT_EQ(write("write_multiple_coils", 730, std::vector<bool>(1976, true)),
            "Modbus exception: IllegalDataValue");
  EXPECT_FALSE(device_saw("1 16 700"));
  EXPECT_FALSE(device_saw("1 15 710"));
  // The largest allowed writes go out even when the peer itself refuses them, as it does for 1976
  // coils.
  EXPECT_TRUE(device_saw("1 16 720"));
  EXPECT_TRUE(device_saw("1 15 730"));
}

// A zero count and an empty list are passed to the device unchanged, and here the peer refuses
// both with IllegalDataValue.
TEST_F(TcpCommands, CountZeroAndEmptyListsAreSentUnchanged) {
  commands_.connect_tcp(peer_->port());
  EXPECT_EQ(read(3, 800, 0), "Modbus exception: IllegalDataValue");
  EXPECT_EQ(outcome(commands_.call("write_multiple_registers",
                                   {{"address", 801}, {"values", Json::array()}})),
            "Modbus exception: IllegalDataValue");
  EXPECT_TRUE(device_saw("1 3 800"));
  EXPECT_TRUE(device_saw("1 16 801"));
}

// The link is resolved first, so without one even code 5 gets a connection error; only once a link
// exists is the code itself rejected, at both ends of the byte too.
TEST_F(TcpCommands, FunctionCodeIsCheckedAfterTheLinkIsFound) {
  EXPECT_EQ(read(5, 0, 1), "No active connection");
  EXPECT_EQ(read(5, 0, 1, "no-such-link"), "Connection not found");
  commands_.connect_tcp(peer_->port());
  EXPECT_EQ(read(5, 0, 1), "Unsupported function code: 5");
  EXPECT_EQ(read(0, 0, 1), "Unsupported function code: 0");
  EXPECT_EQ(read(255, 0, 1), "Unsupported function code: 255");
}

TEST_F(TcpCommands, RegistryKeepsLinksInOpeningOrderAndClearsOnlyTheActiveLink) {
  // Before any connect the registry is empty, the status is 'disconnected', and a disconnect with
  // no id still succeeds.
  EXPECT_EQ(outcome(commands_.call("list_connections")), "ok []");
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "disconnected")");
  EXPECT_EQ(outcome(commands_.call("disconnect")), "ok null");

  const std::string a = commands_.connect_tcp(peer_->port(), 1);
  const std::string b = commands_.connect_tcp(peer_->port(), 1);  // same device, new link
  ASSERT_NE(a, b);
  // Ids are 36-character UUID text, whose character 14 is the version digit.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');  // version 4
  const std::string info = R"({"conn_type":"tcp","details":"127.0.0.1:)" +
                           std::to_string(peer_->port()) +
                           R"(","slave_id":1,"status":"connected"})";
  // Each list entry is the id field followed by info's fields: substr(1) drops info's opening
  // brace so the two join into one object.
  const auto entry = [&](const std::string& id) {
    return R"({"id":")" + id + "\"," + info.substr(1);
  };
  EXPECT_EQ(outcome(commands_.call("list_connections")), "ok [" + entry(a) + "," + entry(b) + "]");
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "connected")");

  // Disconnecting b, the link opened last and so the active one, leaves a registered but no link
  // active.
  EXPECT_EQ(outcome(commands_.call("disconnect", {{"connectionId", b}})), "ok null");
  EXPECT_EQ(outcome(commands_.call("list_connections")), "ok [" + entry(a) + "]");
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "disconnected")");
  EXPECT_EQ(read(3, 0, 1), "No active connection");
  EXPECT_EQ(read(3, 0, 1, a), "ok [1234]");
  EXPECT_EQ(read(3, 0, 1, b), "Connection not found");

  const std::string c = commands_.connect_tcp(peer_->port(), 1);
  EXPECT_EQ(read(3, 0, 1, ""), "Connection not found");  // an empty id is looked up as given
  EXPECT_EQ(read(3, 0, 1, b), "Connection not found");   // never falls back to the active link
  // Removing a, which is not active, leaves c active, so the status stays 'connected' and a null
  // id reads through c.
  EXPECT_EQ(outcome(commands_.call("disconnect", {{"connectionId", a}})), "ok null");
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "connected")");
  EXPECT_EQ(read(3, 0, 1, nullptr), "ok [1234]");
  // A null id disconnects the active link c and empties the registry; an unknown id still answers
  // ok null.
  EXPECT_EQ(outcome(commands_.call("disconnect", {{"connectionId", nullptr}})), "ok null");
  EXPECT_EQ(outcome(commands_.call("list_connections")), "ok []");
  EXPECT_EQ(outcome(commands_.call("disconnect", {{"connectionId", "unknown"}})), "ok null");
}

TEST_F(TcpCommands, FailedConnectsAnswerTheirTextsAndRegisterNothing) {
  const auto connect = [&](const Json& ip, const Json& port) {
    return outcome(commands_.call("connect_tcp", {{"ip", ip}, {"port", port}, {"slaveId", 1}}));
  };
  // A trailing space, a host name, IPv6 loopback and the short form 127.1 all get the same syntax
  // error.
  for (const char* ip : {"127.0.0.1 ", "localhost", "::1", "127.1"})
    EXPECT_EQ(connect(ip, 502), "Invalid address: invalid socket address syntax") << ip;
  EXPECT_EQ(connect("127.0.0.1", 0), "Connection failed: Connection refused (os error 111)");
  // Arguments that do not decode never reach the handler.
  EXPECT_NE(connect("127.0.0.1", 70000).find("port"), std::string::npos);
  EXPECT_NE(
      outcome(commands_.call("connect_tcp", {{"ip", "127.0.0.1"}, {"port", 1}, {"slaveId", 256}}))
          .find("slaveId"),
      std::string::npos);
  // Every failed connect above must have left the registry empty.
  EXPECT_EQ(outcome(commands_.call("list_connections")), "ok []");
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "disconnected")");
}

TEST_F(TcpCommands, SilentDeviceFailsWithinItsBoundWithoutDelayingOtherCommands) {
  const std::string id = commands_.connect_tcp(peer_->port());
  // start() does not wait; address 2000 never answers, so this read is held until the 1 s request
  // bound.
  const auto silent = commands_.start("read_registers",
                                      {{"functionCode", 3}, {"startAddress", 2000}, {"count", 1}});
  // A command that needs no registry answers while the read waits.
  EXPECT_EQ(outcome(commands_.call("greet", {{"name", "Ada"}})),
            R"(ok "Hello, Ada! Welcome to Plovarin Diagnostics.")");
  // The read must still be pending after greet has answered, so greet did not queue behind it.
  EXPECT_FALSE(silent.done());
  EXPECT_EQ(outcome(silent.wait()),
            "Read holding registers failed: Timed out waiting for the device's answer");
  // The lock is free again and the link still registered, active and usable.
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "connected")");
  EXPECT_EQ(read(3, 0, 1, id), "ok [1234]");
}

// 2100 answers after 1.3 s, past the 1 s bound, and 2101 after 0.5 s. The first read fails near
// t=1.0 and the second starts then, so the stale 999 lands near t=1.3 and must be dropped before
// 4242 arrives near t=1.5.
TEST_F(TcpCommands, LateAnswerIsNotTakenForTheNextRequest) {
  commands_.connect_tcp(peer_->port());
  EXPECT_EQ(read(3, 2100, 1),
            "Read holding registers failed: Timed out waiting for the device's answer");
  // The late [999] arrives while this read waits for its own answer.
  EXPECT_EQ(read(3, 2101, 1), "ok [4242]");
  // A final read shows nothing stale is left waiting on the link.
  EXPECT_EQ(read(3, 0, 1), "ok [1234]");
}

}  // namespace
}  // namespace plovarin::connection
