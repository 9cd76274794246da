/*
 * Checks lower_full: letters of several scripts fold to lower case, some into more bytes, and
 * every Σ becomes σ, even at a word's end. Spaces, %, _, NUL, invalid bytes and caseless
 * characters stay unchanged.
 */
#include "commands/device_templates/text_case.hpp"

#include <gtest/gtest.h>

namespace plovarin::device_templates {
namespace {

TEST(LowerFull, FoldsEveryScriptAndKeepsEverythingElse) {
  const struct {
    std::string text;
    std::string lower;
  } cases[] = {
      {"KWh", "kwh"},
      {"  A ", "  a "},
      {"CAFÉ", "café"},
      {"ÀÖØÞ", "àöøþ"},
      {"ПРИВЕТ", "привет"},
      {"İ", "i\xCC\x87"},
      {"ΟΔΟΣ ΣΑ", "οδος σα"},
      {"Σ", "σ"},
      {"%_", "%_"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      {"A\xff"
       "B",
       "a\xff"
       "b"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_full(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace plovarin::device_templates
