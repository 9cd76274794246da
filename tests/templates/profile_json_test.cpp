/*
 * Tests the profile reader and writer directly, without the command layer. profile_from_text is
 * checked against a table of accepted and refused texts, and each refusal is matched to a message
 * fragment. profile_from_value is checked on an over-long array. to_json is checked with the
 * pretty and compact writers, including reading the pretty output back into an equal profile.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/templates/connection_profile.hpp"
#include "json/writer.hpp"

namespace plovarin::templates {
namespace {

// Holds only the four keys that the reader requires. Every other key may be missing.
const char* const kMinimal = R"({"name": "n", "conn_type": "tcp", "slave_id": 1, "registers": []})";

// The minimal profile with one member replaced or added.
std::string with(const std::string& key, const std::string& value) {
  // Parses the value as JSON, so the argument "null" gives a JSON null and the argument "\"502\""
  // gives a string.
  Json base = Json::parse(kMinimal);
  base[key] = Json::parse(value);
  return base.dump();
}

// Holds one reader case. fault is a fragment expected somewhere in the error text, so a prefix
// such as "floating point `5" is enough.
struct Case {
  const char* name;
  std::string text;
  const char* fault;  // nullptr: reads
};

TEST(ProfileReader, AcceptsAndRefusesFieldsByTheirRules) {
  // The limits are tested in pairs. For example, 65535 is accepted and 65536 is refused for u16,
  // and 255 and 256 are tested for u8. A null is accepted only for optional fields.
  const Case cases[] = {
      {"only the required keys", kMinimal, nullptr},
      {"no registers", R"({"name": "n", "conn_type": "tcp", "slave_id": 1})",
       "missing field `registers`"},
      {"name in capitals", R"({"Name": "n", "conn_type": "tcp", "slave_id": 1, "registers": []})",
       "missing field `name`"},
      {"largest port", with("tcp_port", "65535"), nullptr},
      {"port above 16 bits", with("tcp_port", "65536"),
       "invalid value: integer `65536`, expected u16"},
      {"negative port", with("tcp_port", "-1"), "invalid value: integer `-1`, expected u16"},
      {"port with a fraction", with("tcp_port", "502.0"), "floating point `502.0`, expected u16"},
      {"port with an exponent", with("tcp_port", "5e2"), "floating point `5"},
      {"port as a string", with("tcp_port", "\"502\""),
       "invalid type: string \"502\", expected u16"},
      {"largest baud rate", with("rtu_baud", "4294967295"), nullptr},
      {"baud rate above 32 bits", with("rtu_baud", "4294967296"), "expected u32"},
      {"largest unit id", with("slave_id", "255"), nullptr},
      {"unit id above 8 bits", with("slave_id", "256"), "expected u8"},
      {"null unit id", with("slave_id", "null"), "invalid type: null, expected u8"},
      {"null stop bits", with("rtu_stop_bits", "null"), nullptr},
      {"null name", with("name", "null"), "invalid type: null, expected a string"},
      {"null registers", with("registers", "null"), "invalid type: null, expected a sequence"},
      {"a number as id", with("id", "7"), "invalid type: integer `7`, expected a string"},
      {"register lacking its label", with("registers", R"([{"address": 1, "function_code": 3,
       "data_type": "Int16"}])"),
       "missing field `label`"},
      {"eleven values with null at every optional position",
       R"([null, "n", "rtu", null, null, null, null, null, null, 1, []])", nullptr},
      {"ten values", R"([null, "n", "rtu", null, null, null, null, null, null, 1])",
       "invalid length 10, expected struct ConnectionProfile with 11 elements"},
      {"twelve values", R"([null, "n", "rtu", null, null, null, null, null, null, 1, [], 0])",
       "trailing characters"},
      {"a list of profiles", std::string("[") + kMinimal + "]",
       "invalid type: map, expected a string"},
      {"a string for the profile", R"("tcp")", "expected struct ConnectionProfile"},
      {"the same key twice",
       R"({"name": "n", "conn_type": "tcp", "slave_id": 1, "registers": [], "slave_id": 2})",
       "duplicate field `slave_id`"},
      {"a second value", std::string(kMinimal) + " {}", "expected end of input"},
      {"blank lines around", std::string("\n\n") + kMinimal + "\n\n", nullptr},
  };
  for (const auto& c : cases) {
    // Labels any failure below with the case name, because the loop shares a single test.
    SCOPED_TRACE(c.name);
    std::string fault;
    const auto profile = profile_from_text(c.text, fault);
    if (!c.fault) {
      EXPECT_TRUE(profile) << fault;
      continue;
    }
    EXPECT_FALSE(profile);
    // The message is searched, not compared, so only the fragment has to match.
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

TEST(ProfileReader, MissingOptionalKeysAndNullsAreAbsentFields) {
  std::string fault;
  const auto profile = profile_from_text(kMinimal, fault);
  ASSERT_TRUE(profile) << fault;
  // Keys that are missing from the text leave their fields at the defaults of ConnectionProfile.
  EXPECT_EQ(*profile, (ConnectionProfile{.name = "n", .conn_type = "tcp", .slave_id = 1}));
}

TEST(ProfileReader, ValueReaderNamesTheLengthOfAnOverlongArray) {
  std::string fault;
  const Json twelve =
      Json::parse(R"([null, "n", "rtu", null, null, null, null, null, null, 1, [], 0])");
  // The value reader reports the real length (12) for an over-long array. The text reader reports
  // "trailing characters" for the same input.
  EXPECT_FALSE(profile_from_value(twelve, fault));
  EXPECT_EQ(fault, "invalid length 12, expected fewer elements in array");
}

TEST(ProfileWriter, PrettyExportReadsBackToTheSameProfile) {
  ConnectionProfile profile{
      .id = "p-1",
      .name = "Meter \"A\" °",
      .conn_type = "tcp",
      .tcp_ip = "127.0.0.1",
      .tcp_port = 502,
      .rtu_port = "/dev/ttyUSB0",  // kept although the link is TCP
      .slave_id = 3,
      .registers = {{0, 4, "Float32", "Voltage L1"}},
  };
  // The pretty writer indents by two spaces. It writes every field, with a missing optional field
  // written as null.
  const std::string text = json::write_pretty(to_json(profile));
  EXPECT_EQ(text,
            "{\n"
            "  \"id\": \"p-1\",\n"
            "  \"name\": \"Meter \\\"A\\\" °\",\n"
            "  \"conn_type\": \"tcp\",\n"
            "  \"tcp_ip\": \"127.0.0.1\",\n"
            "  \"tcp_port\": 502,\n"
            "  \"rtu_port\": \"/dev/ttyUSB0\",\n"
            "  \"rtu_baud\": null,\n"
            "  \"rtu_parity\": null,\n"
            "  \"rtu_stop_bits\": null,\n"
            "  \"slave_id\": 3,\n"
            "  \"registers\": [\n"
            "    {\n"
            "      \"address\": 0,\n"
            "      \"function_code\": 4,\n"
            "      \"data_type\": \"Float32\",\n"
            "      \"label\": \"Voltage L1\"\n"
            "    }\n"
            "  ]\n"
            "}");
  std::string fault;
  const auto back = profile_from_text(text, fault);
  ASSERT_TRUE(back) << fault;
  // The round trip keeps the escaped quotes, the non-ASCII name and rtu_port, even though the link
  // is TCP.
  EXPECT_EQ(*back, profile);
}

TEST(ProfileWriter, DropsUnknownKeysAndWritesArrayRegistersAsObjects) {
  std::string fault;
  const auto profile = profile_from_text(
      R"({"name": "n", "conn_type": "rtu", "slave_id": 1, "extra": {"deep": [1, 2]},
          "registers": [[5, 3, "Int16", "T"]]})",
      fault);
  ASSERT_TRUE(profile) << fault;
  // The unknown key "extra" is gone. The register given as an array is written as an object, and
  // each absent optional field is written as null.
  EXPECT_EQ(json::write_compact(to_json(*profile)),
            R"({"id":null,"name":"n","conn_type":"rtu","tcp_ip":null,"tcp_port":null,)"
            R"("rtu_port":null,"rtu_baud":null,"rtu_parity":null,"rtu_stop_bits":null,)"
            R"("slave_id":1,"registers":[{"address":5,"function_code":3,"data_type":"Int16",)"
            R"("label":"T"}]})");
}

}  // namespace
}  // namespace plovarin::templates
