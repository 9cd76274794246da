/*
 * Checks the Modbus codec. It covers the request builders and their size limits, RTU and TCP
 * framing, the incremental answer parser, the check of an answer against its request, the decoders
 * and the exception names. Bytes are written and compared as spaced uppercase hex through the
 * fixture's hex and to_hex. Parser outcomes are flattened to one line by describe, so each case is
 * a single string comparison with its name streamed into the failure message.
 */
#include "modbus/codec.hpp"

#include <gtest/gtest.h>

#include "peer_fixture.hpp"

namespace plovarin::modbus {
namespace {

using testing::describe;
using testing::hex;
using testing::to_hex;

// Each builder puts the function code first and every 16-bit field high byte first:
// read_request(3, 0, 10) gives 03, address 00 00, count 00 0A.
TEST(ModbusCodec, RequestPdusCarryTheFunctionCodeAndBigEndianFields) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pdu;
    const char* bytes;
  };
  // The coil case packs the first coil into bit 0. The first eight values 1,0,1,1,0,0,1,1, read
  // from bit 7 down, give 1100 1101 = CD; the ninth and tenth give 01, under byte count 02. The
  // multiple-write builders return an optional-like value, dereferenced here because these inputs
  // fit.
  const Case cases[] = {
      {"read coils", codec::read_request(1, 0x0013, 0x0025), "01 00 13 00 25"},
      {"read discrete inputs", codec::read_request(2, 0x00C4, 0x0016), "02 00 C4 00 16"},
      {"read holding registers", codec::read_request(3, 0, 10), "03 00 00 00 0A"},
      {"read input registers with count 0", codec::read_request(4, 0xFFFF, 0), "04 FF FF 00 00"},
      {"write coil on", codec::write_single_coil_request(0x00AC, true), "05 00 AC FF 00"},
      {"write coil off", codec::write_single_coil_request(0x00AC, false), "05 00 AC 00 00"},
      {"write register", codec::write_single_register_request(1, 0xABCD), "06 00 01 AB CD"},
      {"write coils, first coil in the lowest bit",
       *codec::write_multiple_coils_request(
           0x13, {true, false, true, true, false, false, true, true, true, false}),
       "0F 00 13 00 0A 02 CD 01"},
      {"write no coils", *codec::write_multiple_coils_request(7, {}), "0F 00 07 00 00 00"},
      {"write registers", *codec::write_multiple_registers_request(1, {0x000A, 0x0102}),
       "10 00 01 00 02 04 00 0A 01 02"},
      {"write no registers", *codec::write_multiple_registers_request(1, {}), "10 00 01 00 00 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_hex(c.pdu), c.bytes) << c.name;
}

// A register write of 123 values is 1 function, 2 address, 2 quantity, 1 byte count and 246 data
// bytes, 252 in all, while 124 values would need 254. For coils, 1976 bits pack into 247 bytes, so
// 6 + 247 must equal kMaxPdu; 1977 bits need 248 and are refused.
TEST(ModbusCodec, MultipleWritesAreRefusedJustPastThePduLimit) {
  const auto registers_123 = codec::write_multiple_registers_request(0, std::vector<uint16_t>(123));
  ASSERT_TRUE(registers_123);
  EXPECT_EQ(registers_123->size(), 252u);
  EXPECT_FALSE(codec::write_multiple_registers_request(0, std::vector<uint16_t>(124)));

  const auto coils_1976 = codec::write_multiple_coils_request(0, std::vector<bool>(1976, true));
  ASSERT_TRUE(coils_1976);
  EXPECT_EQ(coils_1976->size(), codec::kMaxPdu);
  EXPECT_FALSE(codec::write_multiple_coils_request(0, std::vector<bool>(1977)));
}

// The CRC covers unit and PDU and is appended low byte first: 0xCDC5 is sent as C5 CD.
TEST(ModbusCodec, RtuFramesEndWithTheCrcLowByteFirst) {
  struct Case {
    const char* body;
    uint16_t crc;
    const char* frame;
  };
  const Case cases[] = {
      {"01 03 00 00 00 0A", 0xCDC5, "01 03 00 00 00 0A C5 CD"},
      {"11 03 00 6B 00 03", 0x8776, "11 03 00 6B 00 03 76 87"},
      {"01 05 00 AC FF 00", 0x1B4C, "01 05 00 AC FF 00 4C 1B"},
  };
  for (const auto& c : cases) {
    const auto body = hex(c.body);
    EXPECT_EQ(codec::crc16(body), c.crc) << c.body;
    EXPECT_EQ(to_hex(codec::frame_rtu(body[0], std::span(body).subspan(1))), c.frame) << c.body;
  }
}

// The length field counts the unit byte plus the PDU, 1 + 5 = 6 here, and the protocol id is
// always 00 00; unit 247 appears as F7.
TEST(ModbusCodec, TcpFramesCarryTransactionProtocolLengthAndUnit) {
  EXPECT_EQ(to_hex(codec::frame_tcp(5, 1, hex("03 00 00 00 0A"))),
            "00 05 00 00 00 06 01 03 00 00 00 0A");
  EXPECT_EQ(to_hex(codec::frame_tcp(0xFFFF, 247, hex("06 00 01 00 03"))),
            "FF FF 00 00 00 06 F7 06 00 01 00 03");
}

// One parser outcome, flattened for comparison.
std::string describe(const codec::ParseStep& step) {
  // The consumed count is shown because a frame may leave bytes of the next one unread.
  if (const auto* need = std::get_if<codec::NeedBytes>(&step)) {
    return "need " + std::to_string(need->total);
  }
  if (const auto* frame = std::get_if<codec::Frame>(&step)) {
    return "frame " + to_hex(frame->pdu) + " /" + std::to_string(frame->consumed);
  }
  if (const auto* stale = std::get_if<codec::Stale>(&step)) {
    return "stale /" + std::to_string(stale->consumed);
  }
  return "error " + std::get<codec::Malformed>(step).text;
}

// The first hex byte is the unit, the rest the PDU; the CRC is appended.
std::vector<uint8_t> rtu(const char* body) {
  const auto bytes = hex(body);
  return codec::frame_rtu(bytes[0], std::span(bytes).subspan(1));
}

TEST(ModbusCodec, TcpAnswersAreCheckedHeaderFirst) {
  // Requests 1 and 4 of this link ran out of their wait.
  const uint16_t abandoned[] = {1, 4};
  // As the outcomes bear out, the fields are framing, unit 1, transaction 5, function 3 and the
  // abandoned ids. An answer carrying an abandoned id is read whole and reported stale with its
  // length, whatever its unit. Any other wrong transaction or unit is an error, also only once the
  // frame is whole.
  const codec::Expected expected{Framing::Tcp, 1, 5, 3, abandoned};
  struct Case {
    const char* name;
    const char* received;
    std::string outcome;
  };
  // The 7-byte header comes first; then the total is 6 plus its length field, so 7 gives 13 and
  // 0xFE gives 260, the largest accepted. Length 2 is refused, 3 (unit plus a 2-byte exception) is
  // the shortest kept, and 255 is one too many.
  const Case cases[] = {
      {"nothing yet", "", "need 7"},
      {"part of the header", "00 05 00", "need 7"},
      {"header read, body length known", "00 05 00 00 00 07 01", "need 13"},
      {"valid answer", "00 05 00 00 00 07 01 03 04 00 0A 01 02", "frame 03 04 00 0A 01 02 /13"},
      {"bytes of a next frame stay unread", "00 05 00 00 00 03 01 83 02 00 06", "frame 83 02 /9"},
      {"late answer is read whole, then dropped", "00 04 00 00 00 07 01 03 04", "need 13"},
      {"late answer", "00 04 00 00 00 07 01 03 04 00 0A 01 02", "stale /13"},
      {"late answer from another unit is dropped too", "00 01 00 00 00 03 09 83 02", "stale /9"},
      {"answer of another request is read whole", "00 09 00 00 00 07 01", "need 13"},
      {"older id of a request that did not run out", "00 03 00 00 00 07 01 03 04 00 0A 01 02",
       "error mismatching headers: expected transaction 5 unit 1, got transaction 3 unit 1"},
      {"id 0, which no request carried", "00 00 00 00 00 07 01 03 04 00 0A 01 02",
       "error mismatching headers: expected transaction 5 unit 1, got transaction 0 unit 1"},
      {"newer transaction id", "00 09 00 00 00 07 01 03 04 00 0A 01 02",
       "error mismatching headers: expected transaction 5 unit 1, got transaction 9 unit 1"},
      {"other unit", "00 05 00 00 00 03 02 83 02",
       "error mismatching headers: expected transaction 5 unit 1, got transaction 5 unit 2"},
      {"protocol id not 0", "00 05 00 01 00 07 01",
       "error invalid protocol id in the device's answer: 1"},
      {"length too short for an answer", "00 05 00 00 00 02 01",
       "error invalid length in the device's answer: 2"},
      {"oversized length", "00 05 00 00 FF FF 01",
       "error invalid length in the device's answer: 65535"},
      {"one past the largest ADU", "00 05 00 00 00 FF 01",
       "error invalid length in the device's answer: 255"},
      {"largest ADU", "00 05 00 00 00 FE 01", "need 260"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(codec::parse_answer(expected, hex(c.received))), c.outcome) << c.name;
  }
}

TEST(ModbusCodec, RtuAnswersAreSizedByFunctionCodeAndChecked) {
  const codec::Expected expected{Framing::Rtu, 1, 0, 3};
  // Flipping the last CRC byte keeps the length right but fails the check.
  auto bad_crc = rtu("01 03 02 00 07");
  bad_crc.back() ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> received;
    std::string outcome;
  };
  // RTU carries no length, so the size comes from the function code. A read answer waits for its
  // byte count and then needs 3 + count + 2, so 04 gives 9; an exception needs 5 and a single
  // write echo 8. Count 0xFB (256 in all) is accepted, 0xFC refused, and an unknown function is an
  // error at once.
  const Case cases[] = {
      {"nothing yet", {}, "need 2"},
      {"unit only", hex("01"), "need 2"},
      {"read answer before its byte count", hex("01 03"), "need 3"},
      {"read answer sized by its byte count", hex("01 03 04"), "need 9"},
      {"valid read answer", rtu("01 03 04 00 0A 01 02"), "frame 03 04 00 0A 01 02 /9"},
      {"exception answer", rtu("01 83 02"), "frame 83 02 /5"},
      {"write echo", rtu("01 06 00 01 00 03"), "frame 06 00 01 00 03 /8"},
      {"bad CRC", bad_crc, "error invalid CRC in the device's answer"},
      {"other unit", rtu("02 03 02 00 07"),
       "error mismatching headers: expected unit 1, got unit 2"},
      {"largest byte count", hex("01 03 FB"), "need 256"},
      {"oversized byte count", hex("01 03 FC"),
       "error invalid byte count in the device's answer: 252"},
      {"function code without a known length", hex("01 2B"),
       "error mismatching function codes: expected 3, got 43"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(codec::parse_answer(expected, c.received)), c.outcome) << c.name;
  }
}

// Every prefix must give a NeedBytes above what was given and never past the real frame. A caller
// reading exactly the bytes asked for thus never reads into the next frame.
TEST(ModbusCodec, AnswersSplitAnywhereAskForMoreUntilWhole) {
  const struct {
    codec::Expected expected;
    std::vector<uint8_t> frame;
  } cases[] = {
      {{Framing::Tcp, 7, 300, 1}, codec::frame_tcp(300, 7, hex("01 02 CD 01"))},
      {{Framing::Tcp, 7, 300, 16}, codec::frame_tcp(300, 7, hex("10 00 01 00 02"))},
      {{Framing::Rtu, 7, 0, 4}, rtu("07 04 06 00 01 00 02 00 03")},
      {{Framing::Rtu, 7, 0, 15}, rtu("07 8F 03")},
  };
  for (const auto& c : cases) {
    for (std::size_t have = 0; have < c.frame.size(); ++have) {
      const auto step = codec::parse_answer(c.expected, std::span(c.frame).first(have));
      const auto* need = std::get_if<codec::NeedBytes>(&step);
      ASSERT_NE(need, nullptr) << to_hex(c.frame) << " after " << have << ": " << describe(step);
      EXPECT_GT(need->total, have);
      EXPECT_LE(need->total, c.frame.size());
    }
    EXPECT_TRUE(std::holds_alternative<codec::Frame>(codec::parse_answer(c.expected, c.frame)));
  }
}

TEST(ModbusCodec, AnswerPdusAreCheckedAgainstTheirRequest) {
  struct Case {
    const char* name;
    const char* request;
    const char* answer;
    std::string outcome;
  };
  // An exception is the request's function with 0x80 set, exactly 2 bytes long; 84 against
  // function 3 reports 132 as a mismatch. Register answers need an even byte count that fits,
  // though it may exceed the request. Coil answers need enough bits (10 coils need 2 bytes). Write
  // echoes are 5 bytes, and multiple-write echoes repeat the quantity.
  const Case cases[] = {
      {"registers", "03 00 00 00 02", "03 04 00 0A 01 02", "ok"},
      {"more registers than asked are accepted", "03 00 00 00 01", "03 04 00 0A 01 02", "ok"},
      {"exception", "03 00 00 00 02", "83 02", "exception 2"},
      {"exception of any code", "04 00 00 00 02", "84 07", "exception 7"},
      {"exception with extra bytes", "03 00 00 00 02", "83 02 00",
       "error invalid exception answer length: 3"},
      {"other function code", "03 00 00 00 02", "04 04 00 0A 01 02",
       "error mismatching function codes: expected 3, got 4"},
      {"exception of another function", "03 00 00 00 02", "84 02",
       "error mismatching function codes: expected 3, got 132"},
      {"byte count beyond the answer", "03 00 00 00 02", "03 06 00 0A 01 02",
       "error invalid byte count in the device's answer"},
      {"odd register byte count", "04 00 00 00 02", "04 03 00 0A 01",
       "error invalid byte count in the device's answer: 3 is odd"},
      {"coils with filler bits", "01 00 00 00 0A", "01 02 CD 01", "ok"},
      {"too few coil bytes", "01 00 00 00 0A", "01 01 CD",
       "error the device's answer holds 8 bits, 10 requested"},
      {"no coils", "02 00 00 00 00", "02 00", "ok"},
      {"write echo", "06 00 01 00 03", "06 00 01 00 03", "ok"},
      {"short write echo", "05 00 01 FF", "05 00 01 FF",
       "error invalid answer length for function 5: 4"},
      {"write registers echo", "10 00 01 00 02 04 00 0A 01 02", "10 00 01 00 02", "ok"},
      {"write registers echo with another quantity", "10 00 01 00 02 04 00 0A 01 02",
       "10 00 01 00 01", "error mismatching quantity in the device's answer: expected 2, got 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(codec::check_answer(hex(c.request), hex(c.answer))), c.outcome) << c.name;
  }
}

// Both decoders skip function code and byte count. decode_bits keeps only the requested bits,
// lowest first, dropping filler; decode_words reads big-endian pairs, so FF 02 is 0xFF02.
TEST(ModbusCodec, DecodersKeepTheRequestedBitsAndEveryWord) {
  EXPECT_EQ(codec::decode_bits(hex("01 02 CD 01"), 10),
            (std::vector<bool>{true, false, true, true, false, false, true, true, true, false}));
  EXPECT_EQ(codec::decode_bits(hex("01 02 CD 01"), 0), std::vector<bool>{});
  EXPECT_EQ(codec::decode_words(hex("03 04 00 0A FF 02")), (std::vector<uint16_t>{10, 0xFF02}));
  EXPECT_EQ(codec::decode_words(hex("03 00")), std::vector<uint16_t>{});
}

TEST(ModbusCodec, ExceptionCodesHaveTheirNamesAndOthersAreCustom) {
  // Codes 1 to 6, 8, 10 and 11 are named; all others print as Custom(n).
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "Custom(0)"},
      {1, "IllegalFunction"},
      {2, "IllegalDataAddress"},
      {3, "IllegalDataValue"},
      {4, "ServerDeviceFailure"},
      {5, "Acknowledge"},
      {6, "ServerDeviceBusy"},
      {7, "Custom(7)"},
      {8, "MemoryParityError"},
      {9, "Custom(9)"},
      {10, "GatewayPathUnavailable"},
      {11, "GatewayTargetDevice"},
      {12, "Custom(12)"},
      {255, "Custom(255)"},
  };
  // Streamed as int because a uint8_t would print as a character.
  for (const auto& [code, name] : cases) EXPECT_EQ(exception_name(code), name) << int(code);
}

}  // namespace
}  // namespace plovarin::modbus
