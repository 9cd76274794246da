/*
 * Runs the embed tool as a child process on a temporary page tree, then reads the C++ source it
 * writes back into path, media type and unpacked bytes. Each result is then compared with the file
 * that was written. read_table gathers the kAssetN byte arrays by regex, then walks the kAssets
 * entries, unescaping the path and media-type literals and unpacking each entry with unpack_asset.
 * A missing input directory must still succeed and produce an empty table.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace plovarin::shell {
namespace {

namespace fs = std::filesystem;

// PLOVARIN_BINARY_DIR comes from the build and names the directory the tool is built in.
const std::string kEmbed = std::string(PLOVARIN_BINARY_DIR) + "/plovarin-embed";

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "plovarin-embed-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern must be a writable buffer.
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_embed(const fs::path& input, const fs::path& output) {
  const std::string command =
      "'" + kEmbed + "' --input '" + input.string() + "' --output '" + output.string() + "'";
  const int status = std::system(command.c_str());
  // Returns the tool's exit code, or -1 when it did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The C++ string literal at text[i] (text[i] is the opening quote), unescaped.
std::string unescape(const std::string& text, size_t& i) {
  std::string out;
  // Stops at the next unescaped quote; on return i is just past the closing quote.
  for (++i; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    ++i;
    // A digit starts an octal escape of up to three digits, so \303 gives byte 0xC3. i moves onto
    // the last digit, and the loop's ++i steps past it.
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      out += static_cast<char>(std::stoi(text.substr(i, 3), nullptr, 8));
      i += 2;
    } else {
      // Any other escaped character, such as \" or \\, stands for itself.
      out += text[i];
    }
  }
  ++i;
  return out;
}

// Reads the generated table back: path -> (media type, unpacked file).
std::map<std::string, std::pair<std::string, std::string>> read_table(const std::string& source) {
  std::map<std::string, std::vector<unsigned char>> arrays;
  const std::regex array(R"(const unsigned char (kAsset\d+)\[\] = \{([^}]*)\};)");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), array);
       it != std::sregex_iterator(); ++it) {
    std::vector<unsigned char> bytes;
    std::string numbers = (*it)[2];
    std::istringstream in(numbers);
    // Values are read as decimal numbers; >> skips spaces, and ignore drops the comma after each
    // value.
    for (unsigned value; in >> value;) {
      bytes.push_back(static_cast<unsigned char>(value));
      in.ignore(1);  // the comma
    }
    arrays[(*it)[1]] = bytes;
  }
  std::map<std::string, std::pair<std::string, std::string>> files;
  const std::string table_start = "const Asset kAssets[] = {";
  size_t i = source.find(table_start);
  if (i == std::string::npos) return files;
  // Each entry opens with {"; i is moved onto the quote so that unescape starts there.
  while ((i = source.find("{\"", i)) != std::string::npos) {
    i += 1;
    const std::string path = unescape(source, i);
    i = source.find('"', i);
    const std::string type = unescape(source, i);
    // After the type literal come the array name, its compressed length and the unpacked length.
    const std::regex rest(R"(^, (kAsset\d+), (\d+), (\d+)\})");
    std::smatch m;
    const std::string tail = source.substr(i, 64);
    if (!std::regex_search(tail, m, rest)) {
      ADD_FAILURE() << "unreadable entry for " << path;
      break;
    }
    // The array's length must match the compressed length the entry records.
    const auto& bytes = arrays[m[1]];
    EXPECT_EQ(bytes.size(), std::stoul(m[2])) << path;
    // The Asset borrows path, type and bytes, which all live until the end of this iteration.
    const Asset asset{path.c_str(), type.c_str(), bytes.data(), bytes.size(), std::stoul(m[3])};
    const auto unpacked = unpack_asset(asset);
    EXPECT_TRUE(unpacked) << path;
    files[path] = {type, unpacked.value_or("")};
  }
  return files;
}

TEST(EmbedTool, EveryFileUnderTheInputRoundTripsWithItsPathAndMediaType) {
  TempDir temp;
  const fs::path page = temp.path / "dist";
  std::string binary;
  for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  const std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html><script src=\"/assets/index.js\"></script>"},
      {"/assets/index.js", std::string(20000, 'a') + "console.log('\"\\\\');"},
      {"/assets/index.css", "body{color:#FAFAFA}"},
      {"/assets/fonts/inter.woff2", binary},
      {"/empty.txt", ""},
      {"/odd name \"qu\\ote\" \xC3\xA9.svg", "<svg/>"},
  };
  for (const auto& [path, bytes] : files) write_file(page / path.substr(1), bytes);
  const fs::path output = temp.path / "embedded_assets.cpp";
  ASSERT_EQ(run_embed(page, output), 0);

  const auto table = read_table(read_file(output));
  ASSERT_EQ(table.size(), files.size());
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(table.count(path));
    EXPECT_EQ(table.at(path).first, media_type_for(path));
    EXPECT_EQ(table.at(path).second, bytes);
  }
}

TEST(EmbedTool, AMissingInputDirectoryGivesAnEmptyTable) {
  TempDir temp;
  const fs::path output = temp.path / "embedded_assets.cpp";
  ASSERT_EQ(run_embed(temp.path / "no-such-dir", output), 0);
  const std::string source = read_file(output);
  EXPECT_NE(source.find("AssetTable embedded_assets() { return {}; }"), std::string::npos)
      << source;
  EXPECT_TRUE(read_table(source).empty());
}

}  // namespace
}  // namespace plovarin::shell
