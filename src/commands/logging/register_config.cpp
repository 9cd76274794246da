/*
 * Reads and writes RegisterConfig through the json reader's record helpers. kFields lists the four
 * fields in order, each with a reader into its member; that order is also the order of an
 * array-form register, and to_json writes the keys in it. The value and text readers all end in
 * read_register_list or read_register_config, so a change to kFields changes every form at once.
 */
#include "commands/logging/register_config.hpp"

namespace plovarin::logging {
namespace {

using json::Cursor;
using json::Field;

// Keep this order: the array form reads its four values by position.
const std::array<Field<RegisterConfig>, 4> kFields = {{
    {"address", true,
     [](Cursor& c, RegisterConfig& r, std::string& f) { return json::read_uint(c, r.address, f); }},
    {"function_code", true,
     [](Cursor& c, RegisterConfig& r, std::string& f) {
       return json::read_uint(c, r.function_code, f);
     }},
    {"data_type", true,
     [](Cursor& c, RegisterConfig& r, std::string& f) {
       return json::read_string(c, r.data_type, f);
     }},
    {"label", true,
     [](Cursor& c, RegisterConfig& r, std::string& f) { return json::read_string(c, r.label, f); }},
}};

}  // namespace

bool read_register_config(Cursor& cursor, RegisterConfig& out, std::string& fault) {
  return json::read_record(cursor, "RegisterConfig", kFields, out, fault);
}

bool read_register_list(Cursor& cursor, std::vector<RegisterConfig>& out, std::string& fault) {
  return json::read_list<RegisterConfig>(cursor, out, read_register_config, fault);
}

std::optional<RegisterConfig> register_config_from_value(const Json& value, std::string& fault) {
  return json::read_value<RegisterConfig>(value, read_register_config, fault);
}

std::optional<std::vector<RegisterConfig>> register_list_from_value(const Json& value,
                                                                    std::string& fault) {
  return json::read_value<std::vector<RegisterConfig>>(value, read_register_list, fault);
}

std::optional<std::vector<RegisterConfig>> register_list_from_text(std::string_view text,
                                                                   std::string& fault) {
  return json::read_text<std::vector<RegisterConfig>>(text, read_register_list, fault);
}

// The keys match the names kFields reads, so this output can be read back by read_register_config.
Json to_json(const RegisterConfig& reg) {
  Json out = Json::object();
  out["address"] = reg.address;
  out["function_code"] = reg.function_code;
  out["data_type"] = reg.data_type;
  out["label"] = reg.label;
  return out;
}

Json to_json(const std::vector<RegisterConfig>& registers) {
  Json out = Json::array();
  for (const auto& reg : registers) out.push_back(to_json(reg));
  return out;
}

}  // namespace plovarin::logging
