// Byte transport under the Modbus client: one TCP and one serial implementation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace plovarin::modbus {

using Deadline = std::chrono::steady_clock::time_point;

// Why a receive returned no bytes.
struct RecvFailure {
  enum class Kind {
    TimedOut,  // nothing arrived before the deadline
    Closed,    // the peer closed the connection (end of stream)
    Error,     // an OS error; `text` is its strerror text
  };
  Kind kind;
  std::string text;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Writes all of `bytes` before `deadline`; an empty string on success, else the failure
  // text (strerror text for OS errors). A write that cannot finish in time is a failure.
  virtual std::string send(std::span<const uint8_t> bytes, Deadline deadline) = 0;

  // Waits until at least one byte is readable or `deadline` passes, then reads at most
  // `buffer.size()` bytes. Returns the count read (at least 1) or why none was. A short
  // count is normal; the caller asks again for the rest.
  virtual std::variant<std::size_t, RecvFailure> receive(std::span<uint8_t> buffer,
                                                         Deadline deadline) = 0;

  // Drops input that arrived before the next request (late answers, garbage).
  virtual void discard_input() = 0;

  // A transport that knows its peer's address can open the link to it again: `peer_gone`
  // tells, without waiting, that the peer closed or reset the link; `reopen` replaces the
  // link by a new one before `deadline` (an empty string on success, else the failure text).
  virtual bool can_reopen() const { return false; }
  virtual bool peer_gone() { return false; }
  virtual std::string reopen(Deadline) { return "the link cannot be opened again"; }
};

}  // namespace plovarin::modbus
