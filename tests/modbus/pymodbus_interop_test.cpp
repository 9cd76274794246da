// The client against a Modbus server we did not write (pymodbus), over TCP and RTU.
#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <thread>

#include "modbus/client.hpp"
#include "modbus/serial_transport.hpp"
#include "peer_fixture.hpp"

namespace plovarin::modbus {
namespace {

using namespace std::chrono_literals;
using testing::describe;

// Path of the Python server script, built from the PLOVARIN_SOURCE_DIR definition so the test
// finds it from any working directory.
const std::string kServer = std::string(PLOVARIN_SOURCE_DIR) + "/tests/peers/modbus_server.py";
// Every expected answer in `exercise` follows from this setup. It has unit 1, holding 0=1234 and
// 1=65535, input 4=42 and discrete input 2 set. Addresses 100 and 101 answer exceptions 7 and 2,
// 200 never answers, and 300 answers only after a 2.0 delay.
const std::string kConfig = R"({"unit": 1, "holding": {"0": 1234, "1": 65535}, "input": {"4": 42},)"
                            R"( "discrete_inputs": {"2": 1}, "exceptions": {"100": 7, "101": 2},)"
                            R"( "silent": [200], "delay": {"300": 2.0}})";

// `late_answer_waits` returns once the late answer to address 300 has come in.
void exercise(Client& client, const std::function<void()>& late_answer_waits) {
  // Register 2 has no configured value, and the test expects it to read back as 0.
  EXPECT_EQ(describe(client.read_holding_registers(0, 3)), "ok 1234 65535 0");
  EXPECT_EQ(describe(client.read_input_registers(4, 1)), "ok 42");
  // Four discrete inputs from 0, with only input 2 set: 0 0 1 0.
  EXPECT_EQ(describe(client.read_discrete_inputs(0, 4)), "ok 0 0 1 0");
  EXPECT_EQ(describe(client.write_single_coil(3, true)), "ok");
  EXPECT_EQ(describe(client.write_multiple_coils(8, {true, false, true})), "ok");
  // Reading coils 3 to 10: coil 3 comes from the single write, and coils 8 and 10 come from the
  // multiple write (true, false, true), which gives 1 0 0 0 0 1 0 1.
  EXPECT_EQ(describe(client.read_coils(3, 8)), "ok 1 0 0 0 0 1 0 1");
  EXPECT_EQ(describe(client.write_single_register(10, 777)), "ok");
  EXPECT_EQ(describe(client.write_multiple_registers(11, {1, 2})), "ok");
  // Register 10 comes from the single write and 11 and 12 from the multiple write.
  EXPECT_EQ(describe(client.read_holding_registers(10, 3)), "ok 777 1 2");
  EXPECT_EQ(describe(client.read_holding_registers(100, 1)), "exception 7");
  EXPECT_EQ(describe(client.write_single_register(101, 1)), "exception 2");
  // Address 200 is silent, so the request runs into the client's read time-out.
  EXPECT_EQ(describe(client.read_holding_registers(200, 1)),
            "error Timed out waiting for the device's answer");
  // Address 300 answers only after its delay, so this request times out while its answer is still
  // coming.
  EXPECT_EQ(describe(client.read_holding_registers(300, 1)),
            "error Timed out waiting for the device's answer");
  // The late answer of address 300 must not be taken for this one.
  EXPECT_EQ(describe(client.read_holding_registers(1, 1)), "ok 65535");
  late_answer_waits();  // the late answer arrives between two requests
  // By now the stale answer is in, and this request must still get its own register 0 value.
  EXPECT_EQ(describe(client.read_holding_registers(0, 1)), "ok 1234");
}

// The server is given port 0 and reports the port it really got on its first line as "READY
// <port>".
TEST(ModbusInterop, EveryOperationWorksAgainstAnIndependentTcpServer) {
  testing::ChildProcess server(
      {"/usr/bin/python3", kServer, "--tcp", "0", "--config-json", kConfig});
  const auto ready = server.read_line(20s);
  ASSERT_TRUE(ready && ready->rfind("READY ", 0) == 0) << "the pymodbus server did not start";
  auto opened =
      connect_tcp("127.0.0.1", static_cast<uint16_t>(std::stoi(ready->substr(6))), 1, 2s, 500ms);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(opened));
  // Skipped by its transaction id whenever it comes; waiting past its delay puts it first.
  exercise(*std::get<0>(opened), [] { std::this_thread::sleep_for(2500ms); });
}

// The server owns one end of a pseudo-terminal pair and the client opens the other, at the same
// 19200 baud.
TEST(ModbusInterop, EveryOperationWorksAgainstAnIndependentRtuServer) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  testing::ChildProcess server({"/usr/bin/python3", kServer, "--serial", pty.b(), "--baud", "19200",
                                "--config-json", kConfig});
  const auto ready = server.read_line(20s);
  ASSERT_TRUE(ready && ready->rfind("READY ", 0) == 0) << "the pymodbus server did not start";
  const SerialSettings settings{pty.a(), 19200, 8, SerialSettings::Parity::None, 1, 500ms};
  auto opened = SerialTransport::open(settings);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SerialTransport>>(opened));
  // The descriptor is taken before the transport is moved into the client, so the late-answer wait
  // can still poll it.
  const int fd = std::get<0>(opened)->fd();
  Client client(std::move(std::get<0>(opened)), Framing::Rtu, 1, settings.read_timeout,
                serial_char_time(settings));
  // Waits up to 10 s until the port has bytes to read; a poll result of 0 means the answer never
  // arrived and fails the test.
  exercise(client, [fd] {
    pollfd entry{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 10'000), 1) << "the late answer never came";
  });
}

}  // namespace
}  // namespace plovarin::modbus
