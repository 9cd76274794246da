/*
 * Converts device templates and their registers between JSON values, JSON text and SQLite rows.
 * Reading is driven by tables: kRegisterFields and kTemplateFields pair each key with a lambda
 * that fills one member, and json::read_record applies them. The template's "registers" key goes
 * through read_template_registers and read_list, so each element is read by the register table.
 * Writing builds Json objects with the same keys, so read_template can read written output back.
 * The two list members are stored as compact JSON text: TemplateColumns binds them with the other
 * columns, and the row readers parse them back by column index.
 */
#include "commands/device_templates/template_json.hpp"

#include "commands/templates/row_columns.hpp"
#include "json/writer.hpp"

namespace plovarin::device_templates {
namespace {

using json::Cursor;
using json::Field;
using R = TemplateRegister;
using T = DeviceTemplate;

// One entry for each TemplateRegister member, with the flag set to true in all nine entries; each
// lambda passes its reader's fault text through f.
const std::array<Field<R>, 9> kRegisterFields = {{
    {"address", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_uint(c, r.address, f); }},
    {"function_code", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_uint(c, r.function_code, f); }},
    {"data_type", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_string(c, r.data_type, f); }},
    {"byte_order", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_string(c, r.byte_order, f); }},
    {"label", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_string(c, r.label, f); }},
    {"unit", true, [](Cursor& c, R& r, std::string& f) { return json::read_string(c, r.unit, f); }},
    {"scale", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_double(c, r.scale, f); }},
    {"description", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_string(c, r.description, f); }},
    {"group", true,
     [](Cursor& c, R& r, std::string& f) { return json::read_string(c, r.group, f); }},
}};

// Thirteen entries in the same order as the table columns; "registers" reuses the register reader,
// so each nested register object must carry all nine of its keys.
const std::array<Field<T>, 13> kTemplateFields = {{
    {"id", true, [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.id, f); }},
    {"manufacturer", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.manufacturer, f); }},
    {"model", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.model, f); }},
    {"description", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.description, f); }},
    {"category", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.category, f); }},
    {"protocol", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.protocol, f); }},
    {"default_baud", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_uint(c, t.default_baud, f); }},
    {"default_parity", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.default_parity, f); }},
    {"default_slave_id", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_uint(c, t.default_slave_id, f); }},
    {"registers", true,
     [](Cursor& c, T& t, std::string& f) { return read_template_registers(c, t.registers, f); }},
    {"tags", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string_list(c, t.tags, f); }},
    {"source", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.source, f); }},
    {"version", true,
     [](Cursor& c, T& t, std::string& f) { return json::read_string(c, t.version, f); }},
}};

}  // namespace

bool read_template_register(Cursor& cursor, TemplateRegister& out, std::string& fault) {
  return json::read_record(cursor, "TemplateRegister", kRegisterFields, out, fault);
}

// read_list applies read_template_register to each array element in turn.
bool read_template_registers(Cursor& cursor, std::vector<TemplateRegister>& out,
                             std::string& fault) {
  return json::read_list<TemplateRegister>(cursor, out, read_template_register, fault);
}

bool read_template(Cursor& cursor, DeviceTemplate& out, std::string& fault) {
  return json::read_record(cursor, "DeviceTemplate", kTemplateFields, out, fault);
}

// Reads from an already parsed Json value, such as a command argument.
std::optional<DeviceTemplate> template_from_value(const Json& value, std::string& fault) {
  return json::read_value<DeviceTemplate>(value, read_template, fault);
}

std::optional<DeviceTemplate> template_from_text(std::string_view text, std::string& fault) {
  return json::read_text<DeviceTemplate>(text, read_template, fault);
}

// These two text readers parse the stored list columns back into lists.
std::optional<std::vector<TemplateRegister>> registers_from_text(std::string_view text,
                                                                 std::string& fault) {
  return json::read_text<std::vector<TemplateRegister>>(text, read_template_registers, fault);
}

std::optional<std::vector<std::string>> tags_from_text(std::string_view text, std::string& fault) {
  return json::read_text<std::vector<std::string>>(text, json::read_string_list, fault);
}

// The keys match kRegisterFields, so the output reads back through read_template_register.
Json to_json(const TemplateRegister& r) {
  Json out = Json::object();
  out["address"] = r.address;
  out["function_code"] = r.function_code;
  out["data_type"] = r.data_type;
  out["byte_order"] = r.byte_order;
  out["label"] = r.label;
  out["unit"] = r.unit;
  out["scale"] = r.scale;
  out["description"] = r.description;
  out["group"] = r.group;
  return out;
}

Json to_json(const std::vector<TemplateRegister>& registers) {
  Json out = Json::array();
  for (const auto& r : registers) out.push_back(to_json(r));
  return out;
}

Json tags_json(const std::vector<std::string>& tags) {
  Json out = Json::array();
  for (const auto& tag : tags) out.push_back(tag);
  return out;
}

// The id and source are written as the template holds them, unlike TemplateColumns::bind, which
// substitutes both.
Json to_json(const DeviceTemplate& t) {
  Json out = Json::object();
  out["id"] = t.id;
  out["manufacturer"] = t.manufacturer;
  out["model"] = t.model;
  out["description"] = t.description;
  out["category"] = t.category;
  out["protocol"] = t.protocol;
  out["default_baud"] = t.default_baud;
  out["default_parity"] = t.default_parity;
  out["default_slave_id"] = t.default_slave_id;
  out["registers"] = to_json(t.registers);
  out["tags"] = tags_json(t.tags);
  out["source"] = t.source;
  out["version"] = t.version;
  return out;
}

// A summary carries register_count in place of the register list.
Json to_json(const TemplateSummary& s) {
  Json out = Json::object();
  out["id"] = s.id;
  out["manufacturer"] = s.manufacturer;
  out["model"] = s.model;
  out["description"] = s.description;
  out["category"] = s.category;
  out["register_count"] = s.register_count;
  out["tags"] = tags_json(s.tags);
  out["source"] = s.source;
  return out;
}

// This compact text is what ends up in the registers column, bound at index 10.
std::string registers_text(const std::vector<TemplateRegister>& registers) {
  return json::write_compact(to_json(registers));
}

std::string tags_text(const std::vector<std::string>& tags) {
  return json::write_compact(tags_json(tags));
}

// The two texts are built once here and then bound unchanged by each call to bind.
TemplateColumns::TemplateColumns(const DeviceTemplate& t)
    : t_(t), registers_(registers_text(t.registers)), tags_(tags_text(t.tags)) {}

bool TemplateColumns::bind(db::Statement& stmt, const std::string& id,
                           const std::string& source) const {
  // The array initialiser runs all thirteen binds in order before any result is checked, so a
  // failed bind does not stop the binds after it; baud and slave id are bound as 64-bit integers.
  const int bound[] = {
      stmt.bind_text(1, id),
      stmt.bind_text(2, t_.manufacturer),
      stmt.bind_text(3, t_.model),
      stmt.bind_text(4, t_.description),
      stmt.bind_text(5, t_.category),
      stmt.bind_text(6, t_.protocol),
      stmt.bind_int64(7, t_.default_baud),
      stmt.bind_text(8, t_.default_parity),
      stmt.bind_int64(9, t_.default_slave_id),
      stmt.bind_text(10, registers_),
      stmt.bind_text(11, tags_),
      stmt.bind_text(12, source),
      stmt.bind_text(13, t_.version),
  };
  // Any code other than SQLITE_OK gives false, without saying which column failed.
  for (int rc : bound)
    if (rc != SQLITE_OK) return false;
  return true;
}

// Column indexes 0 to 12 follow the SELECT list of kLoad.
std::optional<DeviceTemplate> template_from_row(const db::Statement& stmt, std::string& failure) {
  templates::RowColumns row(stmt);
  DeviceTemplate t;
  const std::string registers = row.text(9, "registers");
  const std::string tags = row.text(10, "tags");
  std::string ignored;
  // Each list is taken whole or not at all.
  if (auto list = registers_from_text(registers, ignored)) t.registers = std::move(*list);
  if (auto list = tags_from_text(tags, ignored)) t.tags = std::move(*list);
  t.id = row.text(0, "id");
  t.manufacturer = row.text(1, "manufacturer");
  t.model = row.text(2, "model");
  t.description = row.text(3, "description");
  t.category = row.text(4, "category");
  t.protocol = row.text(5, "protocol");
  // Stored numbers keep their low bits; none is refused for its size.
  t.default_baud = static_cast<uint32_t>(row.integer(6, "default_baud"));
  t.default_parity = row.text(7, "default_parity");
  t.default_slave_id = static_cast<uint8_t>(row.integer(8, "default_slave_id"));
  t.source = row.text(11, "source");
  t.version = row.text(12, "version");
  // A single column read failure fails the whole row, even though every field has already been
  // assigned.
  if (row.failure()) {
    failure = *row.failure();
    return std::nullopt;
  }
  return t;
}

// Column indexes 0 to 7 follow the SELECT list of kListBase.
std::optional<TemplateSummary> summary_from_row(const db::Statement& stmt, std::string& failure) {
  templates::RowColumns row(stmt);
  TemplateSummary s;
  const std::string registers = row.text(5, "registers");
  const std::string tags = row.text(6, "tags");
  // The list counts every element of the stored array, whatever it holds.
  s.register_count = json::array_length(registers).value_or(0);
  std::string ignored;
  if (auto list = tags_from_text(tags, ignored)) s.tags = std::move(*list);
  s.id = row.text(0, "id");
  s.manufacturer = row.text(1, "manufacturer");
  s.model = row.text(2, "model");
  s.description = row.text(3, "description");
  s.category = row.text(4, "category");
  s.source = row.text(7, "source");
  if (row.failure()) {
    failure = *row.failure();
    return std::nullopt;
  }
  return s;
}

}  // namespace plovarin::device_templates
