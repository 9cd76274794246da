// The golden copy of the built-in catalogue, as the catalogue and seeding tests read it.
#pragma once

#include <string>
#include <vector>

#ifndef PLOVARIN_SOURCE_DIR
#error "PLOVARIN_SOURCE_DIR must name the repository root"
#endif

namespace plovarin::testing {

inline constexpr const char* kGoldenPath =
    PLOVARIN_SOURCE_DIR "/tests/device_templates/catalogue_golden/builtin_templates.tsv";

// The fields of one line between `sep`s; an empty field stays.
inline std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::string::size_type from = 0;
  while (true) {
    const auto at = line.find(sep, from);
    fields.push_back(line.substr(from, at - from));
    if (at == std::string::npos) return fields;
    from = at + 1;
  }
}

}  // namespace plovarin::testing
