/*
 * Drives the device-template commands through a CommandHarness that works on a fresh temporary
 * directory for each test. host.ok is used where the command's JSON result is checked, and
 * host.err where its error text is checked. The store starts with the five built-in templates of
 * kBuiltinListOrder, and user templates built by user_template are saved before they are listed,
 * loaded, exported, imported or deleted. The last tests bypass the commands, using host.exec and
 * host.conn() to write and read raw rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../templates/command_harness.hpp"

namespace plovarin::device_templates {
namespace {

using plovarin::testing::CommandHarness;
using plovarin::testing::starts_with;
using plovarin::testing::TempDir;

// Builds a complete thirteen-field template with one register in its nine-value array form. The
// description and tags defaults let the search tests vary only the text being matched.
Json user_template(const std::string& id, const std::string& model,
                   const std::string& description = "Een meter", Json tags = {"x"}) {
  return Json{
      {"id", id},
      {"manufacturer", "Acme"},
      {"model", model},
      {"description", description},
      {"category", "other"},
      {"protocol", "tcp"},
      {"default_baud", 9600},
      {"default_parity", "N"},
      {"default_slave_id", 1},
      {"registers", Json::array({Json::array({0, 3, "uint16", "AB", "L", "", 1, "d", "g"})})},
      {"tags", tags},
      {"source", "user"},
      {"version", "1.0"}};
}

// Keeps the listing's order, so an equality check on the result also checks how list_templates
// ordered the rows.
std::vector<std::string> ids(const Json& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t["id"].get<std::string>());
  return out;
}

// Ids of the built-in templates, in the order an unfiltered list_templates returns them.
const std::vector<std::string> kBuiltinListOrder = {
    "abb-b23-b24", "eastron-sdm120", "eastron-sdm230", "eastron-sdm630", "eastron-sdm72d-m"};

class TemplateCommands : public ::testing::Test {
 protected:
  std::vector<std::string> list(Json args = Json::object()) {
    return ids(host.ok("list_templates", args));
  }

  // dir is declared before host because members are built in declaration order, and host needs
  // dir.path() at construction.
  TempDir dir;
  CommandHarness host{dir.path()};
};

TEST_F(TemplateCommands, CategoryFilterIsExactUnlessAllOrEmpty) {
  host.ok("save_user_template", {{"template", user_template("u1", "Z1")}});
  std::vector<std::string> everything = kBuiltinListOrder;
  everything.insert(everything.begin(), "u1");  // "Acme" sorts before "Eastron", after "ABB"
  // After the insert, u1 is at index 0 and the first built-in is at index 1; the swap trades them,
  // leaving u1 second.
  std::swap(everything[0], everything[1]);
  // Each of these must act as no filter: missing keys, "all", an empty string, explicit nulls and
  // an empty search.
  for (const Json& args :
       {Json::object(), Json{{"category", "all"}}, Json{{"category", ""}},
        Json{{"category", nullptr}, {"search", nullptr}}, Json{{"search", ""}}}) {
    EXPECT_EQ(list(args), everything) << args.dump();
  }
  EXPECT_EQ(list({{"category", "other"}}), std::vector<std::string>{"u1"});
  EXPECT_EQ(list({{"category", "energy-meter"}}), kBuiltinListOrder);
  // Category matching is case-sensitive, unlike search, and an unknown category yields an empty
  // list rather than an error.
  EXPECT_TRUE(list({{"category", "Energy-meter"}}).empty());
  EXPECT_TRUE(list({{"category", "heat-pump"}}).empty());
}

TEST_F(TemplateCommands, SearchFoldsCaseAndKeepsLikeWildcards) {
  host.ok("save_user_template",
          {{"template", user_template("nospace", "Z1", "Zonder-spatie", {"x"})}});
  host.ok("save_user_template", {{"template", user_template("cafe", "Z2", "Koffie-café", {"y"})}});
  host.ok("save_user_template", {{"template", user_template("upper", "Z3", "KOFFIE-CAFÉ", {"y"})}});

  EXPECT_EQ(list({{"search", "kwh"}}), kBuiltinListOrder);  // the tag "kWh"
  EXPECT_EQ(list({{"search", "KWH"}}), kBuiltinListOrder);
  EXPECT_EQ(list({{"search", "sdm6"}}), std::vector<std::string>{"eastron-sdm630"});
  // Both LIKE wildcards reach the pattern unescaped, so each one matches all eight templates: the
  // five built-ins plus the three saved above.
  EXPECT_EQ(list({{"search", "%"}}).size(), 8u);
  EXPECT_EQ(list({{"search", "_"}}).size(), 8u);
  // Not trimmed: one space matches only texts that hold one.
  const auto spaced = list({{"search", " "}});
  // None of the three saved templates holds a space in any field, so only built-ins match.
  EXPECT_EQ(spaced, kBuiltinListOrder);
  // Beyond ASCII the search text is folded, the stored text only in its ASCII letters.
  EXPECT_EQ(list({{"search", "CAFÉ"}}), std::vector<std::string>{"cafe"});
  // Worked: "CAFÉ" folds to "café", while the stored "KOFFIE-CAFÉ" folds only to "koffie-cafÉ", so
  // upper is found by neither spelling.
  EXPECT_EQ(list({{"search", "café"}}), std::vector<std::string>{"cafe"});
  // Quotes and SQL in the search are only text.
  EXPECT_TRUE(list({{"search", "' OR 1=1 --"}}).empty());
  // Double quotes stay part of the text, and this still matches cafe and upper, whose tags are
  // stored as JSON text holding the quoted y.
  EXPECT_EQ(list({{"search", "\"y\""}}), (std::vector<std::string>{"cafe", "upper"}));
  // Filters combine: kwh matches only built-ins and category other matches only saved templates,
  // so nothing satisfies both.
  EXPECT_EQ(list({{"search", "kwh"}, {"category", "other"}}), std::vector<std::string>{});
}

TEST_F(TemplateCommands, LoadAndExportOfAMissingId) {
  // The load error appends the storage layer's own message after the fixed prefix; export is
  // checked only for the prefix.
  EXPECT_EQ(host.err("load_template", {{"id", "nope"}}),
            "Template not found: Query returned no rows");
  EXPECT_TRUE(starts_with(host.err("export_template", {{"id", "nope"}}), "Template not found: "));
}

TEST_F(TemplateCommands, DeleteRefusesBuiltinsAndMissingIds) {
  EXPECT_EQ(host.err("delete_user_template", {{"id", "eastron-sdm630"}}),
            "Cannot delete built-in templates");
  // The refused delete leaves the built-in intact, still loadable with all 79 registers.
  EXPECT_EQ(host.ok("load_template", {{"id", "eastron-sdm630"}})["registers"].size(), 79u);
  EXPECT_TRUE(starts_with(host.err("delete_user_template", {{"id", "nope"}}), "Not found: "));

  host.ok("save_user_template", {{"template", user_template("mine", "M")}});
  // A successful delete returns null, and repeating it fails, which shows the row is gone.
  EXPECT_EQ(host.ok("delete_user_template", {{"id", "mine"}}), nullptr);
  EXPECT_TRUE(starts_with(host.err("delete_user_template", {{"id", "mine"}}), "Not found: "));
}

TEST_F(TemplateCommands, SaveKeepsAGivenIdMakesNewOnesAndAlwaysStoresUser) {
  Json builtin_claim = user_template("", "New");
  builtin_claim["source"] = "builtin";
  const Json a = host.ok("save_user_template", {{"template", builtin_claim}});
  const Json b = host.ok("save_user_template", {{"template", builtin_claim}});
  ASSERT_TRUE(a.is_string() && b.is_string());
  EXPECT_NE(a, b);
  // Each save with an empty id returns a new 36-character id, and the two ids differ; the source
  // "builtin" set above is replaced by "user".
  EXPECT_EQ(a.get<std::string>().size(), 36u);
  EXPECT_EQ(host.ok("load_template", {{"id", a}})["source"], "user");
  // A non-empty id, even a single space, is kept and returned as given.
  EXPECT_EQ(host.ok("save_user_template", {{"template", user_template(" ", "Space")}}), " ");

  // Saved under a built-in id, the row becomes the user's and can be deleted.
  EXPECT_EQ(host.ok("save_user_template", {{"template", user_template("abb-b23-b24", "Mine")}}),
            "abb-b23-b24");
  // Saving under a built-in id replaces that row instead of adding one, so it loads with the new
  // model and the user source.
  const Json replaced = host.ok("load_template", {{"id", "abb-b23-b24"}});
  EXPECT_EQ(replaced["model"], "Mine");
  EXPECT_EQ(replaced["source"], "user");
  EXPECT_EQ(host.ok("delete_user_template", {{"id", "abb-b23-b24"}}), nullptr);
}

TEST_F(TemplateCommands, ARefusedTemplateArgumentStoresNothing) {
  Json bad = user_template("bad", "B");
  bad.erase("version");
  const std::string error = host.err("save_user_template", {{"template", bad}});
  EXPECT_NE(error.find("template"), std::string::npos) << error;
  EXPECT_NE(error.find("missing field `version`"), std::string::npos) << error;
  Json wide = user_template("bad", "B");
  // 256 is one past the 8-bit range of the unit id, so this save is refused as well.
  wide["default_slave_id"] = 256;
  EXPECT_NE(host.err("save_user_template", {{"template", wide}}).find("expected u8"),
            std::string::npos);
  // Neither refused save left a row behind.
  EXPECT_TRUE(starts_with(host.err("load_template", {{"id", "bad"}}), "Template not found: "));
}

TEST_F(TemplateCommands, AnExportedBuiltinImportsAsASeparateDeletableUserTemplate) {
  const Json text = host.ok("export_template", {{"id", "eastron-sdm120"}});
  ASSERT_TRUE(text.is_string());
  const Json first = host.ok("import_template", {{"json", text}});
  const Json second = host.ok("import_template", {{"json", text}});
  ASSERT_TRUE(first.is_string() && second.is_string());
  // Each import gets its own new id, so importing the same exported text twice yields two separate
  // rows.
  EXPECT_NE(first, second);

  Json copy = host.ok("load_template", {{"id", first}});
  Json original = host.ok("load_template", {{"id", "eastron-sdm120"}});
  EXPECT_EQ(copy["source"], "user");
  // Only id and source may differ between the copy and the built-in; every other field must
  // survive the export and import.
  for (const char* key : {"id", "source"}) {
    copy.erase(key);
    original.erase(key);
  }
  EXPECT_EQ(copy, original);

  EXPECT_EQ(host.ok("delete_user_template", {{"id", first}}), nullptr);
  EXPECT_EQ(host.ok("load_template", {{"id", "eastron-sdm120"}})["source"], "builtin");
}

TEST_F(TemplateCommands, ImportRefusesTextThatIsNoSingleTemplate) {
  const std::string text = host.ok("export_template", {{"id", "abb-b23-b24"}});
  // Trailing text, two templates in a row, a one-element array and empty text are each refused
  // with a positioned parse error.
  for (const std::string& bad :
       {text + " x", text + text, std::string("[") + text + "]", std::string("")}) {
    const std::string error = host.err("import_template", {{"json", bad}});
    EXPECT_TRUE(starts_with(error, "Invalid JSON: ")) << error;
    EXPECT_NE(error.find(" at line "), std::string::npos) << error;
  }
  // All four imports failed without storing anything, so only the five built-ins remain.
  EXPECT_EQ(host.ok("list_templates").size(), 5u);
}

// Rows written by another program.
TEST_F(TemplateCommands, RowsAreReadByStorageClassAndListsWholeOrNotAtAll) {
  // One shared INSERT prefix is placed before each row, so every row lists the thirteen columns in
  // the same order.
  const std::string columns =
      "INSERT INTO device_templates (id, manufacturer, model, description, category, protocol, "
      "default_baud, default_parity, default_slave_id, registers, tags, source, version) VALUES ";
  // Each row probes one storage case. numbers holds integers wider than their fields and arrays of
  // the wrong kind. notjson holds unparsable registers. nogroup holds one valid register beside an
  // incomplete object. word holds text in the baud column, and blob a blob manufacturer.
  host.exec(columns +
            "('numbers', 'Z', 'a', '', 'other', 'rtu', 4294967297, 'N', 257, "
            "'[1,2,3]', '[\"a\",1]', 'user', '1.0');" +
            columns +
            "('notjson', 'Z', 'b', '', 'other', 'rtu', 1, 'N', 1, 'not json', "
            "'[]', 'user', '1.0');" +
            columns +
            "('nogroup', 'Z', 'c', '', 'other', 'rtu', 1, 'N', 1, "
            "'[[0,3,\"uint16\",\"AB\",\"L\",\"\",1,\"d\",\"g\"],{\"address\":1}]', "
            "'[\"t\"]', 'user', '1.0');" +
            columns +
            "('word', 'Z', 'd', '', 'other', 'rtu', 'fast', 'N', 1, '[]', '[]', 'user', "
            "'1.0');" +
            columns +
            "('blob', x'5a', 'e', '', 'other', 'rtu', 1, 'N', 1, '[]', '[]', 'user', "
            "'1.0');");

  Json summaries = Json::object();
  for (const auto& s : host.ok("list_templates", {{"category", "other"}}))
    summaries[s["id"].get<std::string>()] = s;
  // A row whose manufacturer is a blob is left out of the listing entirely.
  EXPECT_FALSE(summaries.contains("blob"));
  // register_count is the length of the stored registers array even when its elements are not
  // registers; tags holding a number are listed as empty.
  EXPECT_EQ(summaries["numbers"]["register_count"], 3);
  EXPECT_EQ(summaries["numbers"]["tags"], Json::array());
  // Unparsable registers text counts as zero, while nogroup counts both of its elements although
  // only one is complete.
  EXPECT_EQ(summaries["notjson"]["register_count"], 0);
  EXPECT_EQ(summaries["nogroup"]["register_count"], 2);
  EXPECT_EQ(summaries["word"]["register_count"], 0);  // the list does not read the baud rate

  const Json numbers = host.ok("load_template", {{"id", "numbers"}});
  // Worked: 4294967297 is 2^32 + 1 and 257 is 256 + 1, so the loaded baud rate and unit id both
  // come back as 1.
  EXPECT_EQ(numbers["default_baud"], 1);
  EXPECT_EQ(numbers["default_slave_id"], 1);
  EXPECT_EQ(numbers["registers"], Json::array());
  EXPECT_EQ(numbers["tags"], Json::array());
  // One incomplete register empties the whole loaded list, although the listing counted two.
  EXPECT_EQ(host.ok("load_template", {{"id", "nogroup"}})["registers"], Json::array());
  // Text in the integer baud column fails the load with the storage error, which names the column
  // by index 6.
  EXPECT_EQ(host.err("load_template", {{"id", "word"}}),
            "Template not found: Invalid column type Text at index 6, name default_baud");
  EXPECT_TRUE(starts_with(host.err("load_template", {{"id", "blob"}}), "Template not found: "));
}

TEST_F(TemplateCommands, AnEmptyTemplateStoresEmptyBrackets) {
  Json empty = user_template("empty", "E");
  empty["registers"] = Json::array();
  empty["tags"] = Json::array();
  host.ok("save_user_template", {{"template", empty}});
  std::string error;
  // Reads the stored columns directly to see their raw text, without the commands' decoding.
  db::Statement stmt = host.conn().prepare(
      "SELECT registers, tags, source FROM device_templates WHERE id = 'empty'", error);
  ASSERT_EQ(stmt.step(), SQLITE_ROW);
  EXPECT_EQ(stmt.column_text(0), "[]");
  EXPECT_EQ(stmt.column_text(1), "[]");
  EXPECT_EQ(stmt.column_text(2), "user");
  EXPECT_EQ(
      host.ok("list_templates", {{"search", "E"}, {"category", "other"}})[0]["register_count"], 0);
}

}  // namespace
}  // namespace plovarin::device_templates
