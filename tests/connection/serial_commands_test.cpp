// Serial links through the commands: a socat pty pair with the pymodbus RTU peer on its far
// end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "harness.hpp"

namespace plovarin::connection {
namespace {

using testing::Commands;
using testing::ModbusPeer;
using testing::outcome;
using testing::PtyPair;

constexpr const char* kDevice = R"({"unit": 3, "holding": {"0": 77, "1": 78}, "silent": [50]})";

class SerialCommands : public ::testing::Test {
 protected:
  SerialCommands() : peer_(ModbusPeer::serial(pty_.device(), kDevice)) {}

  Json serial_args(const Json& stop_bits, const char* parity = "none") const {
    return {{"portName", pty_.ours()}, {"baudRate", 9600},      {"dataBits", 8},
            {"parity", parity},        {"stopBits", stop_bits}, {"slaveId", 3}};
  }
  std::string connect(const char* command, const Json& args) {
    return outcome(commands_.call(command, args));
  }
  std::string read(uint16_t start, uint16_t count) {
    return outcome(commands_.call(
        "read_registers", {{"functionCode", 3}, {"startAddress", start}, {"count", count}}));
  }
  Json only_link() {
    const auto listed = commands_.call("list_connections");
    EXPECT_EQ(listed.value.size(), 1u) << outcome(listed);
    return listed.value.empty() ? Json() : listed.value[0];
  }

  PtyPair pty_;
  std::unique_ptr<ModbusPeer> peer_;
  Commands commands_;
};

// The termios of our end of the pair, as the open link left it.
termios port_settings(const std::string& path) {
  termios tio{};
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
  }
  return tio;
}

TEST_F(SerialCommands, RtuLinkReadsAndKeepsTheStopBitsAsPassed) {
  ASSERT_EQ(connect("connect_rtu", serial_args(2)).size(), 3 + 36 + 2);  // ok "<uuid>"
  EXPECT_EQ(read(0, 2), "ok [77,78]");
  Json link = only_link();
  EXPECT_EQ(link["conn_type"], "rtu");
  EXPECT_EQ(link["details"], pty_.ours() + " @ 9600-8N2");
  EXPECT_EQ(link["slave_id"], 3);
  termios tio = port_settings(pty_.ours());  // root passes the exclusive open
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  ASSERT_EQ(outcome(commands_.call("disconnect")), "ok null");

  // 3 opens with one stop bit and is shown as 3.
  ASSERT_NE(connect("connect_rtu", serial_args(3)).rfind("ok ", 0), std::string::npos);
  link = only_link();
  EXPECT_EQ(link["details"], pty_.ours() + " @ 9600-8N3");
  tio = port_settings(pty_.ours());
  EXPECT_FALSE(tio.c_cflag & CSTOPB);
  EXPECT_EQ(read(0, 1), "ok [77]");
}

// A pty takes no parity and only eight data bits (the kernel clears them), so here the
// settings show in `details` and the link works; the termios side is the stop bits above.
TEST_F(SerialCommands, ParityTextAndDataBitsShowInDetailsAsTheRulesSay) {
  const struct {
    const char* parity;
    int data_bits;
    const char* shown;
  } cases[] = {{"EVEN", 8, "8E1"}, {"Odd", 7, "8O1"}, {"None", 9, "8N1"}, {"n", 5, "8N1"}};
  for (const auto& c : cases) {
    Json args = serial_args(1, c.parity);
    args["dataBits"] = c.data_bits;
    ASSERT_EQ(connect("connect_rtu", args).rfind("ok ", 0), 0u) << c.parity;
    EXPECT_EQ(only_link()["details"], pty_.ours() + " @ 9600-" + c.shown);
    EXPECT_EQ(read(0, 1), "ok [77]") << c.parity;
    ASSERT_EQ(outcome(commands_.call("disconnect")), "ok null");
  }
}

TEST_F(SerialCommands, SecondOpenOfAnOpenPortIsBusyUntilTheLinkIsClosed) {
  ASSERT_EQ(connect("connect_rtu", serial_args(1)).rfind("ok ", 0), 0u);
  EXPECT_EQ(connect("connect_rtu", serial_args(1)),
            "Failed to open serial port: Device or resource busy");
  EXPECT_EQ(connect("connect_ascii", serial_args(1)),
            "Failed to open serial port: Device or resource busy");
  only_link();
  ASSERT_EQ(outcome(commands_.call("disconnect")), "ok null");
  EXPECT_EQ(connect("connect_rtu", serial_args(1)).rfind("ok ", 0), 0u);
  EXPECT_EQ(read(0, 1), "ok [77]");
}

TEST_F(SerialCommands, AsciiLinkExchangesRtuFrames) {
  ASSERT_EQ(connect("connect_ascii", serial_args(1, "n")).rfind("ok ", 0), 0u);
  EXPECT_EQ(read(0, 2), "ok [77,78]");
  const Json link = only_link();
  EXPECT_EQ(link["conn_type"], "ascii");
  EXPECT_EQ(link["details"], pty_.ours() + " @ 9600-8N1 (ASCII)");
}

TEST_F(SerialCommands, PortNamesThatOpenNoPortFailWithTheSystemText) {
  Json args = serial_args(1);
  args["portName"] = pty_.ours() + "-missing";
  EXPECT_EQ(connect("connect_rtu", args), "Failed to open serial port: No such file or directory");
  // A NUL would cut the path short, to the open port in front of it.
  args["portName"] = pty_.ours() + std::string("\0-other", 7);
  EXPECT_EQ(connect("connect_rtu", args), "Failed to open serial port: Invalid argument");
  EXPECT_EQ(connect("connect_ascii", args), "Failed to open serial port: Invalid argument");
  EXPECT_EQ(outcome(commands_.call("list_connections")), "ok []");
}

TEST_F(SerialCommands, SilentSlaveFailsWithinThePortBoundAndTheLinkGoesOn) {
  ASSERT_EQ(connect("connect_rtu", serial_args(1)).rfind("ok ", 0), 0u);
  EXPECT_EQ(read(50, 1),
            "Read holding registers failed: Timed out waiting for the device's answer");
  EXPECT_EQ(read(0, 1), "ok [77]");
  EXPECT_EQ(outcome(commands_.call("get_connection_status")), R"(ok "connected")");
}

}  // namespace
}  // namespace plovarin::connection
