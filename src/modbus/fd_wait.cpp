#include "modbus/fd_wait.hpp"

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace plovarin::modbus {

WaitOutcome wait_fd(int fd, short events, Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int timeout =
        left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60'000));
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return WaitOutcome::Ready;
    if (ready < 0 && errno != EINTR) return WaitOutcome::Failed;
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return WaitOutcome::TimedOut;
  }
}

std::string errno_text(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not be in `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace plovarin::modbus
