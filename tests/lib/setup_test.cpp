/*
 * Drives run_setup against temporary data directories and inspects the resulting SQLite file
 * through separate connections. A successful run yields a shared guarded DbState and creates the
 * missing directory chain, four tables, two indexes and the builtin device templates. A second run
 * must leave the full snapshot of schema and rows unchanged, and an existing table keeps its
 * columns. Failures come back as a SetupFailure whose fatal text is fixed and whose cause prefix
 * names the step that failed.
 */
#include "lib/setup.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "commands/device_templates/builtin_catalogue.hpp"
#include "temp_dir.hpp"

namespace plovarin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The rows of one query, each row its columns joined by "|".
std::vector<std::string> query(const fs::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  std::vector<std::string> rows;
  // A failed open can still leave a handle behind, so it is closed before the empty row list is
  // returned.
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(conn);
    ADD_FAILURE() << "cannot open " << db;
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(conn);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        // Every column is read as text. SQL NULL comes back as a null pointer and is written as
        // the word NULL.
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
  }
  // sqlite3_finalize accepts a null statement, so this line also runs correctly when prepare
  // failed.
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return rows;
}

void exec(const fs::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  // sqlite3_open creates a missing file read-write, which lets a test plant a table before
  // run_setup sees the database.
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(conn);
}

// Everything a start could change: the schema and every row of every table.
std::vector<std::string> snapshot(const fs::path& db) {
  // The sqlite_master rows include the SQL text of each table and index, so a changed definition
  // also shows up in the snapshot.
  auto rows = query(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  for (const char* table : {"log_sessions", "log_data", "profiles", "device_templates"}) {
    // The rowid is included so that a row that was deleted and reinserted with equal values still
    // compares different.
    const auto data = query(db, std::string("SELECT rowid, * FROM ") + table + " ORDER BY rowid");
    rows.insert(rows.end(), data.begin(), data.end());
  }
  return rows;
}

// Returns the failure from a run that should have failed. On unexpected success it records a test
// failure and returns a default-constructed SetupFailure, so the caller can carry on.
SetupFailure expect_failure(const std::string& data_dir, const std::string& dir_error = "") {
  auto result = run_setup(data_dir, dir_error);
  if (auto* failure = std::get_if<SetupFailure>(&result)) return *failure;
  ADD_FAILURE() << "set-up succeeded in " << data_dir;
  return {};
}

TEST(SetupStep, AFirstStartCreatesTheDirectoriesTheFourTablesTheTwoIndexesAndTheBuiltIns) {
  TempDir temp;
  // Several missing parent levels check that the whole chain is created, not only the last
  // directory.
  const fs::path dir = temp.path / "missing" / "parents" / "com.plovarin.diagnostics";
  auto result = run_setup(dir.string());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Guarded<db::DbState>>>(result))
      << std::get<SetupFailure>(result).report();
  const fs::path db = dir / "diagnostics.db";
  ASSERT_TRUE(fs::is_regular_file(db));

  EXPECT_EQ(query(db,
                  "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                  "ORDER BY type, name"),
            (std::vector<std::string>{
                "index|idx_log_data_session|log_data",
                "index|idx_log_data_ts|log_data",
                "table|device_templates|device_templates",
                "table|log_data|log_data",
                "table|log_sessions|log_sessions",
                "table|profiles|profiles",
            }));
  // The time index is composite with session_id first, so a lookup by session and time range can
  // use it.
  EXPECT_EQ(query(db, "SELECT name FROM pragma_index_info('idx_log_data_ts') ORDER BY seqno"),
            (std::vector<std::string>{"session_id", "timestamp"}));
  // dflt_value holds the SQL text of the default, which is why rtu and user appear with their
  // quotes.
  EXPECT_EQ(query(db,
                  "SELECT name, type, \"notnull\", dflt_value FROM "
                  "pragma_table_info('device_templates') WHERE name IN ('protocol', 'source')"),
            (std::vector<std::string>{"protocol|TEXT|1|'rtu'", "source|TEXT|1|'user'"}));

  const auto builtins = device_templates::builtin_templates();
  // A fresh database holds each builtin template once and no row from any other source.
  EXPECT_EQ(query(db, "SELECT COUNT(*) FROM device_templates WHERE source = 'builtin'"),
            std::vector<std::string>{std::to_string(builtins.size())});
  EXPECT_EQ(query(db, "SELECT COUNT(*) FROM device_templates WHERE source <> 'builtin'"),
            std::vector<std::string>{"0"});
}

TEST(SetupStep, ASecondStartChangesNoRowTableOrIndex) {
  TempDir temp;
  ASSERT_FALSE(std::holds_alternative<SetupFailure>(run_setup(temp.path.string())));
  const fs::path db = temp.path / "diagnostics.db";
  // A user row added between the two starts must survive the second start untouched.
  exec(db,
       "INSERT INTO profiles (id, name, conn_type, slave_id, registers) "
       "VALUES ('p1', 'Meter', 'tcp', 1, '[]')");
  const auto before = snapshot(db);
  ASSERT_FALSE(std::holds_alternative<SetupFailure>(run_setup(temp.path.string())));
  EXPECT_EQ(snapshot(db), before);
}

TEST(SetupStep, AnExistingTableWithOtherColumnsIsLeftAsItIs) {
  TempDir temp;
  const fs::path db = temp.path / "diagnostics.db";
  // The table already exists with other columns, so setup must neither fail nor rebuild it.
  exec(db, "CREATE TABLE log_sessions (only_column TEXT)");
  ASSERT_FALSE(std::holds_alternative<SetupFailure>(run_setup(temp.path.string())));
  EXPECT_EQ(query(db, "SELECT name FROM pragma_table_info('log_sessions')"),
            std::vector<std::string>{"only_column"});
}

TEST(SetupStep, AFileWhereTheDataDirectoryShouldBeIsFatal) {
  TempDir temp;
  const fs::path file = temp.path / "com.plovarin.diagnostics";
  std::ofstream(file) << "not a directory";
  // Both a file standing at the directory path and a path below that file must fail while the
  // directory is created.
  for (const fs::path& dir : {file, file / "below"}) {
    SCOPED_TRACE(dir.string());
    const SetupFailure failure = expect_failure(dir.string());
    EXPECT_EQ(failure.fatal, "Failed to initialize database");
    // rfind from position 0 can only match at the very start, so this checks the prefix.
    EXPECT_EQ(failure.cause.rfind("Failed to create app dir: ", 0), 0u) << failure.cause;
  }
}

TEST(SetupStep, AFileThatIsNoDatabaseFailsTheSchemaBatch) {
  TempDir temp;
  // SQLite reads the file lazily, so the bad header only shows once the schema batch runs. That is
  // why the cause carries the table-creation prefix followed by SQLite's own message.
  std::ofstream(temp.path / "diagnostics.db") << std::string(4096, 'x');
  const SetupFailure failure = expect_failure(temp.path.string());
  EXPECT_EQ(failure.fatal, "Failed to initialize database");
  EXPECT_EQ(failure.cause.rfind("Failed to create tables: ", 0), 0u) << failure.cause;
  EXPECT_NE(failure.cause.find("not a database"), std::string::npos) << failure.cause;
}

TEST(SetupStep, AnUnresolvedDataDirectoryIsFatalWithTheShellsText) {
  // An empty directory together with a dir_error models a directory the shell could not resolve.
  // Its text is appended after the fixed prefix.
  const SetupFailure failure = expect_failure("", "no home");
  EXPECT_EQ(failure.fatal, "Failed to initialize database");
  EXPECT_EQ(failure.cause, "Failed to get app data dir: no home");
}

TEST(SetupStep, TheReportQuotesTheCauseWithItsSpecialCharactersEscaped) {
  // The quote, backslash and newline are written as backslash escapes inside double quotes, after
  // the fatal text and a colon.
  const SetupFailure failure{"Failed to initialize database", "Failed: \"x\"\\y\nz"};
  EXPECT_EQ(failure.report(), R"(Failed to initialize database: "Failed: \"x\"\\y\nz")");
}

}  // namespace
}  // namespace plovarin
