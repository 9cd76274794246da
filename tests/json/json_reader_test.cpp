/*
 * Exercises the generic JSON reader through RegisterConfig, a record of address, function code,
 * data type and label, given as a four-value array or as an object. read_text with
 * read_register_config parses text and ends each fault with " at line L column C".
 * register_config_from_value applies the same record rules to a parsed Json and reports its faults
 * without a position. Further tests cover faults in the text itself, list reading, key order on
 * writing, and array_length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/logging/register_config.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace plovarin::json {
namespace {

using logging::RegisterConfig;

// Pairs read_text with the RegisterConfig record reader, so each case needs only one call.
std::optional<RegisterConfig> from_text(const std::string& text, std::string& fault) {
  return read_text<RegisterConfig>(text, logging::read_register_config, fault);
}

struct RecordCase {
  const char* name;
  const char* text;
  const char* fault;                  // nullptr: reads; else a part of the fault of both readers
  const char* value_fault = nullptr;  // the value reader's fault where it differs
};

TEST(RecordReader, TextAndValueReadersApplyTheSameRecordRules) {
  // Rules shown here: the function code is bounded only by its 8 bits, -0 reads as 0, keys are
  // case-sensitive, and each type fault names both the found kind and the expected kind.
  const RecordCase cases[] = {
      {"array form", R"([0, 4, "Float32", "Voltage L1"])", nullptr},
      {"object with an extra key", R"({"active": true, "label": "Voltage L1", "address": 0,
        "function_code": 4, "data_type": "Float32"})",
       nullptr},
      {"function code outside 1 to 4", R"([0, 7, "Int16", "x"])", nullptr},
      {"largest address", R"([65535, 255, "", ""])", nullptr},
      {"minus zero is zero", R"([-0, 4, "", ""])", nullptr},
      {"missing label", R"({"address": 0, "function_code": 4, "data_type": "Float32"})",
       "missing field `label`"},
      {"key in other case is skipped", R"({"Label": "x", "address": 0, "function_code": 4,
        "data_type": "Float32"})",
       "missing field `label`"},
      {"three values", R"([0, 4, "Float32"])",
       "invalid length 3, expected struct RegisterConfig with 4 elements"},
      {"empty array", "[]", "invalid length 0, expected struct RegisterConfig with 4 elements"},
      {"five values", R"([0, 4, "Float32", "V", 1])", "trailing characters",
       "invalid length 5, expected fewer elements in array"},
      {"address above 16 bits", R"([65536, 4, "Float32", "V"])",
       "invalid value: integer `65536`, expected u16"},
      {"negative address", R"([-1, 4, "Float32", "V"])",
       "invalid value: integer `-1`, expected u16"},
      {"function code above 8 bits", R"([0, 256, "Float32", "V"])",
       "invalid value: integer `256`, expected u8"},
      {"whole number written as float", R"([1.0, 4, "Float32", "V"])",
       "invalid type: floating point `1.0`, expected u16"},
      {"integer written with exponent", R"([1e2, 4, "Float32", "V"])",
       "invalid type: floating point `1", nullptr},
      {"digits as a string", R"(["502", 4, "Float32", "V"])",
       "invalid type: string \"502\", expected u16"},
      {"label not a string", R"([0, 4, "Float32", 5])",
       "invalid type: integer `5`, expected a string"},
      {"null label", R"([0, 4, "Float32", null])", "invalid type: null, expected a string"},
      {"a string for the record", R"("x")",
       "invalid type: string \"x\", expected struct RegisterConfig"},
      {"a boolean for the record", "true",
       "invalid type: boolean `true`, expected struct RegisterConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    const auto text_result = from_text(c.text, fault);
    // Every case text is valid JSON, so this parse does not throw, and both readers see the same
    // input.
    const auto parsed = Json::parse(c.text);
    std::string value_fault;
    const auto value_result = logging::register_config_from_value(parsed, value_fault);
    if (!c.fault) {
      ASSERT_TRUE(text_result) << fault;
      ASSERT_TRUE(value_result) << value_fault;
      EXPECT_EQ(*text_result, *value_result);
      continue;
    }
    EXPECT_FALSE(text_result);
    EXPECT_FALSE(value_result);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_NE(fault.find(" at line "), std::string::npos) << fault;
    // value_fault is set only where the two readers word a fault differently, as with the
    // five-value array.
    const char* want = c.value_fault ? c.value_fault : c.fault;
    EXPECT_NE(value_fault.find(want), std::string::npos) << value_fault;
    // Faults read from a parsed value never carry a position.
    EXPECT_EQ(value_fault.find(" at line "), std::string::npos) << value_fault;
  }
}

TEST(RecordReader, ArrayAndObjectFormsGiveTheSameRecord) {
  std::string fault;
  const auto a = from_text(R"([0, 4, "Float32", "Voltage L1"])", fault);
  const auto b = from_text(
      R"({"address": 0, "function_code": 4, "data_type": "Float32", "label": "Voltage L1"})",
      fault);
  ASSERT_TRUE(a && b);
  // The array's positions map to address, function code, data type and label, giving the same
  // record as the object form.
  EXPECT_EQ(*a, (RegisterConfig{0, 4, "Float32", "Voltage L1"}));
  EXPECT_EQ(*a, *b);
}

struct TextCase {
  const char* name;
  std::string text;
  const char* fault;  // nullptr: reads
};

TEST(TextReader, FaultsOfTheTextItselfAreReportedWithTheirPosition) {
  // 100000 nested brackets are accepted when skipped under an unknown key. Where a string belongs,
  // the fault falls at column 19, the first bracket, because the text before it fills columns 1 to
  // 18.
  const std::string deep_open(100000, '[');
  const std::string deep_close(100000, ']');
  // A skipped value is still checked, so 1e400 fails as an overflow there; lone surrogates in
  // escapes and raw invalid UTF-8 are also refused.
  const TextCase cases[] = {
      {"blank lines around the value", "\n\n  [0, 4, \"Float32\", \"V\"]\n\n", nullptr},
      {"a second value after the first", R"([0, 4, "Float32", "V"] [1])", "expected end of input"},
      {"trailing text", R"([0, 4, "Float32", "V"] x)", "at line 1 column"},
      {"missing comma", R"([0 4, "Float32", "V"])", "syntax error"},
      {"trailing comma", R"([0, 4, "Float32", "V",])", "syntax error"},
      {"unterminated string", R"([0, 4, "Float32)", "syntax error"},
      {"empty text", "", "syntax error"},
      {"number too large for a double, even in a skipped key",
       R"({"x": 1e400, "address": 0, "function_code": 4, "data_type": "", "label": ""})",
       "number overflow"},
      {"escaped lone high surrogate", R"([0, 4, "Float32", "\ud800"])", "surrogate"},
      {"escaped lone low surrogate", R"([0, 4, "Float32", "\udc00x"])", "surrogate"},
      {"raw invalid UTF-8", "[0, 4, \"Float32\", \"\xff\"]", "UTF-8"},
      {"deep nesting in a skipped key",
       R"({"x": )" + deep_open + deep_close +
           R"(, "address": 0, "function_code": 4, "data_type": "", "label": ""})",
       nullptr},
      {"deep nesting where a string belongs",
       R"([0, 4, "Float32", )" + deep_open + deep_close + "]",
       "invalid type: sequence, expected a string at line 1 column 19"},
      {"deep nesting never closed", R"({"x": )" + deep_open, "syntax error"},
      {"integer beyond 64 bits", R"([99999999999999999999999, 4, "", ""])",
       "invalid value: integer `99999999999999999999999`, expected u16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    const auto result = from_text(c.text, fault);
    if (!c.fault) {
      EXPECT_TRUE(result) << fault;
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_NE(fault.find(" at line "), std::string::npos) << fault;
  }
}

TEST(TextReader, PositionsCountLinesAndColumnsOfTheText) {
  const struct {
    std::string text;
    std::string ending;
  } cases[] = {
      {R"({"address": 70000})", "at line 1 column 17"},
      {"{\n  \"address\": 1,\n  \"address\": 2\n}",
       "duplicate field `address` at line 3 column 11"},
      {"\n\n{\"address\": 0, \"function_code\": 4, \"data_type\": \"\"\n}",
       "missing field `label` at line 4 column 1"},
      {R"([0, 4, "", "", 9])", "trailing characters at line 1 column 16"},
  };
  for (const auto& c : cases) {
    std::string fault;
    EXPECT_FALSE(from_text(c.text, fault));
    // Guards the substr below against a fault shorter than the expected ending.
    ASSERT_GE(fault.size(), c.ending.size()) << fault;
    EXPECT_EQ(fault.substr(fault.size() - c.ending.size()), c.ending) << fault;
  }
}

TEST(TextReader, KeepsEscapedNulAndNonAsciiText) {
  std::string fault;
  const auto reg = from_text(R"([0, 4, "Float32", "a\u0000b \u00b0 \ud83d\ude00 °"])", fault);
  ASSERT_TRUE(reg) << fault;
  // Worked: a, NUL, b and a space take 4 bytes, each C2 B0 pair takes 2, the surrogate pair
  // becomes 4 bytes, and two more spaces add 2, for 14 in all; the escape and the raw character
  // give the same C2 B0.
  EXPECT_EQ(reg->label, std::string("a\0b \xC2\xB0 \xF0\x9F\x98\x80 \xC2\xB0", 14));
}

TEST(ValueReader, SkipsDeeplyNestedUnknownValuesOfAParsedValue) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The deep key comes last: a deep member moved by a growing ordered object is copied
  // recursively by the JSON library itself.
  const Json value = Json::parse(
      R"({"address": 1, "function_code": 3, "data_type": "", "label": "", "x": )" + deep + "}");
  std::string fault;
  const auto reg = logging::register_config_from_value(value, fault);
  ASSERT_TRUE(reg) << fault;
  EXPECT_EQ(reg->address, 1);
}

TEST(RegisterList, ReadsMixedShapesAndRefusesOtherKinds) {
  std::string fault;
  // A list may mix array records and object records.
  const auto list = logging::register_list_from_text(
      R"([[0, 4, "Float32", "A"], {"address": 2, "function_code": 3, "data_type": "Int16",
        "label": "B"}])",
      fault);
  ASSERT_TRUE(list) << fault;
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1], (RegisterConfig{2, 3, "Int16", "B"}));

  // A list that is not an array is refused, and so is an element that is not a record.
  EXPECT_FALSE(logging::register_list_from_text("null", fault));
  EXPECT_NE(fault.find("expected a sequence"), std::string::npos) << fault;
  EXPECT_FALSE(logging::register_list_from_text(R"([1])", fault));
  EXPECT_NE(fault.find("expected struct RegisterConfig"), std::string::npos) << fault;
}

TEST(RegisterList, WritesKeysInFieldOrder) {
  const RegisterConfig reg{7, 4, "Float32", "Voltage L1"};
  // Keys are written in field order, not in alphabetical order.
  EXPECT_EQ(write_compact(logging::to_json(std::vector<RegisterConfig>{reg})),
            R"([{"address":7,"function_code":4,"data_type":"Float32","label":"Voltage L1"}])");
}

TEST(ArrayLength, CountsTheElementsOfAnArrayTextOnly) {
  // Only top-level elements count: the nested array and the object each count once, giving 4.
  EXPECT_EQ(array_length(R"([1, [2, 3], {"a": null}, "x"])"), 4u);
  EXPECT_EQ(array_length(" [] "), 0u);
  // An object, two arrays in sequence and invalid text all give no length.
  EXPECT_EQ(array_length("{}"), std::nullopt);
  EXPECT_EQ(array_length("[1] [2]"), std::nullopt);
  EXPECT_EQ(array_length("not json"), std::nullopt);
}

}  // namespace
}  // namespace plovarin::json
