// The pure rules of the registry: what the page sees of a link, the serial settings a
// connect derives, and which address texts a TCP connect takes.
#include <gtest/gtest.h>

#include "commands/connection/app_state.hpp"
#include "commands/connection/serial_settings.hpp"
#include "commands/connection/socket_address.hpp"

namespace plovarin::connection {
namespace {

using Parity = modbus::SerialSettings::Parity;

// TCP details repeat the address text as passed. Serial details always show 8 data bits. Full
// parity words match in any case, and "n" also gives N, but "E" and "" give N. The stop bits
// appear as passed, even 3, and ASCII links gain a suffix.
TEST(ConnectionDetails, ShowTheSettingsAsTheyWerePassed) {
  const struct {
    ConnectionType transport;
    const char* type;
    const char* details;
  } cases[] = {
      {Tcp{"192.168.1.20", 502}, "tcp", "192.168.1.20:502"},
      {Tcp{"[::1]", 502}, "tcp", "[::1]:502"},
      {Rtu{{"/dev/ttyUSB0", 9600, "EVEN", 1}}, "rtu", "/dev/ttyUSB0 @ 9600-8E1"},
      {Rtu{{"/dev/ttyUSB0", 19200, "Odd", 2}}, "rtu", "/dev/ttyUSB0 @ 19200-8O2"},
      {Rtu{{"COM3", 9600, "None", 1}}, "rtu", "COM3 @ 9600-8N1"},
      {Rtu{{"COM3", 9600, "n", 1}}, "rtu", "COM3 @ 9600-8N1"},
      {Rtu{{"COM3", 9600, "E", 1}}, "rtu", "COM3 @ 9600-8N1"},
      {Rtu{{"COM3", 9600, "", 3}}, "rtu", "COM3 @ 9600-8N3"},
      {Ascii{{"/dev/ttyS1", 4800, "even", 1}}, "ascii", "/dev/ttyS1 @ 4800-8E1 (ASCII)"},
  };
  for (const auto& c : cases) {
    // No client is attached, so formatting needs only the transport and slave id.
    ConnectionInner inner{c.transport, nullptr, 17};
    const Json info = to_json(conn_info("id-1", inner));
    EXPECT_EQ(dump_json(info), std::string(R"({"id":"id-1","conn_type":")") + c.type +
                                   R"(","details":")" + c.details +
                                   R"(","slave_id":17,"status":"connected"})");
  }
}

// Data bits 7 and 8 are kept while 5 and 9 become 8. Stop bits 0 and 3 become 1. Parity follows
// the same text rules as the details, so "E" gives None.
TEST(SerialSettings, MapDataBitsStopBitsAndParityByTheirRules) {
  const struct {
    uint8_t data_bits;
    const char* parity;
    uint8_t stop_bits;
    uint8_t want_data;
    Parity want_parity;
    uint8_t want_stop;
  } cases[] = {
      {8, "none", 1, 8, Parity::None, 1}, {7, "Even", 2, 7, Parity::Even, 2},
      {9, "EVEN", 0, 8, Parity::Even, 1}, {5, "even", 3, 8, Parity::Even, 1},
      {8, "ODD", 1, 8, Parity::Odd, 1},   {8, "E", 1, 8, Parity::None, 1},
      {8, "None", 1, 8, Parity::None, 1}, {8, "", 2, 8, Parity::None, 2},
  };
  for (const auto& c : cases) {
    const auto s =
        serial_settings("/dev/x", 9600, c.data_bits, c.parity, c.stop_bits, kRtuPortTimeout);
    EXPECT_EQ(s.data_bits, c.want_data) << c.parity;
    EXPECT_EQ(s.parity, c.want_parity) << c.parity;
    EXPECT_EQ(s.stop_bits, c.want_stop) << c.parity;
    EXPECT_EQ(s.port_name, "/dev/x");
    EXPECT_EQ(s.baud_rate, 9600u);
  }
  // The timeout constant passes through as the read timeout: 1000ms for RTU and 2000ms for ASCII.
  EXPECT_EQ(serial_settings("/dev/x", 9600, 8, "", 1, kRtuPortTimeout).read_timeout.count(), 1000);
  EXPECT_EQ(serial_settings("/dev/x", 9600, 8, "", 1, kAsciiPortTimeout).read_timeout.count(),
            2000);
}

// Accepts only a dotted-quad IPv4 with four plain decimal parts, or a bracketed IPv6 with an
// optional numeric zone, followed by exactly one port.
TEST(SocketAddress, TakesOnlyLiteralAddressesWithTheirPort) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"127.0.0.1:502", true},
      {"10.0.0.255:0", true},
      {"[::1]:502", true},
      {"[fe80::1%2]:502", true},
      {"[::ffff:127.0.0.1]:502", true},
      {"127.0.0.1 :502", false},  // trailing blank of the ip
      {" 127.0.0.1:502", false},
      {"localhost:502", false},
      {"::1:502", false},  // IPv6 without brackets
      {"[127.0.0.1]:502", false},
      {"127.1:502", false},
      {"127.0.0.01:502", false},
      {"256.0.0.1:502", false},
      {"127.0.0.1:80:502", false},
      {"[fe80::1%eth0]:502", false},
      {":502", false},
      {"127.0.0.1\0junk:502"s, false},  // the system calls would stop at the NUL
      {"[::1\0junk]:502"s, false},
  };
  // The std::string literals keep the embedded NUL, so the full text with its tail reaches
  // is_socket_address.
  for (const auto& c : cases) EXPECT_EQ(is_socket_address(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace plovarin::connection
