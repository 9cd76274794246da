/*
 * Guesses a register's type from fixed value ranges, testing zero first, then printable byte
 * pairs, then float high words.
 */
#include "commands/modbus/type_hint.hpp"

namespace plovarin::scan {
namespace {

bool float_high_word(uint16_t value) {
  return value >= 0x3F00 && value <= 0x4700;
}

}  // namespace

const char* detect_type_hint(uint16_t value, std::optional<uint16_t> previous) {
  if (value == 0) return "Zero";
  const unsigned low = value & 0xFF;
  if (value >= 0x2000 && value <= 0x7EFF && low >= 0x20 && low <= 0x7E) return "ASCII?";
  if (float_high_word(value)) return "Float32?";
  // A word that follows a float-like word is taken to be that float's low word.
  if (previous && float_high_word(*previous)) return "Float32?";
  return "UInt16";
}

}  // namespace plovarin::scan
