/*
 * Checks the lenient JSON reader used for incoming messages. Raw invalid UTF-8 and lone surrogate
 * escapes must become U+FFFD rather than failing, and text that is not JSON must be refused. Very
 * deep nesting is cut to kMaxMessageDepth, and numbers beyond double range are kept as empty
 * binary values in their original position. Each case parses into a Json value and then inspects
 * it through indexing, get or dump.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/json.hpp"

namespace plovarin {
namespace {

// Each expected name shows the replacement character as the three bytes EF BF BD. The valid
// surrogate pair is the exception: it must instead join into one four-byte UTF-8 character.
TEST(MessageParse, RawInvalidUtf8AndLoneSurrogatesAreReplacedNotRefused) {
  struct Case {
    std::string text;
    std::string expected_name;
  } cases[] = {
      {"{\"name\":\"a\xFF"
       "b\"}",
       "a\xEF\xBF\xBD"
       "b"},
      {R"({"name":"x\ud800y"})", "x\xEF\xBF\xBDy"},
      {R"({"name":"x\udc00"})", "x\xEF\xBF\xBD"},
      {R"({"name":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      // An escaped backslash before "ud800" is plain text, not an escape.
      {R"({"name":"\\ud800"})", "\\ud800"},
  };
  for (const auto& c : cases) {
    Json value;
    ASSERT_TRUE(parse_json_lenient(c.text, value)) << c.text;
    EXPECT_EQ(value["name"].get<std::string>(), c.expected_name) << c.text;
    // The repaired string must also serialize without an exception, so no invalid byte may survive
    // in the stored name.
    EXPECT_NO_THROW(dump_json(value));
  }
}

TEST(MessageParse, TextThatIsNoJsonIsRefused) {
  Json value;
  EXPECT_FALSE(parse_json_lenient("{\"id\":1,", value));
  EXPECT_FALSE(parse_json_lenient("", value));
}

// The siblings id and name must still parse around the 100,000-level array. The copy is walked
// along its first-element chain, and that chain may be at most kMaxMessageDepth arrays deep.
TEST(MessageParse, DeepNestingIsCutSoTheMessageCanBeCopiedSafely) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  Json value;
  ASSERT_TRUE(parse_json_lenient(R"({"id":1,"args":{"name":"a","deep":)" + deep + "}}", value));
  EXPECT_EQ(value["id"], 1);
  EXPECT_EQ(value["args"]["name"], "a");
  const Json copy = value;  // must not exhaust the stack
  int depth = 0;
  for (const Json* at = &copy["args"]["deep"]; at->is_array() && !at->empty(); at = &(*at)[0])
    ++depth;
  EXPECT_LE(depth, kMaxMessageDepth);
}

// An overflowing number is not refused. It becomes a binary value with no bytes and a null
// subtype, which dump writes as {"bytes":[],"subtype":null}, in the same slot of the object or
// array. Underflow such as 1e-400 becomes 0.0, and the largest uint64 and smallest int64 stay
// exact integers.
TEST(MessageParse, NumbersTooLargeForADoubleAreKeptAsUnreadableValuesInTheirPlace) {
  const std::string big_integer = "1" + std::string(400, '0');
  struct Case {
    std::string text;
    std::string expected;  // the parsed message, binary values shown as dump() writes them
  } cases[] = {
      {R"({"a":1e400,"b":2.5,"c":-1E+400})",
       R"({"a":{"bytes":[],"subtype":null},"b":2.5,"c":{"bytes":[],"subtype":null}})"},
      {"[1.5," + big_integer + ",7,1e-400]", R"([1.5,{"bytes":[],"subtype":null},7,0.0])"},
      // Inside a string it is text; after an escaped quote, still text.
      {R"({"s":"1e400 \" 1e400","n":[1e400]})",
       R"({"s":"1e400 \" 1e400","n":[{"bytes":[],"subtype":null}]})"},
      {"[18446744073709551615,-9223372036854775808,1e308]",
       "[18446744073709551615,-9223372036854775808,1e+308]"},
  };
  for (const auto& c : cases) {
    Json value;
    ASSERT_TRUE(parse_json_lenient(c.text, value)) << c.text;
    EXPECT_EQ(value.dump(), c.expected) << c.text;
  }
  Json value;
  // A trailing comma or a leading zero still makes the text invalid, so replacing the large number
  // must not hide the syntax error around it.
  EXPECT_FALSE(parse_json_lenient("[1e400,]", value));
  EXPECT_FALSE(parse_json_lenient("[01e400]", value));
}

}  // namespace
}  // namespace plovarin
