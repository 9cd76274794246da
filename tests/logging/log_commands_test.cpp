// The query, deletion and export commands in this process, on a real database file made by
// the set-up step; samples are written with SQL as the polling task would have stored them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../templates/command_harness.hpp"
#include "commands/logging/log_store.hpp"
#include "commands/logging/logging_commands.hpp"

namespace plovarin::logging {
namespace {

namespace fs = std::filesystem;
using plovarin::testing::CommandHarness;
using plovarin::testing::TempDir;

// Reads in binary mode, so line endings are compared exactly as written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  // Writes in binary mode, truncating any file already at the path.
  std::ofstream(path, std::ios::binary) << text;
}

// The fixture builds a command harness over the test's own directory and registers the logging
// commands in its table. dir_ is declared before h_, so the directory exists before the harness is
// constructed from its path.
class LogCommands : public ::testing::Test {
 protected:
  LogCommands() : h_(dir_.path()) { register_logging_commands(h_.table); }

  // A session "big" of `count` samples, two per round, rounds 100 ms apart from t = 1000,
  // inserted newest first so that only the query's ordering can put them in time order.
  void seed_big(int count) {
    // Integer division pairs neighbouring i values into one round. For count 25,000, i = 0 gets
    // (24,999 − 0) / 2 = 12,499, so timestamp 1000 + 1,249,900. i = 24,998 and i = 24,999 both get
    // 0, so timestamp 1000. Address and label alternate with i % 2, fc is always 4, and raw_value
    // wraps at 65536.
    h_.exec(
        "INSERT INTO log_sessions VALUES ('big', 'big', 1000, 2000, 'TCP 127.0.0.1:502');"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count - 1) + ") INSERT INTO log_data SELECT 'big', 1000 + ((" +
        std::to_string(count - 1) +
        " - i) / 2) * 100, i % 2, 4, i % 65536, i * 0.5, 'L' || (i % 2) FROM n;");
  }

  // A small session of two rounds: a comma in one label, an infinite and an integer value.
  void seed_small() {
    // SQLite reads 9e999 as infinity, giving the Peak row that exports as inf and reads back as
    // null. The NULL end time leaves the session open.
    h_.exec(
        "INSERT INTO log_sessions VALUES ('small', 'Meter', 1709647629000, NULL, 'RTU /dev/ttyUSB0 "
        "@ 9600');"
        "INSERT INTO log_data VALUES ('small', 1709647629250, 0, 4, 17254, 230.0, 'Voltage L1');"
        "INSERT INTO log_data VALUES ('small', 1709647629250, 2, 3, 65535, -1.0, 'Current, L1');"
        "INSERT INTO log_data VALUES ('small', 1709647630250, 4, 4, 32640, 9e999, 'Peak');"
        "INSERT INTO log_data VALUES ('small', 1709647630250, 6, 1, 1, 1, 'Coil');");
  }

  // Runs get_log_data, expects success and returns the array of rows.
  Json data(Json args) { return h_.ok("get_log_data", std::move(args)); }

  TempDir dir_;
  CommandHarness h_;
};

// The session id is always ?1, and each bound that is present takes the next number, so an end
// bound alone becomes ?2. A missing limit drops LIMIT entirely, while 0 keeps LIMIT 0.
TEST(LogQuerySql, BoundsTakeTheirParameterNumbersInOrder) {
  const std::string base =
      "SELECT timestamp, address, fc, raw_value, interpreted_value, label FROM log_data WHERE "
      "session_id = ?1";
  struct Case {
    LogQuery query;
    std::string tail;
  };
  const Case cases[] = {
      {{"s", std::nullopt, std::nullopt, 10000}, " ORDER BY timestamp ASC LIMIT 10000"},
      {{"s", 5, std::nullopt, 7}, " AND timestamp >= ?2 ORDER BY timestamp ASC LIMIT 7"},
      {{"s", std::nullopt, 9, 0}, " AND timestamp <= ?2 ORDER BY timestamp ASC LIMIT 0"},
      {{"s", 5, 9, 1}, " AND timestamp >= ?2 AND timestamp <= ?3 ORDER BY timestamp ASC LIMIT 1"},
      {{"s", std::nullopt, std::nullopt, std::nullopt}, " ORDER BY timestamp ASC"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_query_sql(c.query), base + c.tail);
}

TEST_F(LogCommands, SessionsAreListedNewestFirstWithTheirStoredSampleCount) {
  // The row with a non-numeric start time does not appear in the list, and neither does the orphan
  // sample's session. The rest are sorted by start time descending, and record_count counts only
  // log_data rows carrying the session's id.
  h_.exec(
      "INSERT INTO log_sessions VALUES ('ten', 'a', 36000000, 36001000, 'TCP 10.0.0.1:502');"
      "INSERT INTO log_sessions VALUES ('five-past', 'b', 36300000, NULL, 'RTU COM1 @ 9600');"
      "INSERT INTO log_sessions VALUES ('five-to', '', 35700000, NULL, 'ASCII COM2 @ 19200');"
      "INSERT INTO log_sessions VALUES ('broken', 'c', 'not a time', NULL, 'TCP x:1');"
      "INSERT INTO log_data VALUES ('ten', 1, 0, 3, 1, 1.0, 'x');"
      "INSERT INTO log_data VALUES ('ten', 2, 0, 3, 1, 1.0, 'x');"
      "INSERT INTO log_data VALUES ('gone', 2, 0, 3, 1, 1.0, 'orphan');");
  EXPECT_EQ(dump_json(h_.ok("list_log_sessions")),
            R"([{"id":"five-past","name":"b","start_time":36300000,"end_time":null,)"
            R"("record_count":0,"connection_info":"RTU COM1 @ 9600"},)"
            R"({"id":"ten","name":"a","start_time":36000000,"end_time":36001000,)"
            R"("record_count":2,"connection_info":"TCP 10.0.0.1:502"},)"
            R"({"id":"five-to","name":"","start_time":35700000,"end_time":null,)"
            R"("record_count":0,"connection_info":"ASCII COM2 @ 19200"}])");
}

TEST_F(LogCommands, SampleQueriesHonourBoundsAndLimits) {
  seed_big(25'000);
  // Rounds run from t = 1000 to 1000 + 12,499 × 100, two samples each.
  const int64_t last = 1000 + 12'499 * 100;
  struct Case {
    Json args;
    size_t count;
    int64_t first;
    int64_t final;
  };
  // Without a limit, or with null limit and start, the cap is 10,000 samples, which is 5,000
  // rounds ending at 1000 + 4,999 × 100. Bounds are inclusive: last − 100 and 1100 each cover two
  // rounds of two samples. A window of 5001 to 5099 falls between rounds and is empty. An unknown
  // session is empty, not an error.
  const Case cases[] = {
      {{{"sessionId", "big"}}, 10'000, 1000, 1000 + 4'999 * 100},
      {{{"sessionId", "big"}, {"limit", nullptr}, {"startTime", nullptr}},
       10'000,
       1000,
       1000 + 4'999 * 100},
      {{{"sessionId", "big"}, {"limit", 25'000}}, 25'000, 1000, last},
      {{{"sessionId", "big"}, {"limit", 0}}, 0, 0, 0},
      {{{"sessionId", "big"}, {"limit", 1}}, 1, 1000, 1000},
      {{{"sessionId", "big"}, {"startTime", last - 100}}, 4, last - 100, last},
      {{{"sessionId", "big"}, {"endTime", 1100}}, 4, 1000, 1100},
      {{{"sessionId", "big"}, {"startTime", 5000}, {"endTime", 5000}}, 2, 5000, 5000},
      {{{"sessionId", "big"}, {"startTime", 5001}, {"endTime", 5099}}, 0, 0, 0},
      {{{"sessionId", "nobody"}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Json rows = data(c.args);
    ASSERT_EQ(rows.size(), c.count) << c.args.dump();
    // An empty result has no first or last timestamp to compare.
    if (c.count == 0) continue;
    EXPECT_EQ(rows.front()["timestamp"], c.first) << c.args.dump();
    EXPECT_EQ(rows.back()["timestamp"], c.final) << c.args.dump();
    // Each row must be no earlier than the one before it. The two samples of a round may tie.
    for (size_t i = 1; i < rows.size(); ++i)
      ASSERT_LE(rows[i - 1]["timestamp"], rows[i]["timestamp"]) << c.args.dump();
  }
  // A negative limit is an argument error, not an empty result.
  EXPECT_NE(h_.err("get_log_data", {{"sessionId", "big"}, {"limit", -1}}), "");
}

TEST_F(LogCommands, RowsAreReadByStorageClassAndNonFiniteValuesComeBackAsNull) {
  seed_small();
  // This row stores raw_value as text and is missing from the expected output, so such rows are
  // left out. The integer 1 stored for Coil comes back as the double 1.0.
  h_.exec("INSERT INTO log_data VALUES ('small', 1709647630250, 8, 4, 'text', 1.0, 'Bad');");
  EXPECT_EQ(dump_json(data({{"sessionId", "small"}, {"startTime", 1709647630250}})),
            R"([{"timestamp":1709647630250,"address":4,"fc":4,"raw_value":32640,)"
            R"("interpreted_value":null,"label":"Peak"},)"
            R"({"timestamp":1709647630250,"address":6,"fc":1,"raw_value":1,)"
            R"("interpreted_value":1.0,"label":"Coil"}])");
}

TEST_F(LogCommands, DeletingRemovesTheSessionAndItsSamplesAndMayBeRepeated) {
  seed_small();
  seed_big(10);
  // Deleting the same session twice and deleting an id that never existed both succeed with null.
  EXPECT_EQ(h_.ok("delete_log_session", {{"sessionId", "small"}}), nullptr);
  EXPECT_EQ(h_.ok("delete_log_session", {{"sessionId", "small"}}), nullptr);
  EXPECT_EQ(h_.ok("delete_log_session", {{"sessionId", "never-was"}}), nullptr);
  const Json sessions = h_.ok("list_log_sessions");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["id"], "big");
  // The ten samples of big are left untouched by deleting small.
  EXPECT_EQ(sessions[0]["record_count"], 10);
  EXPECT_EQ(data({{"sessionId", "small"}}), Json::array());
}

TEST_F(LogCommands, ExportWritesCsvAndJsonByteForByte) {
  seed_small();
  const fs::path csv = fs::path(dir_.path()) / "out.csv";
  const fs::path json = fs::path(dir_.path()) / "out.json";
  write_file(csv, std::string(100'000, 'x'));  // replaced entirely, keeping its permissions
  // The old file is 100,000 bytes with owner-only read and write. After export it must hold only
  // the new text and keep that mode.
  fs::permissions(csv, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(h_.ok("export_log", {{"sessionId", "small"}, {"format", "csv"}, {"path", csv}}),
            nullptr);
  EXPECT_EQ(read_file(csv),
            "timestamp,datetime,address,fc,raw_value,interpreted_value,label\n"
            "1709647629250,2024-03-05 14:07:09.250,0,4,17254,230.0000,Voltage L1\n"
            "1709647629250,2024-03-05 14:07:09.250,2,3,65535,-1.0000,\"Current, L1\"\n"
            "1709647630250,2024-03-05 14:07:10.250,4,4,32640,inf,Peak\n"
            "1709647630250,2024-03-05 14:07:10.250,6,1,1,1.0000,Coil\n");
  EXPECT_EQ(fs::status(csv).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(h_.ok("export_log", {{"sessionId", "small"}, {"format", "json"}, {"path", json}}),
            nullptr);
  // Infinity appears as inf in the CSV above but as null in JSON. Objects are indented two spaces
  // per level with no trailing newline.
  EXPECT_EQ(read_file(json), R"([
  {
    "timestamp": 1709647629250,
    "address": 0,
    "fc": 4,
    "raw_value": 17254,
    "interpreted_value": 230.0,
    "label": "Voltage L1"
  },
  {
    "timestamp": 1709647629250,
    "address": 2,
    "fc": 3,
    "raw_value": 65535,
    "interpreted_value": -1.0,
    "label": "Current, L1"
  },
  {
    "timestamp": 1709647630250,
    "address": 4,
    "fc": 4,
    "raw_value": 32640,
    "interpreted_value": null,
    "label": "Peak"
  },
  {
    "timestamp": 1709647630250,
    "address": 6,
    "fc": 1,
    "raw_value": 1,
    "interpreted_value": 1.0,
    "label": "Coil"
  }
])");
  // Through a link, the file it names is replaced and the link stays.
  const fs::path link = fs::path(dir_.path()) / "link.json";
  // An unknown session id is not an error for export; it writes the empty result through the link
  // into the target file.
  fs::create_symlink(json, link);
  h_.ok("export_log", {{"sessionId", "none"}, {"format", "json"}, {"path", link}});
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(json), "[]");
  fs::remove(link);
  // A session without samples: the header alone, or [].
  h_.ok("export_log", {{"sessionId", "none"}, {"format", "csv"}, {"path", csv}});
  EXPECT_EQ(read_file(csv), "timestamp,datetime,address,fc,raw_value,interpreted_value,label\n");
  h_.ok("export_log", {{"sessionId", "none"}, {"format", "json"}, {"path", json}});
  EXPECT_EQ(read_file(json), "[]");
  // Nothing but the two files: no temporary is left behind.
  int files = 0;
  // Everything except the database file is counted, so any extra file left in the directory would
  // raise the count above two.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path()))
    files += entry.path().extension() != ".db";
  EXPECT_EQ(files, 2);
}

// Every case must fail with an error string and leave kept.csv and the folder exactly as they
// were.
TEST_F(LogCommands, AFailedExportLeavesEveryExistingFileAsItWas) {
  seed_small();
  const fs::path dir(dir_.path());
  const fs::path kept = dir / "kept.csv";
  write_file(kept, "precious");
  const auto export_to = [&](const std::string& format, const std::string& path) {
    return h_.err("export_log", {{"sessionId", "small"}, {"format", format}, {"path", path}});
  };
  // Formats are matched case-sensitively, and only csv and json are accepted. An unknown format
  // fails before any file is created.
  EXPECT_EQ(export_to("xml", (dir / "x.xml").string()), "Unknown format: xml");
  EXPECT_EQ(export_to("CSV", kept.string()), "Unknown format: CSV");
  EXPECT_EQ(export_to("Json", kept.string()), "Unknown format: Json");
  // An empty path is rejected with its own message. Operating-system failures carry the system
  // text and errno, 2 for a missing parent and 20 for a file used as a directory.
  EXPECT_EQ(export_to("csv", ""), "Write error: No file path given");
  EXPECT_EQ(export_to("csv", (dir / "missing" / "x.csv").string()),
            "Write error: No such file or directory (os error 2)");
  EXPECT_EQ(export_to("csv", (kept / "x.csv").string()),
            "Write error: Not a directory (os error 20)");
  fs::create_directory(dir / "folder");
  write_file(dir / "folder" / "inside", "still here");
  // A directory at the target path fails with an unfixed message, and the folder's contents stay
  // as they were.
  EXPECT_EQ(export_to("json", (dir / "folder").string()).rfind("Write error: ", 0), 0u);
  if (::geteuid() != 0) {  // root writes whatever the permissions say
    fs::permissions(kept, fs::perms::owner_read);
    // A read-only target must fail with errno 13 rather than being replaced.
    EXPECT_EQ(export_to("csv", kept.string()), "Write error: Permission denied (os error 13)");
  }
  EXPECT_EQ(read_file(kept), "precious");
  EXPECT_EQ(read_file(dir / "folder" / "inside"), "still here");
  EXPECT_FALSE(fs::exists(dir / "x.xml"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
    files += entry.path().extension() != ".db";
  EXPECT_EQ(files, 2);  // kept.csv and the folder, no temporary
}

TEST_F(LogCommands, ARelativeExportPathIsTakenFromTheHomeFolder) {
  seed_small();
  const fs::path home = fs::path(dir_.path()) / "home";
  fs::create_directories(home / "exports");
  ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(h_.ok("export_log",
                  {{"sessionId", "small"}, {"format", "json"}, {"path", "exports/log.json"}}),
            nullptr);
  // Pretty JSON begins with a bracket, a newline and a two-space indent.
  EXPECT_EQ(read_file(home / "exports" / "log.json").substr(0, 4), "[\n  ");
}

TEST_F(LogCommands, ADatabaseFailureIsReportedBeforeTheFormat) {
  // Once log_data is gone, every command reports the database error. Export reports it even though
  // xml is not a valid format, so the query fails before the format is checked.
  h_.exec("DROP TABLE log_data;");
  const std::string missing = "DB error: no such table: log_data";
  EXPECT_EQ(h_.err("get_log_data", {{"sessionId", "s"}}), missing);
  EXPECT_EQ(h_.err("list_log_sessions"), missing);
  EXPECT_EQ(h_.err("export_log", {{"sessionId", "s"}, {"format", "xml"}, {"path", "/tmp/x"}}),
            missing);
  EXPECT_EQ(h_.err("delete_log_session", {{"sessionId", "s"}}), missing);
}

}  // namespace
}  // namespace plovarin::logging
