/*
 * Carries Modbus bytes over a non-blocking TCP socket to a numeric address. open_socket resolves
 * the literal, starts a non-blocking connect, waits for it with wait_fd until the timeout and then
 * checks the socket's pending error; connect and reopen both use it, and only connect records the
 * address that makes reopen possible. send and receive retry through the fd_wait helpers until
 * their deadline, while peer_gone and discard_input never wait.
 */
#include "modbus/tcp_transport.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/fd_wait.hpp"

namespace plovarin::modbus {
namespace {

// The errno text followed by its number in parentheses.
std::string os_error(int error) {
  return errno_text(error) + " (os error " + std::to_string(error) + ")";
}

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

// A connected non-blocking socket, or the failure text.
std::variant<int, std::string> open_socket(const std::string& ip, uint16_t port,
                                           std::chrono::milliseconds timeout) {
  std::string host = ip;
  // A bracketed IPv6 literal such as [::1] is stripped to ::1; other text passes unchanged.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;  // literals only: never a DNS query
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    // Any resolution failure, including a host name that is not a literal, is reported as an
    // invalid argument.
    return os_error(EINVAL);
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> info(found);

  // Only the first address returned is tried.
  const int fd = ::socket(info->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_error(errno);
  const auto failed = [fd](int error) {
    ::close(fd);
    return os_error(error);
  };
  if (::connect(fd, info->ai_addr, info->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return failed(errno);
    // The connect is under way: writability marks its end, whether it succeeded or not.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    switch (wait_fd(fd, POLLOUT, deadline)) {
      case WaitOutcome::TimedOut:
        return failed(ETIMEDOUT);
      case WaitOutcome::Failed:
        return failed(errno);
      case WaitOutcome::Ready:
        break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the connect's own result: 0 for a connection, else an error such as a
    // refusal.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return failed(errno);
    if (error != 0) return failed(error);
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

std::variant<std::unique_ptr<TcpTransport>, std::string> TcpTransport::connect(
    const std::string& ip, uint16_t port, std::chrono::milliseconds timeout) {
  auto opened = open_socket(ip, port, timeout);
  if (auto* failure = std::get_if<std::string>(&opened)) return std::move(*failure);
  auto transport = std::make_unique<TcpTransport>(std::get<int>(opened));
  // Recording the address makes can_reopen true; a transport built from a bare descriptor leaves
  // ip_ empty.
  transport->ip_ = ip;
  transport->port_ = port;
  return transport;
}

bool TcpTransport::peer_gone() {
  pollfd entry{fd_, POLLIN, 0};
  // A zero timeout only samples the state; nothing pending or a failed poll counts as still
  // connected.
  if (::poll(&entry, 1, 0) <= 0) return false;
  if (entry.revents & (POLLERR | POLLHUP)) return true;
  // Readable: a late answer, or the end of the stream.
  uint8_t byte = 0;
  // MSG_PEEK leaves the byte queued for a later receive or discard_input; 0 means the peer closed
  // the stream.
  const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::string TcpTransport::reopen(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Truncated to milliseconds: 900 microseconds left gives 0 and fails with ETIMEDOUT without
  // trying.
  if (left.count() <= 0) return os_error(ETIMEDOUT);
  auto opened = open_socket(ip_, port_, left);
  if (auto* failure = std::get_if<std::string>(&opened)) return std::move(*failure);
  ::close(fd_);
  fd_ = std::get<int>(opened);
  return {};
}

TcpTransport::TcpTransport(int fd) : fd_(fd) {
  const int flags = ::fcntl(fd_, F_GETFL);
  // A socket handed in may be blocking, while send and receive rely on non-blocking calls; when
  // F_GETFL fails the flags stay as they are.
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

TcpTransport::~TcpTransport() {
  ::close(fd_);
}

std::string TcpTransport::send(std::span<const uint8_t> bytes, Deadline deadline) {
  // MSG_NOSIGNAL: a closed peer gives EPIPE, never SIGPIPE.
  return send_all(fd_, bytes, deadline, [](int fd, const void* data, std::size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL);
  });
}

std::variant<std::size_t, RecvFailure> TcpTransport::receive(std::span<uint8_t> buffer,
                                                             Deadline deadline) {
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0) return static_cast<std::size_t>(got);
    // Zero bytes from a stream socket is an orderly close by the peer.
    if (got == 0) return RecvFailure{RecvFailure::Kind::Closed, "Connection closed by the device"};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return RecvFailure{RecvFailure::Kind::Error, errno_text(errno)};
    }
    if (auto failure = wait_readable(fd_, deadline)) return *failure;
  }
}

void TcpTransport::discard_input() {
  uint8_t scratch[4096];
  // Bounded: a peer that floods us cannot keep the link here.
  for (int round = 0; round < 64; ++round) {
    const ssize_t got = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
    // Stops when nothing is left, on end of stream or on an error; an interrupted read uses up a
    // round and tries again.
    if (got <= 0 && !(got < 0 && errno == EINTR)) return;
  }
}

}  // namespace plovarin::modbus
