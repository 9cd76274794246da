/*
 * Provides statement steps shared by tables keyed by a text id: binding and stepping a lookup,
 * writing one row under the database lock, and deleting by id. Failures become text that starts
 * with either the caller's not-found prefix or "DB error: ".
 */
#include "commands/templates/keyed_rows.hpp"

#include "commands/templates/row_columns.hpp"

namespace plovarin::templates {

bool step_to_row(db::Database& conn, db::Statement& stmt, const std::string& id,
                 const char* not_found, std::string& failure) {
  if (stmt.bind_text(1, id) != SQLITE_OK) {
    failure = not_found + conn.error();
    return false;
  }
  const int rc = stmt.step();
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE on the first step means the lookup matched nothing. No SQLite error exists in that
  // case, so kNoRows supplies the text.
  failure = not_found + (rc == SQLITE_DONE ? std::string(kNoRows) : conn.error());
  return false;
}

CommandResult store_row(Guarded<db::DbState>& db, std::string_view sql, const std::string& id,
                        const std::function<bool(db::Statement&)>& bind) {
  std::lock_guard lock(db.mutex);
  db::Database& conn = db.value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(sql, error);
  if (!stmt) return fail("DB error: " + error);
  if (!bind(stmt)) return fail("DB error: " + conn.error());
  // Only SQLITE_DONE counts as written. A statement that yielded a row would also fail here.
  if (stmt.step() != SQLITE_DONE) return fail("DB error: " + conn.error());
  return ok(id);
}

CommandResult delete_by_id(db::Database& conn, std::string_view sql, const std::string& id) {
  std::string error;
  db::Statement stmt = conn.prepare(sql, error);
  if (!stmt) return fail("DB error: " + error);
  // A row that does not exist is not an error: stepping the DELETE still gives SQLITE_DONE, so the
  // call succeeds.
  if (stmt.bind_text(1, id) != SQLITE_OK || stmt.step() != SQLITE_DONE)
    return fail("DB error: " + conn.error());
  return ok();
}

}  // namespace plovarin::templates
