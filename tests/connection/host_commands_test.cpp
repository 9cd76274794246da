// The connection commands through the whole back end: diagnostics-host on a pipe, one JSON
// request per line, against the pymodbus peer.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace plovarin::connection {
namespace {

using testing::Host;
using testing::ModbusPeer;
using namespace std::chrono_literals;

// peer_ is declared first, so the Modbus peer runs before the host starts and host_ is destroyed
// before peer_. The peer is unit 7 with holding registers 0 → 500 and 1 → 501.
class HostCommands : public ::testing::Test {
 protected:
  HostCommands() : peer_(ModbusPeer::tcp(R"({"unit": 7, "holding": {"0": 500, "1": 501}})")) {}

  Json call(const std::string& cmd, const Json& args = Json::object()) {
    return host_.call(cmd, args);
  }

  std::unique_ptr<ModbusPeer> peer_;
  Host host_;
};

TEST_F(HostCommands, ConnectReadWriteAndDisconnectOverThePipe) {
  // The ok value is the new connection's id. Later calls without connectionId use the active link.
  const Json connected =
      call("connect_tcp", {{"ip", "127.0.0.1"}, {"port", peer_->port()}, {"slaveId", 7}});
  ASSERT_TRUE(connected.contains("ok")) << connected.dump();
  const std::string id = connected["ok"];

  EXPECT_EQ(call("read_registers", {{"functionCode", 3}, {"startAddress", 0}, {"count", 2}}),
            Json::parse(R"({"ok":[500,501]})"));
  EXPECT_EQ(call("write_single_register", {{"address", 1}, {"value", 65535}, {"connectionId", id}}),
            Json::parse(R"({"ok":null})"));
  // Function code 4 reads input registers, which the peer config leaves unset, so 0 returns
  // although holding register 0 holds 500.
  EXPECT_EQ(call("read_registers", {{"functionCode", 4}, {"startAddress", 0}, {"count", 1}}),
            Json::parse(R"({"ok":[0]})"));
  EXPECT_EQ(call("read_registers",
                 {{"functionCode", 3}, {"startAddress", 1}, {"count", 1}, {"connectionId", id}}),
            Json::parse(R"({"ok":[65535]})"));
  // Compared as dumped text, so the key order of each listed link is checked too.
  EXPECT_EQ(dump_json(call("list_connections")),
            R"({"ok":[{"id":")" + id + R"(","conn_type":"tcp","details":"127.0.0.1:)" +
                std::to_string(peer_->port()) + R"(","slave_id":7,"status":"connected"}]})");

  // A well-formed id that was never issued gets "Connection not found".
  EXPECT_EQ(call("read_registers", {{"functionCode", 3},
                                    {"startAddress", 0},
                                    {"count", 1},
                                    {"connectionId", "00000000-0000-4000-8000-000000000000"}}),
            Json::parse(R"({"err":"Connection not found"})"));
  EXPECT_EQ(call("disconnect", {{"connectionId", id}}), Json::parse(R"({"ok":null})"));
  // After the only link is closed, there is no active connection for calls that give no id.
  EXPECT_EQ(call("get_connection_status"), Json::parse(R"({"ok":"disconnected"})"));
  EXPECT_EQ(call("read_registers", {{"functionCode", 3}, {"startAddress", 0}, {"count", 1}}),
            Json::parse(R"({"err":"No active connection"})"));
}

TEST_F(HostCommands, ArgumentsOutOfRangeAreRefusedBeforeTheHandler) {
  // The cases are a function code over 255, an address over 65535, a non-integer address and a
  // missing address. Each error must name the command, and since no link exists, the handler's own
  // error would be "No active connection".
  for (const Json& args : {
           Json{{"functionCode", 256}, {"startAddress", 0}, {"count", 1}},
           Json{{"functionCode", 3}, {"startAddress", 65536}, {"count", 1}},
           Json{{"functionCode", 3}, {"startAddress", 1.5}, {"count", 1}},
           Json{{"functionCode", 3}, {"count", 1}},
       }) {
    const Json reply = call("read_registers", args);
    ASSERT_TRUE(reply.contains("err")) << args.dump();
    EXPECT_NE(reply["err"].get<std::string>().find("read_registers"), std::string::npos);
    EXPECT_NE(reply["err"], "No active connection");  // the handler did not run
  }
  // The host still answers after the refusals.
  const Json list = call("list_serial_ports");
  EXPECT_TRUE(list.contains("ok") && list["ok"].is_array()) << list.dump();
}

TEST_F(HostCommands, LinkWhoseDeviceWentAwayStaysRegisteredAndKeepsFailing) {
  const Json connected =
      call("connect_tcp", {{"ip", "127.0.0.1"}, {"port", peer_->port()}, {"slaveId", 7}});
  ASSERT_TRUE(connected.contains("ok")) << connected.dump();
  // The peer's destructor stops the child process.
  peer_.reset();  // the device closes its end
  // Two attempts check that the failure repeats rather than dropping the link after the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Json reply =
        call("read_registers", {{"functionCode", 3}, {"startAddress", 0}, {"count", 1}});
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    EXPECT_EQ(reply["err"].get<std::string>().rfind("Read holding registers failed: ", 0), 0u)
        << reply.dump();
  }
  const Json listed = call("list_connections");
  // The dead link stays listed and its status still reads "connected".
  EXPECT_EQ(listed["ok"].size(), 1u) << listed.dump();
  EXPECT_EQ(call("get_connection_status"), Json::parse(R"({"ok":"connected"})"));
}

}  // namespace
}  // namespace plovarin::connection
