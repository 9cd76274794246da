/*
 * Checks the JSON writer: format_double writes the shortest decimal text that reads back to the
 * same double, keeps a fraction or an exponent so the text stays a floating value, and writes
 * non-finite values as null; write_compact and write_pretty lay out one value without and with
 * whitespace, and strings escape only what must be escaped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/writer.hpp"

namespace plovarin::json {
namespace {

TEST(FormatDouble, WritesTheShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {10.0, "10.0"},
      {1000.0, "1000.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.01, "0.01"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {0.00000123, "1.23e-6"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {-1e-300, "-1e-300"},
  };
  for (const auto& c : cases) {
    const std::string text = format_double(c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    EXPECT_EQ(Json::parse(text).get<double>(), c.value) << text;
  }
  // Infinity and NaN have no JSON number form, so both become null.
  EXPECT_EQ(format_double(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_double(std::nan("")), "null");
}

TEST(Writers, CompactAndPrettyLayouts) {
  Json value = Json::object();
  value["name"] = "x";
  value["list"] = Json::array();
  value["items"] = Json::array({Json{{"a", 1}, {"b", 10.0}}, "s"});
  value["none"] = nullptr;
  EXPECT_EQ(write_compact(value),
            R"({"name":"x","list":[],"items":[{"a":1,"b":10.0},"s"],"none":null})");
  EXPECT_EQ(write_pretty(value),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"list\": [],\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"a\": 1,\n"
            "      \"b\": 10.0\n"
            "    },\n"
            "    \"s\"\n"
            "  ],\n"
            "  \"none\": null\n"
            "}");
}

TEST(Writers, EscapeOnlyQuotesBackslashesAndControlCharacters) {
  // The explicit length 13 counts each escape in the literal as one byte.
  const Json text = std::string("\"\\\b\t\n\f\r\x01\x1f/\x7f\xC2\xB0", 13);
  EXPECT_EQ(write_compact(text), "\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\xC2\xB0\"");
  // Text that is no UTF-8 is replaced, never a failure.
  EXPECT_EQ(write_compact(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace plovarin::json
