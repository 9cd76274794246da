/*
 * Implements the Database operations that need more than one SQLite call: opening, preparing,
 * stepping through rows and running a multi-statement script. Each one turns a failure into
 * SQLite's error text, and finalizes or closes any half-made handle first.
 */
#include "db/database.hpp"

namespace plovarin::db {

std::optional<Database> Database::open(const std::string& path, int flags, std::string& error) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails. That handle's message is more
    // specific than the generic text for the code, and the handle must still be closed.
    error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return std::nullopt;
  }
  return Database(handle);
}

Statement Database::prepare(std::string_view sql, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  const int rc =
      sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    error = this->error();
    sqlite3_finalize(stmt);
    return Statement();
  }
  return Statement(stmt);
}

std::optional<std::string> Database::each_row(Statement& stmt,
                                              const std::function<void(const Statement&)>& row) {
  for (;;) {
    const int rc = stmt.step();
    if (rc == SQLITE_DONE) return std::nullopt;
    // Any code other than ROW or DONE stops the loop. Rows already passed to row are then only
    // part of the list.
    if (rc != SQLITE_ROW) return error();
    row(stmt);
  }
}

std::optional<std::string> Database::exec_batch(std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle_, rest, static_cast<int>(end - rest), &stmt, &tail) !=
        SQLITE_OK) {
      std::string text = error();
      sqlite3_finalize(stmt);
      return text;
    }
    // tail points just past the statement that was prepared, so the loop moves through the script
    // one statement at a time.
    rest = tail;
    if (!stmt) continue;  // whitespace or a comment
    int rc;
    // Any rows a statement returns are stepped through and discarded; only its final code matters.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      std::string text = error();
      sqlite3_finalize(stmt);
      return text;
    }
    sqlite3_finalize(stmt);
  }
  return std::nullopt;
}

}  // namespace plovarin::db
