/*
 * Runs each profile command through a CommandHarness rooted in its own temporary directory, since
 * gtest builds a new fixture for every test. Each test reads the results back only through
 * commands such as list_profiles and load_profile. The commands are checked for id handling,
 * replacement, sort order, export and import, refused arguments, and rows that were written
 * straight into the profiles table.
 */
#include <gtest/gtest.h>

#include <string>

#include "command_harness.hpp"

namespace plovarin::templates {
namespace {

using plovarin::testing::CommandHarness;
using plovarin::testing::starts_with;
using plovarin::testing::TempDir;

// Builds a minimal TCP profile with no registers. The id defaults to JSON null, so save_profile
// has to make a new id (see SaveWithoutIdMakesANewProfileEachTime), while a string id names the
// row to write.
Json profile(const std::string& name, Json id = nullptr) {
  return Json{
      {"id", id},        {"name", name},  {"conn_type", "tcp"},        {"tcp_ip", "127.0.0.1"},
      {"tcp_port", 502}, {"slave_id", 1}, {"registers", Json::array()}};
}

// Keeps the order of the reply, so the sort order can be checked element by element.
std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p["name"].get<std::string>());
  return out;
}

class ProfileCommands : public ::testing::Test {
 protected:
  TempDir dir;
  CommandHarness host{dir.path()};
};

TEST_F(ProfileCommands, SaveWithoutIdMakesANewProfileEachTime) {
  const Json first = host.ok("save_profile", {{"profile", profile("Same")}});
  const Json second = host.ok("save_profile", {{"profile", profile("Same")}});
  ASSERT_TRUE(first.is_string() && second.is_string());
  // A generated id is a 36-character string, and the second save of the same profile gets a
  // different one.
  EXPECT_EQ(first.get<std::string>().size(), 36u);
  EXPECT_NE(first, second);
  EXPECT_EQ(names(host.ok("list_profiles")), (std::vector<std::string>{"Same", "Same"}));
}

TEST_F(ProfileCommands, SaveWithAnIdReplacesTheWholeRow) {
  EXPECT_EQ(host.ok("save_profile", {{"profile", profile("Old", "p1")}}), "p1");
  Json replacement = profile("New", "p1");
  // The register is given in its four-value array form. The listing in the next assertion shows
  // that it comes back as an object with named keys.
  replacement["registers"] = Json::array({Json::array({0, 4, "Float32", "V"})});
  EXPECT_EQ(host.ok("save_profile", {{"profile", replacement}}), "p1");

  const Json list = host.ok("list_profiles");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "New");
  EXPECT_EQ(list[0]["registers"].dump(),
            R"([{"address":0,"function_code":4,"data_type":"Float32","label":"V"}])");

  // The empty text is an id like any other.
  EXPECT_EQ(host.ok("save_profile", {{"profile", profile("Empty", "")}}), "");
  // The id "" is stored and found again like any other id.
  EXPECT_EQ(host.ok("load_profile", {{"id", ""}})["name"], "Empty");
}

TEST_F(ProfileCommands, LoadDeleteAndExportOfAMissingId) {
  // The whole message is compared here, including the text that follows the "Profile not found: "
  // prefix.
  EXPECT_EQ(host.err("load_profile", {{"id", "nope"}}),
            "Profile not found: Query returned no rows");
  EXPECT_TRUE(starts_with(host.err("export_profile", {{"id", "nope"}}), "Profile not found: "));
  // Deleting an id that does not exist is not an error; the reply is null, the same as for a real
  // delete.
  EXPECT_EQ(host.ok("delete_profile", {{"id", "nope"}}), nullptr);
}

TEST_F(ProfileCommands, DeleteRemovesTheRow) {
  host.ok("save_profile", {{"profile", profile("Gone", "g")}});
  EXPECT_EQ(host.ok("delete_profile", {{"id", "g"}}), nullptr);
  EXPECT_TRUE(host.ok("list_profiles").empty());
}

TEST_F(ProfileCommands, ListSortsByNameBytes) {
  for (const char* name : {"beta", "alpha", "Beta"})
    host.ok("save_profile", {{"profile", profile(name)}});
  // Names sort by byte value, so "Beta" (0x42) comes before "alpha" (0x61), and "alpha" comes
  // before "beta".
  EXPECT_EQ(names(host.ok("list_profiles")), (std::vector<std::string>{"Beta", "alpha", "beta"}));
}

TEST_F(ProfileCommands, AnExportedProfileImportsAsASecondProfile) {
  Json original = profile("Meter", "orig");
  original["rtu_port"] = "/dev/ttyUSB0";
  original["registers"] = Json::array({Json::array({3, 3, "Int16", "T"})});
  host.ok("save_profile", {{"profile", original}});
  const Json text = host.ok("export_profile", {{"id", "orig"}});
  ASSERT_TRUE(text.is_string());

  // The text still carries the id "orig", but the import returns a different id. Both rows stay,
  // as the count of 2 shows.
  const Json id = host.ok("import_profile", {{"json", text}});
  ASSERT_TRUE(id.is_string());
  EXPECT_NE(id, "orig");
  Json copy = host.ok("load_profile", {{"id", id}});
  Json first = host.ok("load_profile", {{"id", "orig"}});
  EXPECT_EQ(host.ok("list_profiles").size(), 2u);
  // The ids are removed because they must differ. Every other field, including rtu_port and the
  // register, must match after the round trip.
  copy.erase("id");
  first.erase("id");
  EXPECT_EQ(copy, first);
  EXPECT_EQ(first["rtu_port"], "/dev/ttyUSB0");
}

TEST_F(ProfileCommands, ImportReadsTheTextStrictlyAndAlwaysMakesANewId) {
  // An integer id is refused rather than turned into text.
  EXPECT_TRUE(
      starts_with(host.err("import_profile", {{"json", R"({"id": 7, "name": "n", "conn_type": "tcp",
               "slave_id": 1, "registers": []})"}}),
                  "Invalid JSON: invalid type: integer `7`"));
  EXPECT_TRUE(starts_with(host.err("import_profile", {{"json", "not json"}}), "Invalid JSON: "));
  // Neither refused import left a row behind.
  EXPECT_TRUE(host.ok("list_profiles").empty());

  const Json id = host.ok("import_profile", {{"json", R"({"id": "keep-me", "name": "n",
               "conn_type": "tcp", "slave_id": 1, "registers": []})"}});
  // The id in the imported text is ignored. The new id has the generated length, and "keep-me" is
  // never stored.
  EXPECT_NE(id, "keep-me");
  EXPECT_EQ(id.get<std::string>().size(), 36u);
  EXPECT_TRUE(starts_with(host.err("load_profile", {{"id", "keep-me"}}), "Profile not found: "));

  // The eleven-value array form is also accepted by import.
  EXPECT_TRUE(host.ok("import_profile", {{"json", R"([null, "arr", "rtu", null, null,
               "/dev/ttyS0", 9600, "Even", 1, 7, []])"}})
                  .is_string());
}

TEST_F(ProfileCommands, ARefusedProfileArgumentStoresNothing) {
  Json bad = profile("Bad");
  // 65536 is one more than the largest u16, 65535.
  bad["tcp_port"] = 65536;
  const std::string error = host.err("save_profile", {{"profile", bad}});
  // The error names the argument "profile" as well as the cause. The second check below shows that
  // a request with no "profile" argument is refused too.
  EXPECT_NE(error.find("profile"), std::string::npos) << error;
  EXPECT_NE(error.find("invalid value: integer `65536`, expected u16"), std::string::npos) << error;
  EXPECT_FALSE(host.err("save_profile", Json::object()).empty());
  EXPECT_TRUE(host.ok("list_profiles").empty());
}

TEST_F(ProfileCommands, TextsWithNulAndNonAsciiRoundTrip) {
  // The explicit length of 10 keeps the bytes after the embedded NUL. Without it, the string would
  // end at 'A'.
  const std::string name("A\0B ° \xE2\x82\xAC", 10);
  host.ok("save_profile", {{"profile", profile(name, "nul")}});
  EXPECT_EQ(host.ok("load_profile", {{"id", "nul"}})["name"], name);
}

// Rows written by another program: the row reader checks storage classes.
TEST_F(ProfileCommands, RowsAreReadByStorageClass) {
  // The columns are, in order: id, name, conn_type, tcp_ip, tcp_port, rtu_port, rtu_baud,
  // rtu_parity, rtu_stop_bits, slave_id, registers. Index 6 is rtu_baud, which is where the row
  // 'word' holds text.
  host.exec(
      "INSERT INTO profiles VALUES ('wide', 'Wide', 'tcp', NULL, 70000, NULL, NULL, NULL, 258, "
      "300, '[]');"
      "INSERT INTO profiles VALUES ('word', 'Word', 'rtu', NULL, NULL, NULL, 'fast', NULL, NULL, "
      "1, '[]');"
      "INSERT INTO profiles VALUES (NULL, 'NoId', 'tcp', NULL, NULL, NULL, NULL, NULL, NULL, 1, "
      "'[]');"
      "INSERT INTO profiles VALUES ('real', 'Real', 'tcp', NULL, 502.5, NULL, NULL, NULL, NULL, 1, "
      "'[]');"
      "INSERT INTO profiles VALUES ('blob', 'Blob', 'tcp', NULL, NULL, NULL, NULL, NULL, NULL, 1, "
      "x'5b5d');"
      "INSERT INTO profiles VALUES ('notjson', 'NotJson', 'tcp', NULL, NULL, NULL, NULL, NULL, "
      "NULL, 1, 'not json');"
      "INSERT INTO profiles VALUES ('object', 'Object', 'tcp', NULL, NULL, NULL, NULL, NULL, "
      "NULL, 1, '{}');"
      "INSERT INTO profiles VALUES ('nolabel', 'NoLabel', 'tcp', NULL, NULL, NULL, NULL, NULL, "
      "NULL, 1, '[{\"address\":1,\"function_code\":3,\"data_type\":\"Int16\"}]');");

  // Low bits are kept; a word, a real, a blob or a NULL id leave the row out of the list.
  EXPECT_EQ(names(host.ok("list_profiles")),
            (std::vector<std::string>{"NoLabel", "NotJson", "Object", "Wide"}));
  const Json wide = host.ok("load_profile", {{"id", "wide"}});
  // 70000 - 65536 = 4464, so tcp_port keeps its low 16 bits.
  EXPECT_EQ(wide["tcp_port"], 4464);
  // 258 - 256 = 2, so rtu_stop_bits keeps its low 8 bits.
  EXPECT_EQ(wide["rtu_stop_bits"], 2);
  // 300 - 256 = 44, so slave_id keeps its low 8 bits.
  EXPECT_EQ(wide["slave_id"], 44);

  // A text value in an integer column is refused on load, and the message names the column by its
  // index and its name.
  EXPECT_EQ(host.err("load_profile", {{"id", "word"}}),
            "Profile not found: Invalid column type Text at index 6, name rtu_baud");
  // A blob in the registers column is refused on load, even though its bytes are "[]".
  EXPECT_TRUE(starts_with(host.err("load_profile", {{"id", "blob"}}), "Profile not found: "));
  // Register text that is not JSON, is not an array, or lacks a label loads as an empty list
  // instead of failing.
  for (const char* id : {"notjson", "object", "nolabel"}) {
    EXPECT_EQ(host.ok("load_profile", {{"id", id}})["registers"], Json::array()) << id;
  }
  // The export uses the same fallback, so the text it writes holds "registers": [].
  const std::string exported = host.ok("export_profile", {{"id", "notjson"}});
  EXPECT_NE(exported.find("\"registers\": []"), std::string::npos) << exported;
}

TEST_F(ProfileCommands, AnEmptyRegisterListIsStoredAsEmptyBrackets) {
  host.ok("save_profile", {{"profile", profile("E", "e")}});
  std::string error;
  // Reads the column directly to show that an empty list is stored as the text "[]", not as NULL.
  db::Statement stmt = host.conn().prepare("SELECT registers FROM profiles WHERE id = 'e'", error);
  ASSERT_EQ(stmt.step(), SQLITE_ROW);
  EXPECT_EQ(stmt.column_text(0), "[]");
}

}  // namespace
}  // namespace plovarin::templates
