/*
 * Opens a serial port for exclusive use and moves Modbus bytes over it. open resolves the port's
 * path, claims it in a process-wide set, opens it non-blocking and locks out other processes with
 * TIOCEXCL. configure then builds raw settings with raw_termios, narrows them with pty_compatible
 * on pseudo-terminals, applies them and reads them back to check that the driver took every part,
 * setting rates outside the standard table through the termios2 helpers. The destructor closes the
 * descriptor and releases the claim, so the same port opens again only after its transport is
 * gone.
 */
#include "modbus/serial_transport.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#include "modbus/fd_wait.hpp"
#include "modbus/serial_termios.hpp"

namespace plovarin::modbus {
namespace {

// Ports this process has open. TIOCEXCL keeps other processes out, but not root, and not
// this process: the set refuses a second open here either way.
class OpenPorts {
 public:
  bool claim(const std::string& path) {
    std::lock_guard lock(mutex_);
    // insert reports false when the path is already in the set, so a second claim of the same
    // resolved path fails until release.
    return paths_.insert(path).second;
  }
  void release(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;
};

OpenPorts& open_ports() {
  // A function-local static, built on first use with thread-safe initialisation and shared by
  // every transport in the process.
  static OpenPorts ports;
  return ports;
}

struct StandardRate {
  uint32_t baud;
  speed_t code;
};

constexpr std::array kStandardRates{
    StandardRate{50, B50},           StandardRate{75, B75},
    StandardRate{110, B110},         StandardRate{134, B134},
    StandardRate{150, B150},         StandardRate{200, B200},
    StandardRate{300, B300},         StandardRate{600, B600},
    StandardRate{1200, B1200},       StandardRate{1800, B1800},
    StandardRate{2400, B2400},       StandardRate{4800, B4800},
    StandardRate{9600, B9600},       StandardRate{19200, B19200},
    StandardRate{38400, B38400},     StandardRate{57600, B57600},
    StandardRate{115200, B115200},   StandardRate{230400, B230400},
    StandardRate{460800, B460800},   StandardRate{500000, B500000},
    StandardRate{576000, B576000},   StandardRate{921600, B921600},
    StandardRate{1000000, B1000000}, StandardRate{1152000, B1152000},
    StandardRate{1500000, B1500000}, StandardRate{2000000, B2000000},
    StandardRate{2500000, B2500000}, StandardRate{3000000, B3000000},
    StandardRate{3500000, B3500000}, StandardRate{4000000, B4000000},
};

// Linear search by exact rate: 9600 finds its entry, 250000 finds none and is later set as a
// custom rate.
const StandardRate* standard_rate(uint32_t baud) {
  for (const auto& rate : kStandardRates) {
    if (rate.baud == baud) return &rate;
  }
  return nullptr;
}

// The framing and flow-control bits that raw_termios clears and sets, and that configure compares
// after applying.
constexpr tcflag_t kFramingMask = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;

bool is_pseudo_terminal(int fd) {
  struct stat info {};
  // When fstat fails or the file is not a character device, the port is treated as a real line.
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned int major_number = major(info.st_rdev);
  return major_number >= 136 && major_number <= 143;  // UNIX98 pty slaves
}

// Configures an open tty; an empty text on success.
std::string configure(int fd, const SerialSettings& settings) {
  termios current{};
  if (::tcgetattr(fd, &current) != 0) return errno_text(errno);
  bool standard = false;
  termios wanted = detail::raw_termios(current, settings, &standard);
  // A pty is then checked against the narrowed flags: asked for 7 data bits with even parity,
  // wanted becomes 8 bits without parity, so the read-back below matches what the kernel keeps.
  if (is_pseudo_terminal(fd)) wanted = detail::pty_compatible(wanted);
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0) return errno_text(errno);
  // Set after tcsetattr because that call writes the speed kept from current, which would
  // overwrite a custom rate set before it.
  if (!standard) {
    if (const int error = detail::set_custom_baud(fd, settings.baud_rate); error != 0) {
      return errno_text(error);
    }
  }

  // tcsetattr succeeds when any part applies; check that all of it did.
  termios applied{};
  if (::tcgetattr(fd, &applied) != 0) return errno_text(errno);
  if ((applied.c_cflag & kFramingMask) != (wanted.c_cflag & kFramingMask)) {
    return "Unsupported serial settings: " + std::to_string(settings.data_bits) + " data bits, " +
           std::to_string(settings.stop_bits) + " stop bits";
  }
  // A standard rate is compared as a speed code; a custom rate against the output rate the driver
  // reports, which is 0 when unreadable and so never matches.
  const bool rate_applied = standard ? ::cfgetospeed(&applied) == ::cfgetospeed(&wanted)
                                     : detail::read_custom_baud(fd) == settings.baud_rate;
  if (!rate_applied) return "Unsupported baud rate: " + std::to_string(settings.baud_rate);
  ::tcflush(fd, TCIOFLUSH);
  return {};
}

}  // namespace

namespace detail {

termios raw_termios(const termios& current, const SerialSettings& settings, bool* standard) {
  termios tio = current;
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Clearing the whole mask also clears CRTSCTS, which is never set again here, so hardware flow
  // control stays off.
  tio.c_cflag &= ~kFramingMask;
  // CLOCAL ignores modem control lines and CREAD enables the receiver; any data_bits other than 7
  // gives eight bits.
  tio.c_cflag |= CLOCAL | CREAD | (settings.data_bits == 7 ? CS7 : CS8);
  if (settings.parity != SerialSettings::Parity::None) tio.c_cflag |= PARENB;
  if (settings.parity == SerialSettings::Parity::Odd) tio.c_cflag |= PARODD;
  if (settings.stop_bits == 2) tio.c_cflag |= CSTOPB;
  // With both zero a read returns at once, with 0 bytes when nothing is queued; receive does its
  // waiting with poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const StandardRate* rate = standard_rate(settings.baud_rate);
  // For a custom rate the speed fields keep the values copied from current.
  if (rate != nullptr) {
    ::cfsetispeed(&tio, rate->code);
    ::cfsetospeed(&tio, rate->code);
  }
  *standard = rate != nullptr;
  return tio;
}

termios pty_compatible(const termios& wanted) {
  termios tio = wanted;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD);
  tio.c_cflag |= CS8;
  return tio;
}

}  // namespace detail

std::chrono::microseconds serial_char_time(const SerialSettings& settings) {
  const uint64_t bits = 1 + settings.data_bits +
                        (settings.parity == SerialSettings::Parity::None ? 0 : 1) +
                        settings.stop_bits;
  const uint64_t baud = settings.baud_rate == 0 ? 1 : settings.baud_rate;
  // Rounded up: 8N1 is 10 bits, and at 9600 baud 10,000,000 / 9600 = 1041.67 gives 1042
  // microseconds; a zero rate counts as 1, so the division is never by zero.
  return std::chrono::microseconds{(bits * 1'000'000 + baud - 1) / baud};
}

std::variant<std::unique_ptr<SerialTransport>, std::string> SerialTransport::open(
    const SerialSettings& settings) {
  if (settings.baud_rate == 0 || (settings.data_bits != 7 && settings.data_bits != 8) ||
      (settings.stop_bits != 1 && settings.stop_bits != 2)) {
    return errno_text(EINVAL);
  }
  // A C path ends at a NUL, which would open another port than the one named.
  if (settings.port_name.find('\0') != std::string::npos) return errno_text(EINVAL);
  char resolved[PATH_MAX];
  // Resolving symlinks gives one key per device, so a link and its target claim the same entry.
  if (::realpath(settings.port_name.c_str(), resolved) == nullptr) return errno_text(errno);
  const std::string path = resolved;
  if (!open_ports().claim(path)) return errno_text(EBUSY);

  // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK lets the open
  // return without waiting on modem lines and keeps later reads and writes non-blocking.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    open_ports().release(path);
    return errno_text(error);
  }
  // From here the transport owns the descriptor and the claim: any early return destroys it, which
  // closes the port and releases the path.
  std::unique_ptr<SerialTransport> transport(new SerialTransport(fd, path));
  if (::ioctl(fd, TIOCEXCL) != 0) return errno_text(errno);
  if (std::string failure = configure(fd, settings); !failure.empty()) return failure;
  return transport;
}

SerialTransport::~SerialTransport() {
  ::close(fd_);
  open_ports().release(claimed_path_);
}

std::string SerialTransport::send(std::span<const uint8_t> bytes, Deadline deadline) {
  return send_all(fd_, bytes, deadline, ::write);
}

std::variant<std::size_t, RecvFailure> SerialTransport::receive(std::span<uint8_t> buffer,
                                                                Deadline deadline) {
  // Tells an empty read after a readable poll apart from the normal empty read of a port with
  // nothing queued.
  bool waited = false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EAGAIN) return RecvFailure{RecvFailure::Kind::Error, errno_text(errno)};
    // With VMIN = VTIME = 0 an empty read is normal; after poll said readable it is a hang-up.
    if (got == 0 && waited) return RecvFailure{RecvFailure::Kind::Closed, "Serial port closed"};
    // Reached on EAGAIN or an empty read: wait for input or the deadline, then read again.
    if (auto failure = wait_readable(fd_, deadline)) return *failure;
    waited = true;
  }
}

// Drops bytes received by the driver but not yet read; output still queued is kept.
void SerialTransport::discard_input() {
  ::tcflush(fd_, TCIFLUSH);
}

}  // namespace plovarin::modbus
