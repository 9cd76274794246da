/*
 * Tests Args, which reads one command's JSON arguments by key and type. A getter returns an empty
 * optional and records a refusal text when the value is missing or null where required, of another
 * JSON type, written with a fraction or exponent, or beyond its width; optional getters take
 * missing or null as absent. The refusal names the command and the key, and only the first one is
 * kept. A table of cases drives the type checks, and record<T> is tested with a reader that takes
 * an object or an array.
 */
#include "lib/args.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace plovarin {
namespace {

// One argument getter: its key, and what it made of the arguments as JSON (null when absent).
struct Getter {
  const char* key;
  std::function<Json(Args&, const char*)> get;
};

// An empty optional becomes JSON null, so an absent optional value and a refused call both give
// null here; the test tells them apart through decoder.refusal().
template <class T>
Json as_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

struct DecodeCase {
  const char* name;
  const char* args;  // JSON text of the arguments
  Getter get;
  std::optional<Json> value;  // nullopt: the call is refused
};

const Getter port{"port", [](Args& a, const char* k) { return as_json(a.u16(k)); }};
const Getter slave_id{"slaveId", [](Args& a, const char* k) { return as_json(a.u8(k)); }};
const Getter baud{"baudRate", [](Args& a, const char* k) { return as_json(a.u32(k)); }};
const Getter limit{"limit", [](Args& a, const char* k) { return as_json(a.optional_u32(k)); }};
const Getter start_time{"startTime",
                        [](Args& a, const char* k) { return as_json(a.optional_i64(k)); }};
const Getter value_bool{"value", [](Args& a, const char* k) { return as_json(a.boolean(k)); }};
const Getter ip{"ip", [](Args& a, const char* k) { return as_json(a.text(k)); }};
const Getter connection_id{"connectionId",
                           [](Args& a, const char* k) { return as_json(a.optional_text(k)); }};
// coils and values share the key "values" but read it as a list of bool and of u16 respectively.
const Getter codes{"functionCodes", [](Args& a, const char* k) { return as_json(a.u8_list(k)); }};
const Getter values{"values", [](Args& a, const char* k) { return as_json(a.u16_list(k)); }};
const Getter coils{"values", [](Args& a, const char* k) { return as_json(a.bool_list(k)); }};

// Integers must be written as plain JSON integers: 502.0 and 5e2 are refused although equal to
// 502. Widths are exact, e.g. 65535 is taken and 65536 refused for u16. The last two cases give
// arguments that are no object: a required key is refused, an optional one reads as absent.
const DecodeCase kCases[] = {
    {"u16 plain integer", R"({"port":502})", port, Json(502)},
    {"u16 upper bound", R"({"port":65535})", port, Json(65535)},
    {"u16 written with a fraction", R"({"port":502.0})", port, std::nullopt},
    {"u16 written with an exponent", R"({"port":5e2})", port, std::nullopt},
    {"u16 as a string of digits", R"({"port":"502"})", port, std::nullopt},
    {"u16 one past its width", R"({"port":65536})", port, std::nullopt},
    {"u16 negative", R"({"port":-1})", port, std::nullopt},
    {"u16 null when required", R"({"port":null})", port, std::nullopt},
    {"u16 missing when required", R"({})", port, std::nullopt},
    {"u16 as a boolean", R"({"port":true})", port, std::nullopt},
    {"u8 upper bound", R"({"slaveId":255})", slave_id, Json(255)},
    {"u8 one past its width", R"({"slaveId":256})", slave_id, std::nullopt},
    {"u32 upper bound", R"({"baudRate":4294967295})", baud, Json(4294967295u)},
    {"u32 one past its width", R"({"baudRate":4294967296})", baud, std::nullopt},
    {"optional u32 one past its width", R"({"limit":4294967296})", limit, std::nullopt},
    {"optional u32 missing", R"({})", limit, Json(nullptr)},
    {"optional u32 null", R"({"limit":null})", limit, Json(nullptr)},
    {"optional u32 given", R"({"limit":10})", limit, Json(10)},
    {"optional u32 as a string", R"({"limit":"10"})", limit, std::nullopt},
    {"i64 negative", R"({"startTime":-1})", start_time, Json(-1)},
    {"i64 lower bound", R"({"startTime":-9223372036854775808})", start_time, Json(INT64_MIN)},
    {"i64 upper bound", R"({"startTime":9223372036854775807})", start_time, Json(INT64_MAX)},
    {"i64 one past its width", R"({"startTime":9223372036854775808})", start_time, std::nullopt},
    {"i64 with a fraction", R"({"startTime":1.5})", start_time, std::nullopt},
    {"bool true", R"({"value":true})", value_bool, Json(true)},
    {"bool as the number 1", R"({"value":1})", value_bool, std::nullopt},
    {"bool as a string", R"({"value":"true"})", value_bool, std::nullopt},
    {"text", R"({"ip":"127.0.0.1"})", ip, Json("127.0.0.1")},
    {"text as a number", R"({"ip":5})", ip, std::nullopt},
    {"text null when required", R"({"ip":null})", ip, std::nullopt},
    {"optional text missing", R"({})", connection_id, Json(nullptr)},
    {"optional text null", R"({"connectionId":null})", connection_id, Json(nullptr)},
    {"optional text as a number", R"({"connectionId":7})", connection_id, std::nullopt},
    {"list of u8 empty", R"({"functionCodes":[]})", codes, Json::array()},
    {"list of u8", R"({"functionCodes":[1,3]})", codes, Json::array({1, 3})},
    {"list of u8 with an element out of range", R"({"functionCodes":[1,256]})", codes,
     std::nullopt},
    {"list of u8 with a fraction", R"({"functionCodes":[1.0]})", codes, std::nullopt},
    {"list of u8 as a string", R"({"functionCodes":"1,3"})", codes, std::nullopt},
    {"list of u16", R"({"values":[0,65535]})", values, Json::array({0, 65535})},
    {"list of bool", R"({"values":[true,false]})", coils, Json::array({true, false})},
    {"list of bool with a number", R"({"values":[true,1]})", coils, std::nullopt},
    {"unknown extra keys are ignored", R"({"port":502,"state":1,"x":[]})", port, Json(502)},
    {"arguments that are no object: required", R"([502])", port, std::nullopt},
    {"arguments that are no object: optional", R"([502])", connection_id, Json(nullptr)},
};

TEST(ArgumentDecoding, EachValueIsAcceptedOrRefusedByItsType) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Json args = Json::parse(c.args);
    // Every decoder is built for connect_tcp, so each refusal can be checked for that command
    // name.
    Args decoder("connect_tcp", &args);
    const Json got = c.get.get(decoder, c.get.key);
    if (c.value) {
      EXPECT_FALSE(decoder.refusal()) << *decoder.refusal();
      EXPECT_EQ(got, *c.value);
    } else {
      ASSERT_TRUE(decoder.refusal());
      // The refusal names the command and the argument.
      const std::string& text = *decoder.refusal();
      // Both the command and the key appear wrapped in backquotes.
      EXPECT_NE(text.find("`connect_tcp`"), std::string::npos) << text;
      EXPECT_NE(text.find("`" + std::string(c.get.key) + "`"), std::string::npos) << text;
    }
  }
}

// text("ip") is refused first because ip is missing; a later refusal of port would name `port`, so
// its absence shows that only the first refusal text is kept.
TEST(ArgumentDecoding, TheRefusalNamesTheFirstBadKeyAndLaterGettersGiveNothing) {
  const Json args = Json::parse(R"({"port":"502","slaveId":300})");
  Args decoder("connect_tcp", &args);
  EXPECT_FALSE(decoder.text("ip"));
  EXPECT_FALSE(decoder.u16("port"));
  EXPECT_FALSE(decoder.u8("slaveId"));
  ASSERT_TRUE(decoder.refusal());
  EXPECT_NE(decoder.refusal()->find("`ip`"), std::string::npos) << *decoder.refusal();
  EXPECT_EQ(decoder.refusal()->find("`port`"), std::string::npos);
}

TEST(ArgumentDecoding, ARawPayloadRefusesRequiredAndOptionalArgumentsAlike) {
  {
    // A null argument pointer stands for a raw payload. Even optional_text is refused then, unlike
    // a JSON value that is no object, which an optional getter reads as absent.
    Args decoder("read_registers", nullptr);
    EXPECT_FALSE(decoder.u8("functionCode"));
    ASSERT_TRUE(decoder.refusal());
    EXPECT_NE(decoder.refusal()->find("`functionCode`"), std::string::npos);
  }
  {
    Args decoder("disconnect", nullptr);
    EXPECT_FALSE(decoder.optional_text("connectionId"));
    EXPECT_TRUE(decoder.refusal());
  }
}

// A two-field record read from an object with its keys or an array in field order.
struct Point {
  uint16_t address;
  std::string label;
};

// Finds each field by key in an object or by position in an array; any other JSON value has no
// fields. A missing address is reported before a missing label, so when both are missing address
// is named. The address goes through decode_unsigned with the limit 0xFFFF, which fills fault when
// it refuses, e.g. 70000.
std::optional<Point> read_point(const Json& value, std::string& fault) {
  const auto field = [&](const char* key, size_t index) -> const Json* {
    if (value.is_object()) {
      const auto it = value.find(key);
      return it == value.end() ? nullptr : &*it;
    }
    if (value.is_array()) return index < value.size() ? &value[index] : nullptr;
    return nullptr;
  };
  const Json* address = field("address", 0);
  const Json* label = field("label", 1);
  if (!address || !label) {
    fault = std::string("missing field `") + (address ? "label" : "address") + "`";
    return std::nullopt;
  }
  const auto a = decode_unsigned(*address, 0xFFFF, fault);
  if (!a) return std::nullopt;
  if (!label->is_string()) {
    fault = "`label`: expected a string";
    return std::nullopt;
  }
  // The cast keeps the whole value because decode_unsigned accepted it only up to 0xFFFF.
  return Point{static_cast<uint16_t>(*a), label->get<std::string>()};
}

TEST(ArgumentDecoding, ARecordIsReadFromAnObjectOrAnArrayAndAMissingFieldIsRefused) {
  struct RecordCase {
    const char* args;
    bool accepted;
  };
  const RecordCase cases[] = {
      {R"({"point":{"address":7,"label":"L1","extra":true}})", true},
      {R"({"point":[7,"L1"]})", true},
      {R"({"point":{"address":7}})", false},
      {R"({"point":[7]})", false},
      {R"({"point":{"address":70000,"label":"L1"}})", false},
      {R"({"point":"7,L1"})", false},
      {R"({})", false},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.args);
    const Json args = Json::parse(c.args);
    Args decoder("save_point", &args);
    // Any failure, whether the key is missing, the value has the wrong shape or a field is
    // refused, leaves no point and a refusal that names `point`.
    const auto point = decoder.record<Point>("point", read_point);
    if (c.accepted) {
      ASSERT_TRUE(point);
      EXPECT_EQ(point->address, 7);
      EXPECT_EQ(point->label, "L1");
      EXPECT_FALSE(decoder.refusal());
    } else {
      EXPECT_FALSE(point);
      ASSERT_TRUE(decoder.refusal());
      EXPECT_NE(decoder.refusal()->find("`point`"), std::string::npos) << *decoder.refusal();
    }
  }
}

}  // namespace
}  // namespace plovarin
