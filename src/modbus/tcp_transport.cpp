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

std::string os_error(int error) {
  return errno_text(error) + " (os error " + std::to_string(error) + ")";
}

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

}  // namespace

std::variant<std::unique_ptr<TcpTransport>, std::string> TcpTransport::connect(
    const std::string& ip, uint16_t port, std::chrono::milliseconds timeout) {
  std::string host = ip;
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
    return os_error(EINVAL);
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> info(found);

  const int fd = ::socket(info->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return os_error(errno);
  auto transport = std::make_unique<TcpTransport>(fd);
  if (::connect(fd, info->ai_addr, info->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return os_error(errno);
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    switch (wait_fd(fd, POLLOUT, deadline)) {
      case WaitOutcome::TimedOut:
        return os_error(ETIMEDOUT);
      case WaitOutcome::Failed:
        return os_error(errno);
      case WaitOutcome::Ready:
        break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return os_error(errno);
    if (error != 0) return os_error(error);
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return transport;
}

TcpTransport::TcpTransport(int fd) : fd_(fd) {
  const int flags = ::fcntl(fd_, F_GETFL);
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
    if (got <= 0 && !(got < 0 && errno == EINTR)) return;
  }
}

}  // namespace plovarin::modbus
