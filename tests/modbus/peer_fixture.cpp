/*
 * Supplies the doubles the Modbus client tests run against, plus hex helpers and a descriptor
 * counter. ScriptedPeer owns a jthread that reads one whole request ADU at a time from a loopback
 * TCP connection or a raw pseudo-terminal. It records each request under mutex_, asks the script
 * for a Reply and writes it, possibly in timed chunks. The test thread may inject bytes with
 * send_raw, sharing conn_fd_ under close_mutex_. SimDevice answers PDUs from in-memory maps, and
 * PtyPair and ChildProcess spawn children that end_child stops on destruction.
 */
#include "peer_fixture.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Passed to posix_spawn so each child gets this process's environment.
extern char** environ;

namespace plovarin::modbus::testing {
namespace {

using namespace std::chrono_literals;

// Big-endian, as all Modbus fields.
uint16_t get16(const std::vector<uint8_t>& bytes, std::size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Reads exactly `count` bytes, giving up when stopped or, once a frame has begun, after 5 s.
bool read_exact(std::stop_token stop, int fd, std::vector<uint8_t>& out, std::size_t count) {
  // The 5 s deadline counts from the call but applies only once out holds bytes. A peer can
  // therefore wait for a request until stopped, while a frame that stalls partway is given up.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (count > 0) {
    if (stop.stop_requested()) return false;
    if (!out.empty() && std::chrono::steady_clock::now() > give_up) return false;
    pollfd entry{fd, POLLIN, 0};
    // A short poll so a stop request is seen within about 20 ms.
    if (::poll(&entry, 1, 20) <= 0) continue;
    uint8_t buffer[512];
    // Never asks for more than count, so bytes of a following request stay queued for the next
    // call.
    const ssize_t got = ::read(fd, buffer, std::min(count, sizeof buffer));
    // 0 is end of stream, negative an error; both abandon the request.
    if (got <= 0) return false;
    out.insert(out.end(), buffer, buffer + got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

void write_all(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE. On a pseudo-terminal, send fails
    // with ENOTSOCK and plain write is used. Any other failure silently drops the rest.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    const ssize_t written = sent < 0 && errno == ENOTSOCK ? ::write(fd, data, size) : sent;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Ends a child: SIGTERM, then SIGKILL if it is still there after a few seconds, so a
// child stuck in its own exit path can never hold a test (or the runner waiting on it).
void end_child(pid_t pid) {
  // pid is -1 when spawning failed, and kill(-1, ...) would signal every process the test may
  // signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // A pidfd becomes readable when the process exits, so poll waits up to 3 s for that. If
  // pidfd_open fails, gone stays false and SIGKILL follows at once.
  const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool gone = false;
  if (exited >= 0) {
    pollfd entry{exited, POLLIN, 0};
    gone = ::poll(&entry, 1, 3000) == 1;
    ::close(exited);
  }
  if (!gone) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

// The entries include the descriptor this iteration holds, present on every call, so two counts
// still compare.
std::size_t open_fd_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Spaces are skipped and two characters make a byte, so "01 0A" gives 0x01, 0x0A; a non-hex pair
  // makes stoul throw.
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    at += 2;
  }
  return bytes;
}

std::string to_hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char part[4];
  for (uint8_t byte : bytes) {
    // No space before the first byte, matching hand-written strings such as "03 00 0A".
    std::snprintf(part, sizeof part, text.empty() ? "%02X" : " %02X", byte);
    text += part;
  }
  return text;
}

std::vector<uint8_t> SimDevice::answer(const std::vector<uint8_t>& pdu) {
  // Function, address and then quantity are read without a length check, so the PDU must hold at
  // least 5 bytes.
  const uint8_t function = pdu[0];
  const uint16_t address = get16(pdu, 1);
  // Checked before the function: address 1007 answers exception code 7 whatever was asked.
  if (address >= 1000 && address < 1256) {
    return {static_cast<uint8_t>(function | 0x80), static_cast<uint8_t>(address - 1000)};
  }
  const uint16_t count = get16(pdu, 3);
  std::vector<uint8_t> out{function};
  switch (function) {
    case codec::kReadCoils:
    case codec::kReadDiscreteInputs: {
      // One byte per 8 coils, rounded up: 10 coils give 2 bytes, zeroed by resize before bits are
      // set lowest first.
      out.push_back(static_cast<uint8_t>((count + 7) / 8));
      out.resize(2 + (count + 7) / 8, 0);
      // Unwritten coils read as 0, and address + i wraps at 16 bits.
      for (uint16_t i = 0; i < count; ++i) {
        if (coils_[static_cast<uint16_t>(address + i)])
          out[2 + i / 8] |= static_cast<uint8_t>(1 << (i % 8));
      }
      return out;
    }
    case codec::kReadHoldingRegisters:
    case codec::kReadInputRegisters: {
      // Input registers read as the holding value plus 1, so the two functions give different
      // numbers.
      const uint16_t offset = function == codec::kReadInputRegisters ? 1 : 0;
      out.push_back(static_cast<uint8_t>(count * 2));
      for (uint16_t i = 0; i < count; ++i) {
        put16(out, static_cast<uint16_t>(registers_[static_cast<uint16_t>(address + i)] + offset));
      }
      return out;
    }
    case codec::kWriteSingleCoil:
      // Only FF 00 switches a coil on; any other value switches it off. The request is echoed.
      coils_[address] = count == 0xFF00;
      return pdu;
    case codec::kWriteSingleRegister:
      registers_[address] = count;
      return pdu;
    case codec::kWriteMultipleCoils:
      // Coil data starts at byte 6, after function, address, quantity and byte count. The answer
      // echoes the first five bytes.
      for (uint16_t i = 0; i < count; ++i) {
        coils_[static_cast<uint16_t>(address + i)] = (pdu[6 + i / 8] >> (i % 8)) & 1;
      }
      return {pdu.begin(), pdu.begin() + 5};
    case codec::kWriteMultipleRegisters:
      for (uint16_t i = 0; i < count; ++i) {
        registers_[static_cast<uint16_t>(address + i)] = get16(pdu, 6 + 2 * i);
      }
      return {pdu.begin(), pdu.begin() + 5};
    default:
      // Any other function code answers exception 1.
      return {static_cast<uint8_t>(function | 0x80), 1};
  }
}

// TCP drops the kMbapSize header; RTU drops the leading unit and the 2 CRC bytes.
std::vector<uint8_t> request_pdu(Framing framing, const std::vector<uint8_t>& adu) {
  if (framing == Framing::Tcp) return {adu.begin() + codec::kMbapSize, adu.end()};
  return {adu.begin() + 1, adu.end() - 2};
}

std::vector<uint8_t> answer_adu(Framing framing, const std::vector<uint8_t>& request_adu,
                                const std::vector<uint8_t>& pdu) {
  if (framing == Framing::Tcp) {
    // Transaction from bytes 0 and 1 and unit from byte 6 of the request, so the answer matches
    // it.
    return codec::frame_tcp(get16(request_adu, 0), request_adu[6], pdu);
  }
  return codec::frame_rtu(request_adu[0], pdu);
}

// The zeroed sockaddr asks for port 0, so the system picks one and getsockname reports it. If this
// throws, the peer's destructor closes listen_fd_. The thread starts only after every field that
// run reads is set.
std::unique_ptr<ScriptedPeer> ScriptedPeer::tcp(Script script) {
  std::unique_ptr<ScriptedPeer> peer(new ScriptedPeer(Framing::Tcp, std::move(script)));
  peer->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(peer->listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(peer->listen_fd_, 4) != 0 ||
      ::getsockname(peer->listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  peer->port_ = ntohs(address.sin_port);
  // The raw pointer stays valid because the destructor joins the thread before members go.
  peer->thread_ = std::jthread([raw = peer.get()](std::stop_token stop) { raw->run(stop); });
  return peer;
}

std::unique_ptr<ScriptedPeer> ScriptedPeer::serial(const std::string& path, Script script) {
  std::unique_ptr<ScriptedPeer> peer(new ScriptedPeer(Framing::Rtu, std::move(script)));
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  // Raw mode passes every byte unchanged, with no echo or line processing.
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  peer->conn_fd_ = fd;
  peer->thread_ = std::jthread([raw = peer.get()](std::stop_token stop) { raw->run(stop); });
  return peer;
}

// Stop first, then join: run sees the stop within about 20 ms, and descriptors close only after it
// can no longer use them.
ScriptedPeer::~ScriptedPeer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  if (conn_fd_ >= 0) ::close(conn_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::vector<std::vector<uint8_t>> ScriptedPeer::requests() const {
  // A copy taken under the lock, since the peer thread appends concurrently.
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedPeer::send_raw(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(close_mutex_);
  // Does nothing while there is no connection.
  if (const int fd = conn_fd_; fd >= 0) write_all(fd, bytes.data(), bytes.size());
}

void ScriptedPeer::close_connection(int fd) {
  std::lock_guard lock(close_mutex_);
  ::close(fd);
  // -1 sends run back to accepting a new connection.
  conn_fd_ = -1;
}

bool ScriptedPeer::read_request(std::stop_token stop, int fd, std::vector<uint8_t>& adu) {
  adu.clear();
  if (framing_ == Framing::Tcp) {
    if (!read_exact(stop, fd, adu, codec::kMbapSize)) return false;
    // The length counts the unit byte, already read as the header's last byte, so length 6 means 5
    // more bytes.
    return read_exact(stop, fd, adu, get16(adu, 4) - 1u);
  }
  if (!read_exact(stop, fd, adu, 2)) return false;
  // RTU requests carry no length. Functions 15 and 16 read address, quantity and byte count
  // (adu[6]), then that many data bytes plus the CRC. Others are 4 field bytes and the CRC, 8
  // bytes in all.
  if (adu[1] == codec::kWriteMultipleCoils || adu[1] == codec::kWriteMultipleRegisters) {
    if (!read_exact(stop, fd, adu, 5)) return false;
    return read_exact(stop, fd, adu, adu[6] + 2u);
  }
  return read_exact(stop, fd, adu, 6);
}

void ScriptedPeer::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Without a connection, polls the listening socket and accepts; a failed accept leaves -1 and
    // the loop tries again.
    if (framing_ == Framing::Tcp && conn_fd_ < 0) {
      pollfd entry{listen_fd_, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      conn_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      continue;
    }
    const int fd = conn_fd_;
    std::vector<uint8_t> adu;
    if (!read_request(stop, fd, adu)) {
      // A failed TCP read ends that connection so the next can be accepted; on serial the read is
      // retried.
      if (framing_ == Framing::Tcp) close_connection(fd);
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the script runs, so even a request answered with silence shows in
      // requests().
      requests_.push_back(adu);
    }
    const Reply reply = script_(adu);
    // chunk 0 means one write; 9 bytes with chunk 4 go as 4, 4 and 1, with gap between pieces and
    // a stop check before each.
    const std::size_t chunk = reply.chunk == 0 ? reply.bytes.size() : reply.chunk;
    for (std::size_t at = 0; at < reply.bytes.size() && !stop.stop_requested(); at += chunk) {
      if (at > 0) std::this_thread::sleep_for(reply.gap);
      write_all(fd, reply.bytes.data() + at, std::min(chunk, reply.bytes.size() - at));
    }
    // close applies to TCP only; the serial descriptor stays open.
    if (reply.close && framing_ == Framing::Tcp) close_connection(fd);
  }
}

PtyPair::PtyPair() {
  // mkdtemp gives a private directory for socat's link names a and b.
  char pattern[] = "/tmp/modbus-pty-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return;
  dir_ = pattern;
  const std::string left = "pty,raw,echo=0,link=" + a();
  const std::string right = "pty,raw,echo=0,link=" + b();
  const char* argv[] = {"socat", left.c_str(), right.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing of the test runner's: a socat left behind must not keep its output pipe open.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "socat", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Up to 15 s on a loaded machine; a socat that gave up ends the wait.
  for (int round = 0; round < 750 && pid_ > 0; ++round) {
    if (std::filesystem::exists(a()) && std::filesystem::exists(b())) {
      ok_ = true;
      return;
    }
    // A socat that has exited is reaped here and pid_ reset, so the destructor skips it.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

PtyPair::~PtyPair() {
  end_child(pid_);
  std::error_code ignored;
  // Removal errors go to ignored, so the destructor does not throw.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // Without a pipe, pid_ and out_fd_ stay -1 and read_line returns nothing.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copy on descriptor 1 does not keep O_CLOEXEC, so the child's output stays the pipe
  // while the original ends close on exec.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  // posix_spawn does not search PATH, so argv[0] must be a path, as /usr/bin/python3 in the tests.
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
}

ChildProcess::~ChildProcess() {
  end_child(pid_);
  if (out_fd_ >= 0) ::close(out_fd_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < give_up && out_fd_ >= 0) {
    // A buffered whole line is returned first, while a partial one stays in pending_. Output
    // "7\nready" from one read thus yields "7" now and "ready" on the next call.
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    pollfd entry{out_fd_, POLLIN, 0};
    if (::poll(&entry, 1, 20) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(out_fd_, buffer, sizeof buffer);
    // End of stream or a read error returns nothing, as does the timeout.
    if (got <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

}  // namespace plovarin::modbus::testing
