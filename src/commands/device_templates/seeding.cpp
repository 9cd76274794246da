#include "commands/device_templates/seeding.hpp"

#include "commands/device_templates/builtin_catalogue.hpp"
#include "commands/device_templates/template_json.hpp"

namespace plovarin::device_templates {
namespace {

constexpr const char* kCountBuiltin =
    "SELECT COUNT(*) FROM device_templates WHERE source = 'builtin'";
// Seeding runs only when no built-in row is left, so a row under a built-in id is the user's
// own template: it is kept, never replaced.
constexpr const char* kInsert =
    "INSERT INTO device_templates (id, manufacturer, model, description, category, protocol, "
    "default_baud, default_parity, default_slave_id, registers, tags, source, version) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13) ON CONFLICT(id) DO NOTHING";

// Any failure of the count reads as no built-in rows.
int64_t count_builtin(db::Database& conn) {
  std::string error;
  db::Statement stmt = conn.prepare(kCountBuiltin, error);
  if (!stmt || stmt.step() != SQLITE_ROW || stmt.column_type(0) != SQLITE_INTEGER) return 0;
  return stmt.column_int64(0);
}

std::optional<std::string> insert(db::Database& conn, const DeviceTemplate& t) {
  std::string error;
  db::Statement stmt = conn.prepare(kInsert, error);
  if (!stmt) return error;
  if (!TemplateColumns(t).bind(stmt, t.id, t.source)) return conn.error();
  if (stmt.step() != SQLITE_DONE) return conn.error();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> seed_builtin_templates(db::Database& conn) {
  if (count_builtin(conn) > 0) return std::nullopt;
  // All five or none: a failed start leaves no built-in row, so the next start seeds again.
  if (auto failed = conn.exec_batch("BEGIN IMMEDIATE")) return failed;
  for (const DeviceTemplate& t : builtin_templates()) {
    if (auto failed = insert(conn, t)) {
      conn.exec_batch("ROLLBACK");
      return failed;
    }
  }
  if (auto failed = conn.exec_batch("COMMIT")) {
    conn.exec_batch("ROLLBACK");
    return failed;
  }
  return std::nullopt;
}

}  // namespace plovarin::device_templates
