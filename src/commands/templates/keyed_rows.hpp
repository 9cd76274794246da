#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "db/db_state.hpp"
#include "lib/command.hpp"

namespace plovarin::templates {

// The steps the profile and template commands take on a table keyed by `id`.

// Binds `id` to ?1 of a prepared lookup and steps to its row. On false, `failure` is
// `not_found` followed by SQLite's text, or by kNoRows when there is no such row.
bool step_to_row(db::Database& conn, db::Statement& stmt, const std::string& id,
                 const char* not_found, std::string& failure);

// The record `sql` finds under `id` (bound as ?1), read by `from_row`. A statement that does
// not prepare fails as "DB error: ...", a missing or unreadable row as `not_found` and why.
template <class T>
std::optional<T> load_by_id(Guarded<db::DbState>& db, std::string_view sql, const std::string& id,
                            const char* not_found,
                            std::optional<T> (*from_row)(const db::Statement&, std::string&),
                            std::string& failure) {
  std::lock_guard lock(db.mutex);
  db::Database& conn = db.value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(sql, error);
  if (!stmt) {
    failure = "DB error: " + error;
    return std::nullopt;
  }
  if (!step_to_row(conn, stmt, id, not_found, failure)) return std::nullopt;
  std::string column_failure;
  auto record = from_row(stmt, column_failure);
  if (!record) failure = not_found + column_failure;
  return record;
}

// Writes one row with `sql`, its columns bound by `bind` (false when a bind failed), under the
// lock; answers `id`.
CommandResult store_row(Guarded<db::DbState>& db, std::string_view sql, const std::string& id,
                        const std::function<bool(db::Statement&)>& bind);

// Deletes with `sql` the row under `id` (bound as ?1); the caller holds the lock.
CommandResult delete_by_id(db::Database& conn, std::string_view sql, const std::string& id);

}  // namespace plovarin::templates
