/*
 * Checks how a logged register sample is sized and read from its data-type name. sample_quantity
 * asks for two registers only for the exact, case-sensitive name "Float32" and one for every other
 * name. interpret_sample turns the words read into the first word as raw_value plus a double, or
 * gives no sample when no words came back.
 */
#include "commands/logging/sample_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plovarin::logging {
namespace {

TEST(SampleValue, FloatThirtyTwoIsTheOnlyTypeThatReadsTwoRegisters) {
  EXPECT_EQ(sample_quantity("Float32"), 2);
  for (const char* type : {"float32", "FLOAT32", "Int16", "UInt16", "Bool", ""})
    EXPECT_EQ(sample_quantity(type), 1) << type;
}

// In every case here raw_value is the first word. A Float32 given only one word, a lowercase
// "float32" and an unknown name such as Text all fall back to the unsigned reading of that word,
// so 0x4366 reads as 17254.0 in each.
TEST(SampleValue, AnswersAreInterpretedByTheRegistersDataType) {
  struct Case {
    std::string type;
    std::vector<uint16_t> words;
    uint16_t raw;
    double value;
  };
  const Case cases[] = {
      {"Float32", {0x4366, 0x0000}, 0x4366, 230.0},
      {"Float32", {0xC2C8, 0x0000}, 0xC2C8, -100.0},
      {"Float32", {0x3F80, 0x0000, 0x1234}, 0x3F80, 1.0},  // words past the pair are ignored
      {"Float32", {0x4366}, 0x4366, 17254.0},              // one word: unsigned
      {"float32", {0x4366, 0x0000}, 0x4366, 17254.0},      // the name is case-sensitive
      {"Int16", {0xFFFF}, 0xFFFF, -1.0},
      {"Int16", {0x8000}, 0x8000, -32768.0},
      {"UInt16", {0xFFFF}, 0xFFFF, 65535.0},
      {"Bool", {2}, 2, 1.0},
      {"Bool", {0}, 0, 0.0},
      {"Text", {42}, 42, 42.0},
  };
  for (const Case& c : cases) {
    const auto sample = interpret_sample(c.type, c.words);
    ASSERT_TRUE(sample) << c.type;
    EXPECT_EQ(sample->raw_value, c.raw) << c.type;
    EXPECT_EQ(sample->interpreted_value, c.value) << c.type;
  }
}

// Non-finite floats pass through as NaN or negative infinity rather than being refused. An empty
// word list yields no sample for both types tried.
TEST(SampleValue, NonFiniteFloatsAndEmptyAnswers) {
  EXPECT_TRUE(std::isnan(interpret_sample("Float32", {0x7FC0, 0})->interpreted_value));
  EXPECT_EQ(interpret_sample("Float32", {0xFF80, 0})->interpreted_value, -INFINITY);
  EXPECT_FALSE(interpret_sample("Float32", {}));
  EXPECT_FALSE(interpret_sample("UInt16", {}));
}

}  // namespace
}  // namespace plovarin::logging
