/*
 * Finds the local address by binding a UDP socket to any address and connecting it toward a public
 * address, so the system picks a route. It then reads the socket's own address back with
 * getsockname. The command handler returns that text or the failure message. Socket closes the
 * descriptor on every return path, including the early failures.
 */
#include "commands/local_ip.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plovarin::local_ip {
namespace {

// Any public address routed the way the outside world is; UDP connect only picks the route.
constexpr const char* kRouteProbe = "8.8.8.8";
constexpr uint16_t kRouteProbePort = 80;

// The system's message text followed by the numeric error code, for example "... (os error N)".
std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Owns one descriptor and closes it when destroyed; copying is deleted so the descriptor is closed
// only once, and a negative descriptor from a failed socket() is never closed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Builds an IPv4 socket address with the port converted to network byte order.
sockaddr_in ipv4(const char* address, uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &out.sin_addr);
  return out;
}

}  // namespace

std::optional<std::string> lookup_local_ip(std::string& failure) {
  const Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // errno is read inside the lambda straight after the failing call, before anything else can
  // change it; the lambda's nullopt converts to the function's empty optional.
  const auto failed = [&](const char* phrase) {
    failure = phrase + os_error(errno);
    return std::nullopt;
  };
  // A failed socket() is reported with the same phrase as a failed bind.
  if (socket.fd() < 0) return failed("Failed to bind socket: ");
  // Binding to port 0 lets the system choose the port; only the address matters here.
  const sockaddr_in any = ipv4("0.0.0.0", 0);
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
    return failed("Failed to bind socket: ");
  const sockaddr_in target = ipv4(kRouteProbe, kRouteProbePort);
  // Connecting a UDP socket sends nothing; it only fixes the route, and it fails when no route to
  // the target exists.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    return failed("Failed to connect: ");
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &size) != 0)
    return failed("Failed to get local addr: ");
  // INET_ADDRSTRLEN holds the longest dotted form plus its terminator.
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  return std::string(text);
}

void register_local_ip_command(CommandTable& table) {
  table.add("get_local_ip", Runs::MainThread, [](Args& args, Context&) {
    // A refusal from the argument check ends the command before any socket is opened.
    if (args.refusal()) return fail(*args.refusal());
    std::string failure;
    const auto address = lookup_local_ip(failure);
    if (!address) return fail(failure);
    return ok(*address);
  });
}

}  // namespace plovarin::local_ip
