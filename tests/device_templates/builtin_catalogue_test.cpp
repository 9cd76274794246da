/*
 * Compares the built-in device template catalogue, field by field, with a golden tab-separated
 * copy, and checks its counts, its unique ids, a UTF-8 unit and that each call returns values of
 * its own. load_golden rebuilds DeviceTemplate values from the file: each T line starts a template
 * and each R line after it adds a register to that template. The register count declared on the T
 * line is kept aside so a truncated golden file is caught. The tests then compare
 * builtin_templates() with those values in catalogue order.
 */
#include "commands/device_templates/builtin_catalogue.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "golden_file.hpp"

namespace plovarin::device_templates {
namespace {

using plovarin::testing::kGoldenPath;
using plovarin::testing::split;

// Parses the whole text as a T with from_chars; a partial parse or a non-number records a failure
// but still returns the value, so loading goes on and later lines are still checked.
template <typename T>
T number(const std::string& text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    ADD_FAILURE() << "not a number in golden file: '" << text << "'";
  }
  return value;
}

// The golden copy: a "T" line per template (its fields in record order, the register list given
// as its length and the tags joined by commas) followed by an "R" line per register.
struct Golden {
  std::vector<DeviceTemplate> templates;
  // One per template, in the same order: the register count its T line declares, compared later
  // with the R lines actually read.
  std::vector<uint64_t> declared_counts;
};

Golden load_golden() {
  Golden golden;
  std::ifstream in(kGoldenPath, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot open " << kGoldenPath;
  std::string line;
  // line_no counts blank and comment lines too, so every failure message points at the file's own
  // line.
  for (int line_no = 1; std::getline(in, line); ++line_no) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split(line, '\t');
    // T lines have 14 fields: f[10] is the register count and f[11] the comma-joined tags; since
    // split keeps empty fields, an empty tag field gives one empty tag.
    if (f[0] == "T" && f.size() == 14) {
      golden.templates.push_back(DeviceTemplate{
          .id = f[1],
          .manufacturer = f[2],
          .model = f[3],
          .description = f[4],
          .category = f[5],
          .protocol = f[6],
          .default_baud = number<uint32_t>(f[7]),
          .default_parity = f[8],
          .default_slave_id = static_cast<uint8_t>(number<unsigned>(f[9])),
          .registers = {},
          .tags = split(f[11], ','),
          .source = f[12],
          .version = f[13],
      });
      golden.declared_counts.push_back(number<uint64_t>(f[10]));
    } else if (f[0] == "R" && f.size() == 12 && !golden.templates.empty() &&
               golden.templates.back().id == f[1]) {
      auto& registers = golden.templates.back().registers;
      // f[2] is the register's 1-based position, so the third R line of a template must say 3.
      EXPECT_EQ(number<size_t>(f[2]), registers.size() + 1) << "line " << line_no;
      registers.push_back(TemplateRegister{
          .address = static_cast<uint16_t>(number<unsigned>(f[3])),
          .function_code = static_cast<uint8_t>(number<unsigned>(f[4])),
          .data_type = f[5],
          .byte_order = f[6],
          .label = f[7],
          .unit = f[8],
          .scale = number<double>(f[9]),
          .description = f[10],
          .group = f[11],
      });
    } else {
      ADD_FAILURE() << "malformed golden line " << line_no << ": " << line;
    }
  }
  return golden;
}

TEST(BuiltinCatalogue, EveryFieldOfEveryTemplateAndRegisterEqualsTheGoldenCopy) {
  const Golden golden = load_golden();
  ASSERT_EQ(golden.templates.size(), 5u);
  for (size_t i = 0; i < golden.templates.size(); ++i) {
    // A mismatch here means the golden file itself is short or long, not that the catalogue is
    // wrong.
    EXPECT_EQ(golden.templates[i].registers.size(), golden.declared_counts[i])
        << "golden file for " << golden.templates[i].id << " is incomplete";
  }

  const auto actual = builtin_templates();
  ASSERT_EQ(actual.size(), golden.templates.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const DeviceTemplate& got = actual[i];
    const DeviceTemplate& want = golden.templates[i];
    SCOPED_TRACE("template #" + std::to_string(i + 1) + " " + want.id);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.manufacturer, want.manufacturer);
    EXPECT_EQ(got.model, want.model);
    EXPECT_EQ(got.description, want.description);
    EXPECT_EQ(got.category, want.category);
    EXPECT_EQ(got.protocol, want.protocol);
    EXPECT_EQ(got.default_baud, want.default_baud);
    EXPECT_EQ(got.default_parity, want.default_parity);
    EXPECT_EQ(int{got.default_slave_id}, int{want.default_slave_id});
    EXPECT_EQ(got.tags, want.tags);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.version, want.version);
    // ASSERT ends the whole test on a size mismatch, so the register loop never indexes past
    // either list.
    ASSERT_EQ(got.registers.size(), want.registers.size());
    for (size_t k = 0; k < got.registers.size(); ++k) {
      const TemplateRegister& g = got.registers[k];
      const TemplateRegister& w = want.registers[k];
      SCOPED_TRACE("register #" + std::to_string(k + 1) + " " + w.label);
      EXPECT_EQ(g.address, w.address);
      EXPECT_EQ(int{g.function_code}, int{w.function_code});
      EXPECT_EQ(g.data_type, w.data_type);
      EXPECT_EQ(g.byte_order, w.byte_order);
      EXPECT_EQ(g.label, w.label);
      EXPECT_EQ(g.unit, w.unit);
      EXPECT_EQ(g.scale, w.scale);  // exact: the scales are small whole numbers
      EXPECT_EQ(g.description, w.description);
      EXPECT_EQ(g.group, w.group);
    }
  }
}

TEST(BuiltinCatalogue, HoldsFiveTemplatesWith173RegistersUnderUniqueIds) {
  const auto templates = builtin_templates();
  ASSERT_EQ(templates.size(), 5u);

  // Per template, in catalogue order; 28 + 79 + 22 + 25 + 19 = 173.
  const std::vector<size_t> register_counts = {28, 79, 22, 25, 19};
  const std::vector<size_t> tag_counts = {5, 6, 5, 6, 7};
  size_t total = 0;
  std::set<std::string> ids;
  for (size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i].registers.size(), register_counts[i]) << templates[i].id;
    EXPECT_EQ(templates[i].tags.size(), tag_counts[i]) << templates[i].id;
    total += templates[i].registers.size();
    EXPECT_TRUE(ids.insert(templates[i].id).second) << "duplicate id " << templates[i].id;
  }
  EXPECT_EQ(total, 173u);

  // The degree sign is U+00B0 in UTF-8, not a Latin-1 byte or a look-alike.
  EXPECT_EQ(templates[1].registers[18].unit, "\xC2\xB0");
}

// Changing one returned copy must not show in any later call; the comparison relies on
// DeviceTemplate's operator==.
TEST(BuiltinCatalogue, EachCallYieldsValuesOfItsOwn) {
  auto first = builtin_templates();
  const auto pristine = builtin_templates();
  first[0].registers.clear();
  first[4].tags.push_back("changed");
  EXPECT_EQ(builtin_templates(), pristine);
}

}  // namespace
}  // namespace plovarin::device_templates
