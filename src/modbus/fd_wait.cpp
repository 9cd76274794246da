/*
 * Waits on file descriptors with poll against a steady-clock deadline and builds the send and
 * receive helpers on that wait. wait_fd retries after EINTR and caps each poll at 60 seconds, so a
 * far deadline is reached in steps. send_all writes in a loop and waits for POLLOUT whenever
 * nothing could be written.
 */
#include "modbus/fd_wait.hpp"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace plovarin::modbus {

WaitOutcome wait_fd(int fd, short events, Deadline deadline) {
  for (;;) {
    // Rounding up turns 0.4 ms left into a 1 ms poll instead of an immediate return.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int timeout =
        left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60'000));
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return WaitOutcome::Ready;
    if (ready < 0 && errno != EINTR) return WaitOutcome::Failed;
    // A poll that timed out early, through the 60 s cap or clock rounding, loops again.
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return WaitOutcome::TimedOut;
  }
}

// Returns nothing when the descriptor is readable; errno is read right after the failed poll.
std::optional<RecvFailure> wait_readable(int fd, Deadline deadline) {
  switch (wait_fd(fd, POLLIN, deadline)) {
    case WaitOutcome::TimedOut:
      return RecvFailure{RecvFailure::Kind::TimedOut, {}};
    case WaitOutcome::Failed:
      return RecvFailure{RecvFailure::Kind::Error, errno_text(errno)};
    case WaitOutcome::Ready:
      break;
  }
  return std::nullopt;
}

// A write of zero bytes falls through to the POLLOUT wait rather than failing.
std::string send_all(int fd, std::span<const uint8_t> bytes, Deadline deadline,
                     ssize_t (*write_some)(int fd, const void* data, std::size_t size)) {
  while (!bytes.empty()) {
    const ssize_t sent = write_some(fd, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno_text(errno);
    switch (wait_fd(fd, POLLOUT, deadline)) {
      case WaitOutcome::TimedOut:
        return "Timed out sending the request";
      case WaitOutcome::Failed:
        return errno_text(errno);
      case WaitOutcome::Ready:
        break;
    }
  }
  return {};
}

std::string errno_text(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not be in `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace plovarin::modbus
