// Waiting on a descriptor until a deadline (poll, restarted after signals), and writing to one.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modbus/transport.hpp"

namespace plovarin::modbus {

enum class WaitOutcome { Ready, TimedOut, Failed };

// Waits until `fd` signals one of `events` (or a hang-up/error) or `deadline` passes.
// On Failed, errno is set.
WaitOutcome wait_fd(int fd, short events, Deadline deadline);

// Waits until `fd` is readable; why not when the deadline passes or the wait fails.
std::optional<RecvFailure> wait_readable(int fd, Deadline deadline);

// Writes all of `bytes` to the non-blocking `fd` through `write_some` (a call shaped like
// write(2)), waiting for room until `deadline`. Empty on success, else the failure's text.
std::string send_all(int fd, std::span<const uint8_t> bytes, Deadline deadline,
                     ssize_t (*write_some)(int fd, const void* data, std::size_t size));

// The text of an error number, "No such file or directory" style.
std::string errno_text(int error);

}  // namespace plovarin::modbus
