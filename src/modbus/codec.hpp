// Pure Modbus codec: request PDUs, TCP (MBAP) and RTU framing, answer parsing. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "modbus/result.hpp"

namespace plovarin::modbus {

enum class Framing { Tcp, Rtu };

namespace codec {

inline constexpr std::size_t kMaxPdu = 253;
inline constexpr std::size_t kMbapSize = 7;
inline constexpr std::size_t kMaxTcpAdu = kMbapSize + kMaxPdu - 1 + 1;  // 260
inline constexpr std::size_t kMaxRtuAdu = 1 + kMaxPdu + 2;              // 256
inline constexpr std::size_t kMaxWriteRegisters = 123;
inline constexpr std::size_t kMaxWriteCoils = 1976;

inline constexpr uint8_t kReadCoils = 1;
inline constexpr uint8_t kReadDiscreteInputs = 2;
inline constexpr uint8_t kReadHoldingRegisters = 3;
inline constexpr uint8_t kReadInputRegisters = 4;
inline constexpr uint8_t kWriteSingleCoil = 5;
inline constexpr uint8_t kWriteSingleRegister = 6;
inline constexpr uint8_t kWriteMultipleCoils = 15;
inline constexpr uint8_t kWriteMultipleRegisters = 16;

// Request PDUs (function code first). The multiple writes give nothing when the PDU would
// exceed kMaxPdu.
std::vector<uint8_t> read_request(uint8_t function, uint16_t address, uint16_t count);
std::vector<uint8_t> write_single_coil_request(uint16_t address, bool on);
std::vector<uint8_t> write_single_register_request(uint16_t address, uint16_t value);
std::optional<std::vector<uint8_t>> write_multiple_coils_request(uint16_t address,
                                                                 const std::vector<bool>& values);
std::optional<std::vector<uint8_t>> write_multiple_registers_request(
    uint16_t address, const std::vector<uint16_t>& values);

// CRC-16/MODBUS; sent low byte first.
uint16_t crc16(std::span<const uint8_t> bytes);

std::vector<uint8_t> frame_tcp(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);
std::vector<uint8_t> frame_rtu(uint8_t unit, std::span<const uint8_t> pdu);

// Size of the normal answer ADU to `request_pdu` (for transmit-time bounds), capped at the
// maximum ADU.
std::size_t expected_answer_size(Framing framing, std::span<const uint8_t> request_pdu);

// What an answer must match.
struct Expected {
  Framing framing;
  uint8_t unit;
  uint16_t transaction;  // TCP only
  uint8_t function;
  // TCP: ids of earlier requests of the link that ran out of their wait; their late answers
  // are skipped. Any other id is refused.
  std::span<const uint16_t> abandoned = {};
};

// The parser needs the first `total` bytes before it can go on.
struct NeedBytes {
  std::size_t total;
};
// A whole answer for this request: its PDU (function code first), `consumed` bytes long.
struct Frame {
  std::vector<uint8_t> pdu;
  std::size_t consumed;
};
// A whole late answer to an earlier request that ran out of its wait (TCP): drop and go on.
struct Stale {
  std::size_t consumed;
};
// The bytes cannot be this request's answer; `text` says why.
struct Malformed {
  std::string text;
};
using ParseStep = std::variant<NeedBytes, Frame, Stale, Malformed>;

// Looks at the bytes received so far (from the start of a frame) and says what comes next.
// Each length is taken from bytes already seen and checked before more is asked for, so
// `NeedBytes::total` never exceeds the maximum ADU.
ParseStep parse_answer(const Expected& expected, std::span<const uint8_t> received);

// Checks an answer PDU against its request PDU: exception answer, function code, byte
// count, echo. The values are decoded by the functions below.
Result<std::monostate> check_answer(std::span<const uint8_t> request_pdu,
                                    std::span<const uint8_t> answer_pdu);

// The first `count` bits of a checked read-bits answer, lowest bit of the first byte first.
std::vector<bool> decode_bits(std::span<const uint8_t> answer_pdu, uint16_t count);
// Every word of a checked read-registers answer, high byte first.
std::vector<uint16_t> decode_words(std::span<const uint8_t> answer_pdu);

}  // namespace codec
}  // namespace plovarin::modbus
