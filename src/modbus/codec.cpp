/*
 * Builds Modbus request PDUs, wraps them in MBAP or RTU frames and takes answers apart again,
 * without any I/O. A caller frames a request PDU with frame_tcp or frame_rtu. It then feeds its
 * growing receive buffer to parse_answer, which returns NeedBytes until a whole frame is there,
 * then Frame, Stale or Malformed. check_answer compares the frame's PDU with the request. Only
 * after that may decode_bits or decode_words read the values, because they index the PDU without
 * bounds checks.
 */
#include "modbus/codec.hpp"

#include <algorithm>
#include <string>

namespace plovarin::modbus {

// Codes 7, 9 and any code above 11 are not listed and fall to the default, e.g. 7 gives
// "Custom(7)".
std::string exception_name(uint8_t code) {
  switch (code) {
    case 1:
      return "IllegalFunction";
    case 2:
      return "IllegalDataAddress";
    case 3:
      return "IllegalDataValue";
    case 4:
      return "ServerDeviceFailure";
    case 5:
      return "Acknowledge";
    case 6:
      return "ServerDeviceBusy";
    case 8:
      return "MemoryParityError";
    case 10:
      return "GatewayPathUnavailable";
    case 11:
      return "GatewayTargetDevice";
    default:
      return "Custom(" + std::to_string(code) + ")";
  }
}

namespace codec {
namespace {

// Big-endian: 0x1234 appends 0x12 then 0x34.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Precondition: at + 1 is within `bytes`; span indexing is unchecked.
uint16_t get16(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

bool is_read(uint8_t function) {
  return function >= kReadCoils && function <= kReadInputRegisters;
}

bool is_write(uint8_t function) {
  return function == kWriteSingleCoil || function == kWriteSingleRegister ||
         function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

std::string tcp_header_text(uint16_t transaction, uint8_t unit) {
  return "transaction " + std::to_string(transaction) + " unit " + std::to_string(unit);
}

// The MBAP header is transaction, protocol and length (two bytes each), then the unit id. Each
// field is checked before more bytes are asked for.
ParseStep parse_tcp(const Expected& expected, std::span<const uint8_t> received) {
  if (received.size() < kMbapSize) return NeedBytes{kMbapSize};
  const uint16_t transaction = get16(received, 0);
  const uint16_t protocol = get16(received, 2);
  const uint16_t length = get16(received, 4);
  const uint8_t unit = received[6];
  if (protocol != 0) {
    return Malformed{"invalid protocol id in the device's answer: " + std::to_string(protocol)};
  }
  // Length counts the unit id and the PDU; the shortest answer is unit, function, one byte.
  if (length < 3 || length > kMaxPdu + 1) {
    return Malformed{"invalid length in the device's answer: " + std::to_string(length)};
  }
  // The whole frame is read even when it is not ours, so the stream stays in step.
  const std::size_t total = kMbapSize - 1 + length;
  if (received.size() < total) return NeedBytes{total};
  // The current id is never treated as stale, even if it were still in the list.
  if (transaction != expected.transaction &&
      std::find(expected.abandoned.begin(), expected.abandoned.end(), transaction) !=
          expected.abandoned.end())
    return Stale{total};
  if (transaction != expected.transaction || unit != expected.unit) {
    return Malformed{"mismatching headers: expected " +
                     tcp_header_text(expected.transaction, expected.unit) + ", got " +
                     tcp_header_text(transaction, unit)};
  }
  // The PDU starts after the 7-byte header, whose last byte is the unit id.
  return Frame{std::vector<uint8_t>(received.begin() + kMbapSize, received.begin() + total), total};
}

std::string function_mismatch(uint8_t expected, uint8_t got) {
  return "mismatching function codes: expected " + std::to_string(expected) + ", got " +
         std::to_string(got);
}

// RTU has no length field, so the frame length is derived from the answer's own function code; a
// known function that differs from the request is left for check_answer.
ParseStep parse_rtu(const Expected& expected, std::span<const uint8_t> received) {
  if (received.size() < 2) return NeedBytes{2};
  const uint8_t function = received[1];
  std::size_t total = 0;
  if (function & 0x80) {
    total = 5;  // unit, function, exception code, CRC
  } else if (is_read(function)) {
    if (received.size() < 3) return NeedBytes{3};
    const std::size_t byte_count = received[2];
    // At most 251 keeps total at 3 + 251 + 2 = 256, the maximum RTU frame.
    if (byte_count > kMaxPdu - 2) {
      return Malformed{"invalid byte count in the device's answer: " + std::to_string(byte_count)};
    }
    // For example, 10 registers give byte count 20 and a 25-byte frame.
    total = 3 + byte_count + 2;
  } else if (is_write(function)) {
    total = 8;  // unit, function, address, value or quantity, CRC
  } else {
    // Unknown length: nothing more can be read as a frame.
    return Malformed{function_mismatch(expected.function, function)};
  }
  if (received.size() < total) return NeedBytes{total};
  // The CRC covers the unit id and the PDU; the last two bytes hold it, low byte first.
  const uint16_t crc = crc16(received.first(total - 2));
  const uint16_t sent = static_cast<uint16_t>(received[total - 2] | (received[total - 1] << 8));
  if (crc != sent) return Malformed{"invalid CRC in the device's answer"};
  // The unit is checked after the CRC, so a corrupted frame is reported as a CRC error.
  if (received[0] != expected.unit) {
    return Malformed{"mismatching headers: expected unit " + std::to_string(expected.unit) +
                     ", got unit " + std::to_string(received[0])};
  }
  // Strips the unit id in front and the CRC behind.
  return Frame{std::vector<uint8_t>(received.begin() + 1, received.begin() + total - 2), total};
}

}  // namespace

// Always 5 bytes: function, address, count.
std::vector<uint8_t> read_request(uint8_t function, uint16_t address, uint16_t count) {
  std::vector<uint8_t> pdu{function};
  put16(pdu, address);
  put16(pdu, count);
  return pdu;
}

std::vector<uint8_t> write_single_coil_request(uint16_t address, bool on) {
  std::vector<uint8_t> pdu{kWriteSingleCoil};
  put16(pdu, address);
  // The value for ON is 0xFF00 and for OFF 0x0000.
  put16(pdu, on ? 0xFF00 : 0x0000);
  return pdu;
}

std::vector<uint8_t> write_single_register_request(uint16_t address, uint16_t value) {
  std::vector<uint8_t> pdu{kWriteSingleRegister};
  put16(pdu, address);
  put16(pdu, value);
  return pdu;
}

// The limit fills the PDU exactly: 1976 coils need 247 data bytes, and 6 + 247 = 253 = kMaxPdu.
std::optional<std::vector<uint8_t>> write_multiple_coils_request(uint16_t address,
                                                                 const std::vector<bool>& values) {
  if (values.size() > kMaxWriteCoils) return std::nullopt;
  const std::size_t byte_count = (values.size() + 7) / 8;
  std::vector<uint8_t> pdu{kWriteMultipleCoils};
  put16(pdu, address);
  put16(pdu, static_cast<uint16_t>(values.size()));
  pdu.push_back(static_cast<uint8_t>(byte_count));
  pdu.resize(pdu.size() + byte_count, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Packs the lowest bit first: values[9] sets bit 1 of the second data byte, pdu[7].
    if (values[i]) pdu[6 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  return pdu;
}

std::optional<std::vector<uint8_t>> write_multiple_registers_request(
    uint16_t address, const std::vector<uint16_t>& values) {
  // 123 registers give a PDU of 6 + 246 = 252 bytes.
  if (values.size() > kMaxWriteRegisters) return std::nullopt;
  std::vector<uint8_t> pdu{kWriteMultipleRegisters};
  put16(pdu, address);
  put16(pdu, static_cast<uint16_t>(values.size()));
  pdu.push_back(static_cast<uint8_t>(values.size() * 2));
  for (uint16_t value : values) put16(pdu, value);
  return pdu;
}

// Reflected form: initial value 0xFFFF, shifted right with polynomial 0xA001 applied whenever the
// low bit was set.
uint16_t crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::vector<uint8_t> frame_tcp(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu) {
  std::vector<uint8_t> adu;
  adu.reserve(kMbapSize + pdu.size());
  put16(adu, transaction);
  put16(adu, 0);
  // The length counts the unit id plus the PDU, so a 5-byte PDU gives 6.
  put16(adu, static_cast<uint16_t>(pdu.size() + 1));
  adu.push_back(unit);
  adu.insert(adu.end(), pdu.begin(), pdu.end());
  return adu;
}

std::vector<uint8_t> frame_rtu(uint8_t unit, std::span<const uint8_t> pdu) {
  std::vector<uint8_t> adu;
  adu.reserve(1 + pdu.size() + 2);
  adu.push_back(unit);
  adu.insert(adu.end(), pdu.begin(), pdu.end());
  // Computed over the unit id and the PDU, then appended low byte first as parse_rtu expects.
  const uint16_t crc = crc16(adu);
  adu.push_back(static_cast<uint8_t>(crc & 0xFF));
  adu.push_back(static_cast<uint8_t>(crc >> 8));
  return adu;
}

// Example: reading 10 coils gives data 2 and PDU 4, so 11 bytes on TCP and 7 on RTU; any write
// gives 12 or 8.
std::size_t expected_answer_size(Framing framing, std::span<const uint8_t> request_pdu) {
  const std::size_t overhead = framing == Framing::Tcp ? kMbapSize : 3;  // unit + CRC on RTU
  std::size_t pdu = 5;                                                   // write echo
  // A short or non-read PDU keeps the 5-byte echo size.
  if (!request_pdu.empty() && is_read(request_pdu[0]) && request_pdu.size() >= 5) {
    const std::size_t count = get16(request_pdu, 3);
    // Functions 1 and 2 pack bits, eight per byte; 3 and 4 carry two bytes per register.
    const std::size_t data = request_pdu[0] <= kReadDiscreteInputs ? (count + 7) / 8 : count * 2;
    pdu = 2 + data;
  }
  // The cap keeps huge counts bounded, e.g. reading 200 registers would need 402 PDU bytes but
  // counts as 253.
  return overhead + std::min(pdu, kMaxPdu);
}

ParseStep parse_answer(const Expected& expected, std::span<const uint8_t> received) {
  return expected.framing == Framing::Tcp ? parse_tcp(expected, received)
                                          : parse_rtu(expected, received);
}

// Precondition: request_pdu is non-empty; the read and multiple-write checks also read its count
// at offsets 3 to 4.
Result<std::monostate> check_answer(std::span<const uint8_t> request_pdu,
                                    std::span<const uint8_t> answer_pdu) {
  const uint8_t function = request_pdu[0];
  if (answer_pdu.empty()) return ClientError{"empty answer from the device"};
  // An exception answer is the function code with its high bit set, plus one exception code byte,
  // 2 bytes in all.
  if (answer_pdu[0] == (function | 0x80)) {
    if (answer_pdu.size() != 2) {
      return ClientError{"invalid exception answer length: " + std::to_string(answer_pdu.size())};
    }
    return DeviceException{answer_pdu[1]};
  }
  if (answer_pdu[0] != function) return ClientError{function_mismatch(function, answer_pdu[0])};
  if (is_read(function)) {
    // The byte count must equal the rest of the PDU exactly.
    if (answer_pdu.size() < 2 || answer_pdu[1] != answer_pdu.size() - 2) {
      return ClientError{"invalid byte count in the device's answer"};
    }
    const std::size_t byte_count = answer_pdu[1];
    if (function <= kReadDiscreteInputs) {
      const std::size_t count = get16(request_pdu, 3);
      // For example, 10 coils need 2 bytes; a byte count of 1 gives 8 bits and is refused.
      if (byte_count * 8 < count) {
        return ClientError{"the device's answer holds " + std::to_string(byte_count * 8) +
                           " bits, " + std::to_string(count) + " requested"};
      }
    } else if (byte_count % 2 != 0) {
      return ClientError{
          "invalid byte count in the device's answer: " + std::to_string(byte_count) + " is odd"};
    }
    return std::monostate{};
  }
  // Writes echo 5 bytes; only the multiple writes' quantity is compared, never the echoed address
  // or a single write's value.
  if (answer_pdu.size() != 5) {
    return ClientError{"invalid answer length for function " + std::to_string(function) + ": " +
                       std::to_string(answer_pdu.size())};
  }
  if (function == kWriteMultipleCoils || function == kWriteMultipleRegisters) {
    const uint16_t wanted = get16(request_pdu, 3);
    const uint16_t got = get16(answer_pdu, 3);
    if (wanted != got) {
      return ClientError{"mismatching quantity in the device's answer: expected " +
                         std::to_string(wanted) + ", got " + std::to_string(got)};
    }
  }
  return std::monostate{};
}

// Bit i comes from data byte i / 8, bit i % 8; the answer must have passed check_answer for
// `count`.
std::vector<bool> decode_bits(std::span<const uint8_t> answer_pdu, uint16_t count) {
  std::vector<bool> bits(count);
  for (std::size_t i = 0; i < count; ++i) bits[i] = (answer_pdu[2 + i / 8] >> (i % 8)) & 1;
  return bits;
}

std::vector<uint16_t> decode_words(std::span<const uint8_t> answer_pdu) {
  std::vector<uint16_t> words;
  // The loop below stops before a trailing odd byte.
  words.reserve(answer_pdu[1] / 2);
  for (std::size_t at = 2; at + 1 < answer_pdu.size(); at += 2)
    words.push_back(get16(answer_pdu, at));
  return words;
}

}  // namespace codec
}  // namespace plovarin::modbus
