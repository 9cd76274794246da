/*
 * Tests that set-up seeds the device_templates table with exactly the golden catalogue and leaves
 * it alone on later starts. golden_rows turns the same golden file into the 13 column texts each
 * seeded row must hold, and stored_rows reads the table back as text while checking SQLite's
 * storage types. prepare shapes a database file before CommandHarness or run_setup opens it. Each
 * test works in its own TempDir, and a nested scope ends one harness before the next start opens
 * the same file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../templates/command_harness.hpp"
#include "golden_file.hpp"

namespace plovarin::device_templates {
namespace {

using plovarin::testing::CommandHarness;
using plovarin::testing::kGoldenPath;
using plovarin::testing::split;
using plovarin::testing::TempDir;

// Renders text as a JSON string literal through dump_json, escapes included, the form in which
// strings appear inside the stored list columns.
std::string quoted(const std::string& text) {
  return dump_json(Json(text));
}

// One seeded row as the golden copy says it must be stored: every column as text, the two
// list columns as the exact compact JSON built from the golden fields.
struct GoldenRow {
  std::vector<std::string> columns;  // id .. version, in table order
};

std::vector<GoldenRow> golden_rows() {
  std::ifstream in(kGoldenPath, std::ios::binary);
  EXPECT_TRUE(in.is_open());
  std::vector<GoldenRow> rows;
  std::vector<std::string> registers;
  // Closes the previous template's register list into its registers column; it runs at each T line
  // and once at the end, and does nothing before the first template.
  const auto finish = [&] {
    if (rows.empty()) return;
    std::string text = "[";
    // Joins the pieces with commas, so two registers give [{...},{...}] and none gives [].
    for (size_t k = 0; k < registers.size(); ++k) text += (k ? "," : "") + registers[k];
    rows.back().columns[9] = text + "]";
    registers.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split(line, '\t');
    if (f[0] == "T") {
      finish();
      std::string tags = "[";
      const auto list = split(f[11], ',');
      // Tags a,b become ["a","b"]; the registers column stays empty until finish fills it.
      for (size_t k = 0; k < list.size(); ++k) tags += (k ? "," : "") + quoted(list[k]);
      // Columns: id manufacturer model description category protocol baud parity slave
      // registers tags source version.
      rows.push_back(
          {{f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], "", tags + "]", f[12], f[13]}});
    } else if (f[0] == "R") {
      // The keys come in a fixed order, and address, function_code and scale are pasted exactly as
      // the golden text spells them, so the stored JSON must match that text byte for byte.
      registers.push_back("{\"address\":" + f[3] + ",\"function_code\":" + f[4] +
                          ",\"data_type\":" + quoted(f[5]) + ",\"byte_order\":" + quoted(f[6]) +
                          ",\"label\":" + quoted(f[7]) + ",\"unit\":" + quoted(f[8]) +
                          ",\"scale\":" + f[9] + ",\"description\":" + quoted(f[10]) +
                          ",\"group\":" + quoted(f[11]) + "}");
    }
  }
  finish();
  return rows;
}

// where is pasted into the SQL as given, 1=1 meaning every row; ORDER BY rowid yields insertion
// order, which must follow the catalogue.
std::vector<std::vector<std::string>> stored_rows(db::Database& conn,
                                                  const std::string& where = "1=1") {
  std::string error;
  db::Statement stmt = conn.prepare(
      "SELECT id, manufacturer, model, description, category, protocol, default_baud, "
      "default_parity, default_slave_id, registers, tags, source, version FROM device_templates "
      "WHERE " +
          where + " ORDER BY rowid",
      error);
  EXPECT_TRUE(stmt) << error;
  std::vector<std::vector<std::string>> rows;
  while (stmt.step() == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int k = 0; k < 13; ++k) {
      const int type = stmt.column_type(k);
      // default_baud and default_slave_id must be stored as integers and every other column as
      // text; column_text then renders all of them as text for comparison.
      const bool integer_column = k == 6 || k == 8;
      EXPECT_EQ(type, integer_column ? SQLITE_INTEGER : SQLITE_TEXT) << "column " << k;
      row.push_back(stmt.column_text(k));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Prepares a database file before the set-up step first sees it.
void prepare(const TempDir& dir, const std::string& sql) {
  std::string error;
  // Creates the file if it does not exist yet, so a test can build its own table before the first
  // start.
  auto db = db::Database::open(dir.db_path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  // ASSERT inside a void helper only leaves the helper, so a failure here lets the calling test
  // carry on.
  ASSERT_TRUE(db) << error;
  ASSERT_FALSE(db->exec_batch(sql));
}

TEST(Seeding, TheFirstStartStoresExactlyTheCatalogue) {
  TempDir dir;
  CommandHarness host(dir.path());
  ASSERT_FALSE(host.setup_failure);
  const auto golden = golden_rows();
  ASSERT_EQ(golden.size(), 5u);
  const auto stored = stored_rows(host.conn());
  ASSERT_EQ(stored.size(), golden.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    for (size_t k = 0; k < 13; ++k)
      EXPECT_EQ(stored[i][k], golden[i].columns[k]) << golden[i].columns[0] << " column " << k;
  }
  // The second template's registers keep the degree sign as raw UTF-8 bytes in the stored JSON,
  // not as an escape.
  EXPECT_NE(stored[1][9].find("\"unit\":\"\xC2\xB0\""), std::string::npos);
}

// A single remaining builtin row, edited, must survive a restart: the second start neither reseeds
// the four deleted rows nor undoes the model change.
TEST(Seeding, ALaterStartWritesNothingWhileOneBuiltinRowRemains) {
  TempDir dir;
  {
    CommandHarness host(dir.path());
    host.exec(
        "DELETE FROM device_templates WHERE id <> 'eastron-sdm120';"
        "UPDATE device_templates SET model = 'Changed' WHERE id = 'eastron-sdm120';");
  }
  CommandHarness again(dir.path());
  ASSERT_FALSE(again.setup_failure);
  const auto rows = stored_rows(again.conn());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "Changed");
}

// Saving over each builtin with a changed model and no registers turns its source to 'user'; the
// row inserted by plain SQL is expected to get 'user' from the column default. The second start
// must add nothing: six rows, all 'user', edits kept.
TEST(Seeding, AStartAfterTheUserSavedOverEveryBuiltinKeepsTheEdits) {
  TempDir dir;
  const auto golden = golden_rows();
  {
    CommandHarness host(dir.path());
    for (const auto& row : golden) {
      Json edited = host.ok("load_template", {{"id", row.columns[0]}});
      edited["model"] = "Edited " + row.columns[2];
      edited["registers"] = Json::array();
      host.ok("save_user_template", {{"template", edited}});
    }
    host.exec(
        "INSERT INTO device_templates (id, manufacturer, model) VALUES ('own', 'Own', 'Own');");
  }
  CommandHarness again(dir.path());
  ASSERT_FALSE(again.setup_failure);
  const auto rows = stored_rows(again.conn());
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[11], "user") << row[0];
    if (row[0] == "own") continue;
    EXPECT_EQ(row[2].rfind("Edited ", 0), 0u) << row[0];
    EXPECT_EQ(row[9], "[]") << row[0];
  }
}

// The trigger refuses eastron-sdm120, the third template in catalogue order, after two inserts
// have gone in. Set-up must fail with both texts and leave the table with no rows at all, so the
// seeding is undone as a whole; once the trigger is dropped, the next start seeds all five.
TEST(Seeding, AFailedInsertLeavesNoBuiltinAndTheNextStartSeedsAgain) {
  TempDir dir;
  prepare(dir,
          "CREATE TABLE device_templates (id TEXT PRIMARY KEY, manufacturer TEXT NOT NULL, "
          "model TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', category TEXT NOT NULL "
          "DEFAULT '', protocol TEXT NOT NULL DEFAULT 'rtu', default_baud INTEGER NOT NULL "
          "DEFAULT 9600, default_parity TEXT NOT NULL DEFAULT 'N', default_slave_id INTEGER NOT "
          "NULL DEFAULT 1, registers TEXT NOT NULL DEFAULT '[]', tags TEXT NOT NULL DEFAULT '[]', "
          "source TEXT NOT NULL DEFAULT 'user', version TEXT NOT NULL DEFAULT '1.0');"
          "CREATE TRIGGER refuse_third BEFORE INSERT ON device_templates "
          "WHEN NEW.id = 'eastron-sdm120' BEGIN SELECT RAISE(ABORT, 'third insert refused'); END;");
  {
    auto setup = run_setup(dir.path());
    auto* failure = std::get_if<SetupFailure>(&setup);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->fatal, "Failed to seed builtin templates");
    EXPECT_EQ(failure->cause, "Seed error: third insert refused");
  }
  prepare(dir, "DROP TRIGGER refuse_third;");
  {
    std::string error;
    auto db = db::Database::open(dir.db_path(), SQLITE_OPEN_READWRITE, error);
    ASSERT_TRUE(db);
    EXPECT_TRUE(stored_rows(*db).empty());
  }
  CommandHarness again(dir.path());
  ASSERT_FALSE(again.setup_failure);
  EXPECT_EQ(stored_rows(again.conn(), "source = 'builtin'").size(), 5u);
}

TEST(Seeding, ATableWithoutSourceColumnFailsTheStart) {
  TempDir dir;
  // The cause must name model, one of the columns this table lacks.
  prepare(dir, "CREATE TABLE device_templates (id TEXT PRIMARY KEY, manufacturer TEXT);");
  auto setup = run_setup(dir.path());
  auto* failure = std::get_if<SetupFailure>(&setup);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->fatal, "Failed to seed builtin templates");
  EXPECT_NE(failure->cause.find("Seed error: "), std::string::npos);
  EXPECT_NE(failure->cause.find("model"), std::string::npos) << failure->cause;
}

// list_templates sorts by manufacturer, then by model as plain text, so SDM630 precedes SDM72D-M
// because '6' < '7'. The counts are the catalogue's in the order fifth, third, fourth, second,
// first: B23/B24 is the fifth template, with 19 registers.
TEST(Seeding, TheListShowsTheBuiltinsByManufacturerThenModel) {
  TempDir dir;
  CommandHarness host(dir.path());
  std::vector<std::string> models;
  std::vector<uint64_t> counts;
  for (const auto& s : host.ok("list_templates")) {
    models.push_back(s["model"]);
    counts.push_back(s["register_count"]);
  }
  EXPECT_EQ(models,
            (std::vector<std::string>{"B23/B24", "SDM120", "SDM230", "SDM630", "SDM72D-M"}));
  EXPECT_EQ(counts, (std::vector<uint64_t>{19, 22, 25, 79, 28}));
}

}  // namespace
}  // namespace plovarin::device_templates
