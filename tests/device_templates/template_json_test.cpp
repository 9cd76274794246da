/*
 * Checks the template reader and writer. template_from_text parses JSON text into a DeviceTemplate
 * and reports faults with an " at line " position. template_from_value applies the same field
 * rules to an already parsed Json. to_json with the json writers, registers_text and tags_text
 * produce text that reads back to an equal value. A template may be an object or a thirteen-value
 * array, a register an object or a nine-value array, and the two forms may be mixed.
 */
#include "commands/device_templates/template_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "commands/device_templates/builtin_catalogue.hpp"
#include "json/writer.hpp"

namespace plovarin::device_templates {
namespace {

// Object-form register with an integer scale, used to check that scale reads as a double and is
// written with a decimal point.
const char* const kRegisterObject =
    R"({"address": 0, "function_code": 4, "data_type": "float32", "byte_order": "ABCD",
        "label": "V", "unit": "V", "scale": 10, "description": "d", "group": "g"})";
// The same nine fields by position: address, function code, data type, byte order, label, unit,
// scale, description, group.
const char* const kRegisterArray = R"([2, 3, "uint16", "AB", "F", "Hz", 0.01, "f", "Systeem"])";

// Holds one register in each form, so a single read covers both shapes.
Json base_template() {
  return Json::parse(std::string(R"({"id": "t", "manufacturer": "M", "model": "X",
      "description": "", "category": "other", "protocol": "rtu", "default_baud": 9600,
      "default_parity": "N", "default_slave_id": 1, "registers": [)") +
                     kRegisterObject + "," + kRegisterArray + R"(], "tags": ["a"],
      "source": "builtin", "version": "1.0"})");
}

// The value is parsed as JSON, so "null" sets a null and "\"1\"" sets a string, not the bare text.
std::string with(const std::string& key, const std::string& value) {
  Json t = base_template();
  t[key] = Json::parse(value);
  return t.dump();
}

// Edits registers[0], the object-form register, so a key name selects the field.
std::string with_register(const std::string& key, const std::string& value) {
  Json t = base_template();
  t["registers"][0][key] = Json::parse(value);
  return t.dump();
}

std::string without(const std::string& key) {
  Json t = base_template();
  t.erase(key);
  return t.dump();
}

struct Case {
  const char* name;
  std::string text;
  const char* fault;  // nullptr: reads
};

TEST(TemplateReader, AcceptsAndRefusesFieldsByTheirRules) {
  // One value short of the thirteen that a template array needs.
  const std::string twelve = R"(["t", "M", "X", "", "other", "rtu", 9600, "N", 1, [], [], "user"])";
  // Rules shown here: integers must fit their widths (u16 address, u8 function code and unit id,
  // u32 baud), a float such as 1.0 never stands for an integer, keys are case-sensitive, and
  // surplus array values give "trailing characters".
  const Case cases[] = {
      {"objects and arrays mixed", base_template().dump(), nullptr},
      {"largest address", with_register("address", "65535"), nullptr},
      {"address above 16 bits", with_register("address", "65536"), "integer `65536`, expected u16"},
      {"negative address", with_register("address", "-1"), "integer `-1`, expected u16"},
      {"address with a fraction", with_register("address", "1.0"), "floating point `1.0`"},
      {"address with an exponent", with_register("address", "1e2"), "floating point `1"},
      {"function code 0", with_register("function_code", "0"), nullptr},
      {"function code 6", with_register("function_code", "6"), nullptr},
      {"function code above 8 bits", with_register("function_code", "256"), "expected u8"},
      {"scale as a string", with_register("scale", "\"1\""), "expected f64"},
      {"register lacking keys", R"({"registers": [{"address": 0}]})", "missing field `"},
      {"largest baud rate", with("default_baud", "4294967295"), nullptr},
      {"baud rate above 32 bits", with("default_baud", "4294967296"), "expected u32"},
      {"largest unit id", with("default_slave_id", "255"), nullptr},
      {"unit id above 8 bits", with("default_slave_id", "256"), "expected u8"},
      {"null id", with("id", "null"), "invalid type: null, expected a string"},
      {"null description", with("description", "null"), "invalid type: null, expected a string"},
      {"null tags", with("tags", "null"), "invalid type: null, expected a sequence"},
      {"a number among the tags", with("tags", R"(["a", 1])"), "expected a string"},
      {"empty strings and lists", with("registers", "[]"), nullptr},
      {"no source", without("source"), "missing field `source`"},
      {"no id", without("id"), "missing field `id`"},
      {"id in capitals",
       [] {
         Json t = base_template();
         t.erase("id");
         t["ID"] = "t";
         return t.dump();
       }(),
       "missing field `id`"},
      {"twelve values", twelve,
       "invalid length 12, expected struct DeviceTemplate with 13 elements"},
      {"fourteen values",
       R"(["t", "M", "X", "", "other", "rtu", 9600, "N", 1, [], [], "user", "1.0", 0])",
       "trailing characters"},
      {"empty array", "[]", "invalid length 0, expected struct DeviceTemplate with 13 elements"},
      {"a list of templates", "[" + base_template().dump() + "]",
       "invalid type: map, expected a string"},
      {"a number for the template", "5", "expected struct DeviceTemplate"},
      {"a number for a register", with("registers", "[5]"), "expected struct TemplateRegister"},
      {"register of eight values", with("registers", R"([[1, 3, "", "", "", "", 1, ""]])"),
       "invalid length 8, expected struct TemplateRegister with 9 elements"},
  };
  // Every refused case must also carry a position.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    const auto tmpl = template_from_text(c.text, fault);
    if (!c.fault) {
      EXPECT_TRUE(tmpl) << fault;
      continue;
    }
    EXPECT_FALSE(tmpl);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_NE(fault.find(" at line "), std::string::npos) << fault;
  }
}

TEST(TemplateReader, TextFaultsOutsideTheRecordRules) {
  const std::string text = base_template().dump();
  std::string fault;
  std::string huge = text;
  // Worked: the compact dump writes "scale":10 as exactly ten characters, which are replaced by
  // 1e400, beyond the range of a double.
  huge.replace(huge.find("\"scale\":10"), 10, "\"scale\":1e400");
  EXPECT_FALSE(template_from_text(huge, fault));
  EXPECT_NE(fault.find("number overflow"), std::string::npos) << fault;

  std::string twice = text;
  // Inserting right after the opening brace gives the dump a second model key ahead of the first.
  twice.insert(1, R"("model": "Y", )");
  EXPECT_FALSE(template_from_text(twice, fault));
  EXPECT_NE(fault.find("duplicate field `model`"), std::string::npos) << fault;

  // Surrounding whitespace is allowed, but two templates in a row are not.
  EXPECT_TRUE(template_from_text("\n\n" + text + "\n\n", fault)) << fault;
  EXPECT_FALSE(template_from_text(text + text, fault));
}

TEST(TemplateReader, AnIntegerScaleReadsAsADoubleAndIsWrittenWithADecimal) {
  std::string fault;
  const auto tmpl = template_from_text(base_template().dump(), fault);
  ASSERT_TRUE(tmpl) << fault;
  // The integer 10 reads as the double 10.0, and the array-form register equals the positional
  // TemplateRegister.
  EXPECT_EQ(tmpl->registers[0].scale, 10.0);
  EXPECT_EQ(tmpl->registers[1],
            (TemplateRegister{2, 3, "uint16", "AB", "F", "Hz", 0.01, "f", "Systeem"}));
  // registers_text keeps a decimal point on whole scales and writes 0.01 unchanged.
  const std::string column = registers_text(tmpl->registers);
  EXPECT_NE(column.find(R"("scale":10.0,)"), std::string::npos) << column;
  EXPECT_NE(column.find(R"("scale":0.01,)"), std::string::npos) << column;
}

TEST(TemplateReader, ValueReaderAppliesTheSameRules) {
  std::string fault;
  const auto from_value = template_from_value(base_template(), fault);
  const auto from_text = template_from_text(base_template().dump(), fault);
  ASSERT_TRUE(from_value && from_text) << fault;
  EXPECT_EQ(*from_value, *from_text);

  Json extra = base_template();
  extra["unknown"] = Json::array({1, 2});
  // The value reader skips unknown keys.
  EXPECT_TRUE(template_from_value(extra, fault)) << fault;

  Json fourteen =
      Json::parse(R"(["t", "M", "X", "", "other", "rtu", 9600, "N", 1, [], [], "user", "1.0", 0])");
  EXPECT_FALSE(template_from_value(fourteen, fault));
  // For a parsed value, too many array values give a length fault with no position, where the text
  // reader reports "trailing characters".
  EXPECT_EQ(fault, "invalid length 14, expected fewer elements in array");
}

TEST(TemplateWriter, EmptyListsAreWrittenAsEmptyBracketsInBothForms) {
  // The designated initializers leave every other field empty or zero, yet the compact form still
  // writes all thirteen keys in field order.
  DeviceTemplate t{.id = "e", .source = "user", .version = "1.0"};
  EXPECT_EQ(json::write_compact(to_json(t)),
            R"({"id":"e","manufacturer":"","model":"","description":"","category":"",)"
            R"("protocol":"","default_baud":0,"default_parity":"","default_slave_id":0,)"
            R"("registers":[],"tags":[],"source":"user","version":"1.0"})");
  const std::string pretty = json::write_pretty(to_json(t));
  // Empty lists print as [] on one line, not as an opened bracket.
  EXPECT_NE(pretty.find("\n  \"registers\": [],\n  \"tags\": [],\n"), std::string::npos) << pretty;
  EXPECT_EQ(registers_text({}), "[]");
  EXPECT_EQ(tags_text({}), "[]");
}

TEST(TemplateWriter, PrettyExportOfTheAbbTemplate) {
  const DeviceTemplate abb = builtin_templates()[4];
  const std::string text = json::write_pretty(to_json(abb));
  EXPECT_EQ(text.substr(0, 2), "{\n");
  EXPECT_EQ(text.back(), '}');
  const std::string head =
      "  \"default_slave_id\": 1,\n"
      "  \"registers\": [\n"
      "    {\n"
      "      \"address\": 23296,\n"
      "      \"function_code\": 3,\n"
      "      \"data_type\": \"uint32\",\n"
      "      \"byte_order\": \"ABCD\",\n"
      "      \"label\": \"Total Import kWh\",\n"
      "      \"unit\": \"Wh\",\n"
      "      \"scale\": 10.0,\n"
      "      \"description\": \"Totaal import actieve energie\",\n"
      "      \"group\": \"Energie\"\n"
      "    },\n";
  // One key per line, two spaces of indent per level, and scale 10 written as 10.0.
  EXPECT_NE(text.find(head), std::string::npos) << text;
  const std::string tail =
      "      \"address\": 23344,\n"
      "      \"function_code\": 3,\n"
      "      \"data_type\": \"int16\",\n"
      "      \"byte_order\": \"AB\",\n"
      "      \"label\": \"Total Power Factor\",\n"
      "      \"unit\": \"\",\n"
      "      \"scale\": 1000.0,\n"
      "      \"description\": \"Totaal power factor\",\n"
      "      \"group\": \"Power Factor\"\n"
      "    }\n"
      "  ],\n"
      "  \"tags\": [\n"
      "    \"energiemeter\",\n"
      "    \"3-fase\",\n"
      "    \"DIN-rail\",\n"
      "    \"kWh\",\n"
      "    \"RS485\",\n"
      "    \"MID\",\n"
      "    \"ABB\"\n"
      "  ],\n"
      "  \"source\": \"builtin\",\n"
      "  \"version\": \"1.0\"\n"
      "}";
  // Taking the substring from text.size() minus tail.size() compares the complete ending, up to
  // the final brace.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_NE(text.find("\"scale\": 100.0,"), std::string::npos);
}

// Every built-in must survive a pretty write and a reread with all fields equal.
TEST(TemplateWriter, EveryBuiltinExportReadsBackUnchanged) {
  for (const DeviceTemplate& t : builtin_templates()) {
    std::string fault;
    const auto back = template_from_text(json::write_pretty(to_json(t)), fault);
    ASSERT_TRUE(back) << t.id << ": " << fault;
    EXPECT_EQ(*back, t);
  }
}

}  // namespace
}  // namespace plovarin::device_templates
