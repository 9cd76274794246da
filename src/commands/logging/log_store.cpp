/*
 * Keeps log sessions in the log_sessions table and their samples in log_data, in SQLite. Each
 * public function holds the DbHandle mutex for all of its work, so callers use the shared
 * connection one at a time. Writes go through run. Reads step through rows with each_row, convert
 * them with RowColumns and drop any row that fails to convert. Entry queries are built from
 * optional filters, and their numbered parameters are bound in the same order.
 */
#include "commands/logging/log_store.hpp"

#include <mutex>
#include <utility>

#include "commands/templates/row_columns.hpp"

namespace plovarin::logging {
namespace {

using templates::RowColumns;

constexpr const char* kInsertSession =
    "INSERT INTO log_sessions (id, name, start_time, connection_info) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kInsertSample =
    "INSERT INTO log_data (session_id, timestamp, address, fc, raw_value, interpreted_value, "
    "label) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kFinishSession = "UPDATE log_sessions SET end_time = ?1 WHERE id = ?2";
// record_count is counted live from log_data for each session rather than stored; sessions are
// listed newest start first.
constexpr const char* kListSessions =
    "SELECT s.id, s.name, s.start_time, s.end_time, s.connection_info, "
    "(SELECT COUNT(*) FROM log_data d WHERE d.session_id = s.id) AS cnt "
    "FROM log_sessions s ORDER BY s.start_time DESC";
constexpr const char* kDeleteSamples = "DELETE FROM log_data WHERE session_id = ?1";
constexpr const char* kDeleteSession = "DELETE FROM log_sessions WHERE id = ?1";

std::string db_error(const std::string& text) {
  return "DB error: " + text;
}

// Prepares `sql`, lets `bind` bind its parameters (false when one failed) and steps it to
// the end. Nothing on success, else the failure text.
template <class Bind>
std::optional<std::string> run(db::Database& conn, const char* sql, Bind&& bind) {
  std::string error;
  db::Statement stmt = conn.prepare(sql, error);
  // A failed prepare reports the text from prepare's out parameter; a failed bind or step reports
  // the connection's last error.
  if (!stmt) return db_error(error);
  // Binding is short-circuited, and the step must return SQLITE_DONE, so a statement that yields a
  // row counts as a failure.
  if (!bind(stmt) || stmt.step() != SQLITE_DONE) return db_error(conn.error());
  return std::nullopt;
}

bool all_ok(std::initializer_list<int> codes) {
  // Every code in the list has already been produced by the time this runs, so every bind is
  // attempted even after one fails.
  for (const int rc : codes)
    if (rc != SQLITE_OK) return false;
  return true;
}

// Steps through every row of a bound statement, handing each to `on_row`. Nothing on
// success, else the failure text: no partial list passes for a whole one.
template <class OnRow>
std::optional<std::string> each_row(db::Database& conn, db::Statement& stmt, OnRow&& on_row) {
  // Any failure while stepping discards everything collected so far.
  if (auto failure = conn.each_row(stmt, std::forward<OnRow>(on_row))) return db_error(*failure);
  return std::nullopt;
}

std::optional<LogSession> session_from_row(const db::Statement& stmt) {
  RowColumns row(stmt);
  LogSession session;
  session.id = row.text(0, "id");
  session.name = row.text(1, "name");
  session.start_time = row.integer(2, "start_time");
  session.end_time = row.optional_integer(3, "end_time");
  session.connection_info = row.text(4, "connection_info");
  session.record_count = row.integer(5, "cnt");
  // A row with any unreadable column gives no session, and list_sessions skips it.
  if (row.failure()) return std::nullopt;
  return session;
}

// Integer columns narrow to the field's width by keeping the low bits.
std::optional<LogEntry> entry_from_row(const db::Statement& stmt) {
  RowColumns row(stmt);
  LogEntry entry;
  entry.timestamp = row.integer(0, "timestamp");
  // Keeping the low bits means a stored address of 70000 reads back as 4464.
  entry.address = static_cast<uint16_t>(row.integer(1, "address"));
  entry.fc = static_cast<uint8_t>(row.integer(2, "fc"));
  entry.raw_value = static_cast<uint16_t>(row.integer(3, "raw_value"));
  entry.interpreted_value = row.number(4, "interpreted_value");
  entry.label = row.text(5, "label");
  if (row.failure()) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<std::string> insert_session(DbHandle& db, const std::string& id,
                                          const std::string& name, int64_t start_time,
                                          const std::string& connection_info) {
  // The lock covers prepare, bind and step, so the connection's last error still belongs to this
  // statement when it is read.
  std::lock_guard lock(db.mutex);
  return run(db.value.conn, kInsertSession, [&](db::Statement& stmt) {
    return all_ok({stmt.bind_text(1, id), stmt.bind_text(2, name), stmt.bind_int64(3, start_time),
                   stmt.bind_text(4, connection_info)});
  });
}

void insert_round(DbHandle& db, const std::string& session_id, int64_t timestamp,
                  const std::vector<RoundSample>& samples) {
  // An empty round returns before the lock is taken, so nothing is written.
  if (samples.empty()) return;
  std::lock_guard lock(db.mutex);
  db::Database& conn = db.value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(kInsertSample, error);
  // A failed prepare drops the whole round; insert_round reports no failures to its caller.
  if (!stmt) return;
  // Without a transaction each row still commits on its own.
  const bool in_transaction = !conn.exec_batch("BEGIN");
  for (const RoundSample& sample : samples) {
    // The statement is reset before each sample so it can be stepped again; the new binds replace
    // the old ones.
    stmt.reset();
    // A sample whose bind fails is skipped, and the step result is not checked, so one bad row
    // does not stop the rest.
    if (all_ok({stmt.bind_text(1, session_id), stmt.bind_int64(2, timestamp),
                stmt.bind_int64(3, sample.reg->address),
                stmt.bind_int64(4, sample.reg->function_code),
                stmt.bind_int64(5, sample.value.raw_value),
                stmt.bind_double(6, sample.value.interpreted_value),
                stmt.bind_text(7, sample.reg->label)}))
      stmt.step();
  }
  // If COMMIT failed and the connection is still inside a transaction (autocommit off), it is
  // rolled back so later statements do not run inside that open transaction.
  if (in_transaction && conn.exec_batch("COMMIT") && !sqlite3_get_autocommit(conn.handle()))
    conn.exec_batch("ROLLBACK");
}

void finish_session(DbHandle& db, const std::string& id, int64_t end_time) {
  std::lock_guard lock(db.mutex);
  // Any failure here is dropped, and the session keeps no end time.
  run(db.value.conn, kFinishSession, [&](db::Statement& stmt) {
    return all_ok({stmt.bind_int64(1, end_time), stmt.bind_text(2, id)});
  });
}

std::variant<std::vector<LogSession>, std::string> list_sessions(DbHandle& db) {
  std::lock_guard lock(db.mutex);
  db::Database& conn = db.value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(kListSessions, error);
  if (!stmt) return db_error(error);
  std::vector<LogSession> sessions;
  const auto failed = each_row(conn, stmt, [&](const db::Statement& row) {
    if (auto session = session_from_row(row)) sessions.push_back(std::move(*session));
  });
  if (failed) return *failed;
  return sessions;
}

// Parameters are numbered by the filters present: with only end_time set, the clause is "timestamp
// <= ?2". each_entry binds them in the same order.
std::string log_query_sql(const LogQuery& query) {
  std::string sql =
      "SELECT timestamp, address, fc, raw_value, interpreted_value, label FROM log_data WHERE "
      "session_id = ?1";
  int parameter = 2;
  if (query.start_time) sql += " AND timestamp >= ?" + std::to_string(parameter++);
  if (query.end_time) sql += " AND timestamp <= ?" + std::to_string(parameter++);
  sql += " ORDER BY timestamp ASC";
  // The limit is written into the SQL text as an integer instead of being bound.
  if (query.limit) sql += " LIMIT " + std::to_string(*query.limit);
  return sql;
}

namespace {

// Runs the query under the lock and hands every row that converts to `on_entry`.
template <class OnEntry>
std::optional<std::string> each_entry(DbHandle& db, const LogQuery& query, OnEntry&& on_entry) {
  // The SQL is built before the lock is taken; only database work happens under it.
  const std::string sql = log_query_sql(query);
  std::lock_guard lock(db.mutex);
  db::Database& conn = db.value.conn;
  std::string error;
  db::Statement stmt = conn.prepare(sql, error);
  if (!stmt) return db_error(error);
  int parameter = 1;
  // The binding order must match the numbering chosen by log_query_sql.
  bool bound = stmt.bind_text(parameter++, query.session_id) == SQLITE_OK;
  if (query.start_time)
    bound = bound && stmt.bind_int64(parameter++, *query.start_time) == SQLITE_OK;
  if (query.end_time) bound = bound && stmt.bind_int64(parameter++, *query.end_time) == SQLITE_OK;
  if (!bound) return db_error(conn.error());
  return each_row(conn, stmt, [&](const db::Statement& row) {
    if (auto entry = entry_from_row(row)) on_entry(std::move(*entry));
  });
}

}  // namespace

std::variant<std::vector<LogEntry>, std::string> query_entries(DbHandle& db,
                                                               const LogQuery& query) {
  std::vector<LogEntry> entries;
  if (auto failed =
          each_entry(db, query, [&](LogEntry&& entry) { entries.push_back(std::move(entry)); }))
    return *failed;
  return entries;
}

std::variant<SampleTable, std::string> query_samples(DbHandle& db, const std::string& session_id) {
  SampleTable samples;
  // With no filters, this gives every sample of the session in timestamp order.
  const LogQuery all{session_id, std::nullopt, std::nullopt, std::nullopt};
  if (auto failed = each_entry(db, all, [&](LogEntry&& entry) { samples.add(entry); }))
    return *failed;
  return samples;
}

std::optional<std::string> delete_session(DbHandle& db, const std::string& id) {
  std::lock_guard lock(db.mutex);
  const auto bind_id = [&](db::Statement& stmt) { return stmt.bind_text(1, id) == SQLITE_OK; };
  // Samples are deleted first and the session row second, with no transaction between them. If the
  // second delete fails, the samples are already gone. An unknown id affects no rows and succeeds.
  if (auto failed = run(db.value.conn, kDeleteSamples, bind_id)) return failed;
  return run(db.value.conn, kDeleteSession, bind_id);
}

}  // namespace plovarin::logging
