/*
 * Converts ConnectionProfile to and from JSON, given either as a parsed value or as raw text, and
 * reads it from database rows. Both JSON readers walk one field table through json::read_record.
 * The writer emits every member and gives empty optionals as null. The row reader takes columns by
 * position, in kProfileColumns order, through RowColumns, which keeps the first type mismatch.
 */
#include "commands/templates/connection_profile.hpp"

#include "commands/templates/row_columns.hpp"
#include "json/writer.hpp"

namespace plovarin::templates {
namespace {

using json::Cursor;
using json::Field;
using P = ConnectionProfile;

// Each entry holds a key, a flag that is true exactly for the non-optional members, and the reader
// that fills that member. The optional readers turn a JSON null into an empty optional.
const std::array<Field<P>, 11> kFields = {{
    {"id", false,
     [](Cursor& c, P& p, std::string& f) { return json::read_optional_string(c, p.id, f); }},
    {"name", true, [](Cursor& c, P& p, std::string& f) { return json::read_string(c, p.name, f); }},
    {"conn_type", true,
     [](Cursor& c, P& p, std::string& f) { return json::read_string(c, p.conn_type, f); }},
    {"tcp_ip", false,
     [](Cursor& c, P& p, std::string& f) { return json::read_optional_string(c, p.tcp_ip, f); }},
    {"tcp_port", false,
     [](Cursor& c, P& p, std::string& f) { return json::read_optional_uint(c, p.tcp_port, f); }},
    {"rtu_port", false,
     [](Cursor& c, P& p, std::string& f) { return json::read_optional_string(c, p.rtu_port, f); }},
    {"rtu_baud", false,
     [](Cursor& c, P& p, std::string& f) { return json::read_optional_uint(c, p.rtu_baud, f); }},
    {"rtu_parity", false,
     [](Cursor& c, P& p, std::string& f) {
       return json::read_optional_string(c, p.rtu_parity, f);
     }},
    {"rtu_stop_bits", false,
     [](Cursor& c, P& p, std::string& f) {
       return json::read_optional_uint(c, p.rtu_stop_bits, f);
     }},
    {"slave_id", true,
     [](Cursor& c, P& p, std::string& f) { return json::read_uint(c, p.slave_id, f); }},
    {"registers", true,
     [](Cursor& c, P& p, std::string& f) {
       // The register list has its own reader in the logging code; its failures come back through
       // the same fault text as the other fields.
       return logging::read_register_list(c, p.registers, f);
     }},
}};

}  // namespace

bool read_profile(Cursor& cursor, ConnectionProfile& out, std::string& fault) {
  return json::read_record(cursor, "ConnectionProfile", kFields, out, fault);
}

std::optional<ConnectionProfile> profile_from_value(const Json& value, std::string& fault) {
  return json::read_value<ConnectionProfile>(value, read_profile, fault);
}

std::optional<ConnectionProfile> profile_from_text(std::string_view text, std::string& fault) {
  return json::read_text<ConnectionProfile>(text, read_profile, fault);
}

// The field set matches kFields one for one, so a profile written here reads back through
// profile_from_value with equal optionals, including the ones set to null.
Json to_json(const ConnectionProfile& p) {
  Json out = Json::object();
  out["id"] = json::or_null(p.id);
  out["name"] = p.name;
  out["conn_type"] = p.conn_type;
  out["tcp_ip"] = json::or_null(p.tcp_ip);
  out["tcp_port"] = json::or_null(p.tcp_port);
  out["rtu_port"] = json::or_null(p.rtu_port);
  out["rtu_baud"] = json::or_null(p.rtu_baud);
  out["rtu_parity"] = json::or_null(p.rtu_parity);
  out["rtu_stop_bits"] = json::or_null(p.rtu_stop_bits);
  out["slave_id"] = p.slave_id;
  out["registers"] = logging::to_json(p.registers);
  return out;
}

// Every column is read before the single failure check. A wrong storage class in any of them fails
// the whole row, but a register text that does not parse is swallowed and leaves registers empty.
std::optional<ConnectionProfile> profile_from_row(const db::Statement& stmt, std::string& failure) {
  RowColumns row(stmt);
  ConnectionProfile p;
  // If this column is not TEXT, text() returns "" and records the failure. That empty string then
  // fails to parse as a list, which is harmless because the row is rejected anyway.
  const std::string registers = row.text(10, "registers");
  std::string ignored;
  if (auto list = logging::register_list_from_text(registers, ignored)) p.registers = *list;
  p.id = row.text(0, "id");
  p.name = row.text(1, "name");
  p.conn_type = row.text(2, "conn_type");
  p.tcp_ip = row.optional_text(3, "tcp_ip");
  p.rtu_port = row.optional_text(5, "rtu_port");
  p.rtu_parity = row.optional_text(7, "rtu_parity");
  // Stored numbers are narrowed to the field's width by keeping the low bits.
  if (auto v = row.optional_integer(4, "tcp_port")) p.tcp_port = static_cast<uint16_t>(*v);
  if (auto v = row.optional_integer(6, "rtu_baud")) p.rtu_baud = static_cast<uint32_t>(*v);
  if (auto v = row.optional_integer(8, "rtu_stop_bits")) p.rtu_stop_bits = static_cast<uint8_t>(*v);
  // slave_id is required, so a NULL here records a failure. A stored 300 becomes 44 once it is cut
  // to eight bits.
  p.slave_id = static_cast<uint8_t>(row.integer(9, "slave_id"));
  // The check comes once, after every column, because RowColumns keeps only the first failure and
  // later reads return defaults.
  if (row.failure()) {
    failure = *row.failure();
    return std::nullopt;
  }
  return p;
}

}  // namespace plovarin::templates
