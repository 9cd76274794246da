/*
 * Checks the serial side of the Modbus client on pseudo-terminals. It covers exclusive opening and
 * reopening, the mapping of settings onto termios flags both as a pure function and as a real
 * terminal reports them, and exact read-back of standard and other baud rates. It also covers the
 * system texts given for failed opens with no descriptor left behind, the per-character time, and
 * requests on a port whose other side has gone. `settings_for` and `open_failure` give the tests
 * one default framing and reduce an open to its error text. `kFramingCases` feeds both the pure
 * mapping test and the pseudo-terminal test.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>

#include "modbus/client.hpp"
#include "modbus/serial_termios.hpp"
#include "modbus/serial_transport.hpp"
#include "peer_fixture.hpp"

namespace plovarin::modbus {
namespace {

using namespace std::chrono_literals;
using Parity = SerialSettings::Parity;

// 19200 baud, 8 data bits, no parity, 1 stop bit and a 300 ms read time-out.
SerialSettings settings_for(const std::string& path) {
  return SerialSettings{path, 19200, 8, Parity::None, 1, 300ms};
}

// Gives the open's error text, or "opened" on success; a successful client is destroyed on return,
// which closes the port again.
std::string open_failure(const SerialSettings& settings) {
  auto opened = open_rtu(settings, 1);
  if (auto* text = std::get_if<std::string>(&opened)) return *text;
  return "opened";
}

TEST(ModbusSerial, OpenPortIsExclusiveUntilItsClientIsDestroyed) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  testing::SimDevice device;
  // The peer answers each RTU request from a simulated device, so a value written through one
  // client can be read back through a later one.
  auto peer = testing::ScriptedPeer::serial(pty.b(), [&device](const auto& adu) {
    return testing::Reply{testing::answer_adu(
        Framing::Rtu, adu, device.answer(testing::request_pdu(Framing::Rtu, adu)))};
  });

  auto first = open_rtu(settings_for(pty.a()), 1);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(first))
      << std::get<std::string>(first);
  // A second open while the first client lives fails with the system's busy text.
  EXPECT_EQ(open_failure(settings_for(pty.a())), "Device or resource busy");
  // The same device under its own name is the same port.
  EXPECT_EQ(open_failure(settings_for(std::filesystem::read_symlink(pty.a()).string())),
            "Device or resource busy");
  auto& client = std::get<0>(first);
  // `client` refers into `first` and must not be used after `first` is reassigned below.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(client->write_single_register(2, 5)));

  // Assigning a string destroys the held client.
  first = std::string{};  // closes the port
  auto again = open_rtu(settings_for(pty.a()), 1);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(again))
      << std::get<std::string>(again);
  // The register written through the closed client is still 5, since the simulated device outlives
  // the port.
  auto read = std::get<0>(again)->read_holding_registers(2, 1);
  ASSERT_TRUE(std::holds_alternative<std::vector<uint16_t>>(read));
  EXPECT_EQ(std::get<0>(read), std::vector<uint16_t>{5});
}

// One framing choice together with the termios bits it must produce.
struct FramingCase {
  uint8_t data_bits;
  Parity parity;
  uint8_t stop_bits;
  tcflag_t size;
  tcflag_t parity_flags;
  bool two_stop_bits;
};

// The four cases cover both data sizes, all three parities and both stop-bit counts.
const FramingCase kFramingCases[] = {
    {8, Parity::None, 1, CS8, 0, false},
    {7, Parity::Even, 1, CS7, PARENB, false},
    {8, Parity::Odd, 2, CS8, PARENB | PARODD, true},
    {7, Parity::None, 2, CS7, 0, true},
};

// Parity is printed as the number behind the enum.
std::string trace(const FramingCase& c) {
  return std::to_string(c.data_bits) + " data bits, parity " +
         std::to_string(static_cast<int>(c.parity)) + ", " + std::to_string(c.stop_bits) +
         " stop bits";
}

// Flags of raw binary mode: local line with receiver on, no hardware or software flow control, no
// CR translation, output processing, canonical input, echo or signals. VMIN and VTIME at 0 make a
// read return at once with whatever bytes are there.
void expect_raw_mode(const termios& tio) {
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(ModbusSerial, SettingsMapOntoTermiosFlags) {
  // The starting flags include everything the raw mapping must clear, including PARENB and CSTOPB,
  // so the no-parity and one-stop cases prove those bits are removed.
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_cflag = CS8 | CREAD | CRTSCTS | PARENB | CSTOPB;
  cooked.c_lflag = ICANON | ECHO | ISIG;
  for (const auto& c : kFramingCases) {
    SCOPED_TRACE(trace(c));
    bool standard = false;
    const termios tio =
        detail::raw_termios(cooked, {"", 19200, c.data_bits, c.parity, c.stop_bits, 1s}, &standard);
    EXPECT_TRUE(standard);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parity_flags);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B19200));
    expect_raw_mode(tio);
  }
  bool standard = true;
  // 250000 is expected to be reported as a rate other than the standard ones.
  detail::raw_termios(cooked, {"", 250000, 8, Parity::None, 1, 1s}, &standard);
  EXPECT_FALSE(standard);
}

// A pseudo-terminal accepts every framing but keeps 8 bits without parity; only the stop-bit
// setting is reported back as asked.
TEST(ModbusSerial, PseudoTerminalTakesEveryFramingAtEightBitsWithoutParity) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  for (const auto& c : kFramingCases) {
    SCOPED_TRACE(trace(c));
    auto opened = SerialTransport::open({pty.a(), 9600, c.data_bits, c.parity, c.stop_bits, 1s});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SerialTransport>>(opened))
        << std::get<std::string>(opened);
    termios tio{};
    ASSERT_EQ(::tcgetattr(std::get<0>(opened)->fd(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    expect_raw_mode(tio);
  }
}

TEST(ModbusSerial, StandardAndOtherBaudRatesAreSetExactly) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // Standard rates are mixed with 250000 and 31250, and each must read back exactly.
  for (uint32_t baud : {1200u, 19200u, 115200u, 250000u, 31250u}) {
    SerialSettings settings{pty.a(), baud, 8, Parity::None, 1, 1s};
    auto opened = SerialTransport::open(settings);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SerialTransport>>(opened))
        << baud << ": " << std::get<std::string>(opened);
    EXPECT_EQ(detail::read_custom_baud(std::get<0>(opened)->fd()), baud);
  }
}

TEST(ModbusSerial, OpenFailuresAreTheSystemsTextAndClaimNothing) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // In the pair's own directory: concurrent runs of the tests never share it.
  const auto file = std::filesystem::path(pty.a()).parent_path() / "not-a-tty";
  // A one-byte regular file opens fine, but terminal calls on it fail.
  std::ofstream(file) << "x";
  struct Case {
    const char* name;
    SerialSettings settings;
    const char* text;
  };
  // Each text is the system's error text for the failure.
  const Case cases[] = {
      {"missing device", settings_for("/dev/does-not-exist-plovarin"), "No such file or directory"},
      {"not a terminal", settings_for(file.string()), "Inappropriate ioctl for device"},
      {"not a terminal, again", settings_for(file.string()), "Inappropriate ioctl for device"},
      {"baud rate 0", {pty.a(), 0, 8, Parity::None, 1, 1s}, "Invalid argument"},
      {"nine data bits", {pty.a(), 9600, 9, Parity::None, 1, 1s}, "Invalid argument"},
      {"three stop bits", {pty.a(), 9600, 8, Parity::None, 3, 1s}, "Invalid argument"},
      {"NUL inside the name", settings_for(pty.a() + std::string("\0x", 2)), "Invalid argument"},
  };
  // The descriptor count before any failure must be the same after all of them, and after a
  // successful open whose client is destroyed at once.
  const std::size_t fds = testing::open_fd_count();
  for (const auto& c : cases) EXPECT_EQ(open_failure(c.settings), c.text) << c.name;
  EXPECT_EQ(testing::open_fd_count(), fds);  // each failure closed what it opened
  EXPECT_EQ(open_failure(settings_for(pty.a())), "opened");
  EXPECT_EQ(testing::open_fd_count(), fds);
  std::filesystem::remove(file);
}

TEST(ModbusSerial, CharacterTimeCountsStartParityAndStopBits) {
  // Bits per character are 1 start plus data, parity and stop bits, divided by the baud rate and
  // rounded up. For 9600 8N1 that is 10/9600 = 1041.7 µs, giving 1042. For 7E2 it is 11 bits
  // giving 1146, and for 115200 8O1 it is 11 bits = 95.5 µs giving 96.
  EXPECT_EQ(serial_char_time({"", 9600, 8, Parity::None, 1, 1s}), 1042us);
  EXPECT_EQ(serial_char_time({"", 9600, 7, Parity::Even, 2, 1s}), 1146us);
  EXPECT_EQ(serial_char_time({"", 115200, 8, Parity::Odd, 1, 1s}), 96us);
}

TEST(ModbusSerial, VanishedPortFailsRequestsWithoutHanging) {
  // Held in a unique_ptr so the pair can be torn down while the client still lives.
  auto pty = std::make_unique<testing::PtyPair>();
  ASSERT_TRUE(pty->ok());
  auto opened = open_rtu(settings_for(pty->a()), 1);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(opened));
  auto& client = std::get<0>(opened);
  pty.reset();  // socat ends: the other side of the terminal is gone
  // Two rounds show the failure repeats and neither request blocks.
  for (int i = 0; i < 2; ++i) {
    auto read = client->read_holding_registers(0, 1);
    ASSERT_TRUE(std::holds_alternative<ClientError>(read));
    EXPECT_FALSE(std::get<ClientError>(read).text.empty());
  }
}

}  // namespace
}  // namespace plovarin::modbus
