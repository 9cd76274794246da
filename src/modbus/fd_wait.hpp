// Waiting on a descriptor until a deadline (poll, restarted after signals).
#pragma once

#include <poll.h>

#include <string>

#include "modbus/transport.hpp"

namespace plovarin::modbus {

enum class WaitOutcome { Ready, TimedOut, Failed };

// Waits until `fd` signals one of `events` (or a hang-up/error) or `deadline` passes.
// On Failed, errno is set.
WaitOutcome wait_fd(int fd, short events, Deadline deadline);

// The text of an error number, "No such file or directory" style.
std::string errno_text(int error);

}  // namespace plovarin::modbus
