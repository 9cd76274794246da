#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace plovarin::logging {

// Registers read for one sample: two for exactly "Float32" (case matters), else one.
uint16_t sample_quantity(std::string_view data_type);

struct SampleValue {
  uint16_t raw_value = 0;  // the first word of the answer
  double interpreted_value = 0;
};

// Interprets the words of one answer by the register's data type: "Float32" with two words
// is the single-precision number of both (first word high), "Bool" is 1.0 or 0.0, "Int16"
// is signed; anything else, and "Float32" with one word, is the first word unsigned.
// Nothing when the answer held no word.
std::optional<SampleValue> interpret_sample(std::string_view data_type,
                                            const std::vector<uint16_t>& words);

}  // namespace plovarin::logging
