#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/device_templates/device_template.hpp"
#include "db/database.hpp"
#include "json/reader.hpp"
#include "lib/json.hpp"

namespace plovarin::device_templates {

// Every key of both records is required; objects and arrays may be mixed.
bool read_template(json::Cursor& cursor, DeviceTemplate& out, std::string& fault);
bool read_template_register(json::Cursor& cursor, TemplateRegister& out, std::string& fault);
bool read_template_registers(json::Cursor& cursor, std::vector<TemplateRegister>& out,
                             std::string& fault);

std::optional<DeviceTemplate> template_from_value(const Json& value, std::string& fault);
std::optional<DeviceTemplate> template_from_text(std::string_view text, std::string& fault);
std::optional<std::vector<TemplateRegister>> registers_from_text(std::string_view text,
                                                                 std::string& fault);
std::optional<std::vector<std::string>> tags_from_text(std::string_view text, std::string& fault);

Json to_json(const TemplateRegister& reg);
Json to_json(const std::vector<TemplateRegister>& registers);
Json to_json(const DeviceTemplate& tmpl);
Json to_json(const TemplateSummary& summary);
Json tags_json(const std::vector<std::string>& tags);

// The two list columns as stored: compact JSON text.
std::string registers_text(const std::vector<TemplateRegister>& registers);
std::string tags_text(const std::vector<std::string>& tags);

// The thirteen columns in table order, bound to ?1..?13. The list texts are made on
// construction, so a caller can make them before it takes a lock; `t` is held by reference.
class TemplateColumns {
 public:
  explicit TemplateColumns(const DeviceTemplate& t);
  // Binds every column, `id` and `source` in place of the template's own; false when any
  // bind failed.
  bool bind(db::Statement& stmt, const std::string& id, const std::string& source) const;

 private:
  const DeviceTemplate& t_;
  std::string registers_;
  std::string tags_;
};

// Converts a row of the thirteen columns in table order; a list column that does not read
// gives an empty list, a column of the wrong storage class fails the row.
std::optional<DeviceTemplate> template_from_row(const db::Statement& stmt, std::string& failure);
// Converts a row of id, manufacturer, model, description, category, registers, tags, source.
std::optional<TemplateSummary> summary_from_row(const db::Statement& stmt, std::string& failure);

}  // namespace plovarin::device_templates
