/*
 * Turns the words of one register answer into the raw first word and the value shown for the data
 * type.
 */
#include "commands/logging/sample_value.hpp"

#include <bit>

namespace plovarin::logging {

uint16_t sample_quantity(std::string_view data_type) {
  return data_type == "Float32" ? 2 : 1;
}

std::optional<SampleValue> interpret_sample(std::string_view data_type,
                                            const std::vector<uint16_t>& words) {
  if (words.empty()) return std::nullopt;
  const uint16_t raw = words[0];
  double value = raw;
  if (data_type == "Float32" && words.size() >= 2) {
    // First word high: words 0x3F80 then 0x0000 make 1.0.
    const uint32_t bits = static_cast<uint32_t>(raw) << 16 | words[1];
    value = std::bit_cast<float>(bits);
  } else if (data_type == "Bool") {
    value = raw != 0 ? 1.0 : 0.0;
  } else if (data_type == "Int16") {
    // 0xFFFF reads as -1.
    value = static_cast<int16_t>(raw);
  }
  return SampleValue{raw, value};
}

}  // namespace plovarin::logging
