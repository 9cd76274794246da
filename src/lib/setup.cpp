/*
 * Prepares the database before any command runs. It checks and creates the data directory, opens
 * the database file, creates the schema and the templates table, seeds the built-in templates, and
 * wraps the open connection in guarded state. Any failing step stops the ones after it and returns
 * a `SetupFailure` with its fatal message and cause.
 */
#include "lib/setup.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commands/device_templates/seeding.hpp"
#include "lib/json.hpp"

namespace plovarin {
namespace {

// Each statement uses IF NOT EXISTS, so running set-up on an existing database leaves its tables
// and rows as they are.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS log_sessions (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    start_time INTEGER NOT NULL,\n"
    "    end_time INTEGER,\n"
    "    connection_info TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS log_data (\n"
    "    session_id TEXT NOT NULL,\n"
    "    timestamp INTEGER NOT NULL,\n"
    "    address INTEGER NOT NULL,\n"
    "    fc INTEGER NOT NULL,\n"
    "    raw_value INTEGER NOT NULL,\n"
    "    interpreted_value REAL NOT NULL,\n"
    "    label TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_log_data_session ON log_data(session_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_log_data_ts ON log_data(session_id, timestamp);\n"
    "CREATE TABLE IF NOT EXISTS profiles (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    conn_type TEXT NOT NULL,\n"
    "    tcp_ip TEXT,\n"
    "    tcp_port INTEGER,\n"
    "    rtu_port TEXT,\n"
    "    rtu_baud INTEGER,\n"
    "    rtu_parity TEXT,\n"
    "    rtu_stop_bits INTEGER,\n"
    "    slave_id INTEGER NOT NULL,\n"
    "    registers TEXT NOT NULL\n"
    ");\n";

// Run as its own batch, so a failure here gets its own fatal message, apart from the main schema.
constexpr const char* kTemplatesTable =
    "CREATE TABLE IF NOT EXISTS device_templates (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    manufacturer TEXT NOT NULL,\n"
    "    model TEXT NOT NULL,\n"
    "    description TEXT NOT NULL DEFAULT '',\n"
    "    category TEXT NOT NULL DEFAULT '',\n"
    "    protocol TEXT NOT NULL DEFAULT 'rtu',\n"
    "    default_baud INTEGER NOT NULL DEFAULT 9600,\n"
    "    default_parity TEXT NOT NULL DEFAULT 'N',\n"
    "    default_slave_id INTEGER NOT NULL DEFAULT 1,\n"
    "    registers TEXT NOT NULL DEFAULT '[]',\n"
    "    tags TEXT NOT NULL DEFAULT '[]',\n"
    "    source TEXT NOT NULL DEFAULT 'user',\n"
    "    version TEXT NOT NULL DEFAULT '1.0'\n"
    ");\n";

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
constexpr int kOpenFlags = 0x8046;
// When another connection holds a lock, SQLite retries the statement for up to 5000 ms before
// failing with a busy error.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kInitDatabase = "Failed to initialize database";

}  // namespace

std::string SetupFailure::report() const {
  return fatal + ": " + dump_json(Json(cause));
}

std::variant<std::shared_ptr<Guarded<db::DbState>>, SetupFailure> run_setup(
    const std::string& data_dir, const std::string& data_dir_error) {
  if (!data_dir_error.empty())
    return SetupFailure{kInitDatabase, "Failed to get app data dir: " + data_dir_error};

  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  // A path that already exists as a plain file can leave `ec` clear. This check turns that case
  // into `not_a_directory`, so the database is never opened under a file.
  if (!ec && !std::filesystem::is_directory(data_dir, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return SetupFailure{kInitDatabase, "Failed to create app dir: " + ec.message()};

  std::string error;
  const std::string path = (std::filesystem::path(data_dir) / "diagnostics.db").string();
  auto opened = db::Database::open(path, kOpenFlags, error);
  if (!opened) return SetupFailure{kInitDatabase, "Failed to open database: " + error};
  db::Database conn = std::move(*opened);
  // Makes calls on this connection return SQLite's extended result codes instead of only the
  // primary ones.
  sqlite3_extended_result_codes(conn.handle(), 1);
  sqlite3_busy_timeout(conn.handle(), kBusyTimeoutMs);

  if (auto failed = conn.exec_batch(kSchema)) {
    conn.close();
    return SetupFailure{kInitDatabase, "Failed to create tables: " + *failed};
  }
  if (auto failed = conn.exec_batch(kTemplatesTable))
    return SetupFailure{"Failed to initialize templates table", "DB error: " + *failed};
  if (auto failed = device_templates::seed_builtin_templates(conn))
    return SetupFailure{"Failed to seed builtin templates", "Seed error: " + *failed};

  // The open connection is moved into new guarded state, which is returned to be registered as
  // `db_state`.
  auto state = std::make_shared<Guarded<db::DbState>>();
  state->value.conn = std::move(conn);
  return state;
}

}  // namespace plovarin
