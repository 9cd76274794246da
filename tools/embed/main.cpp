// Writes the page build as a C++ asset table: every file under the input directory becomes
// one brotli stream (quality 11) with its path and media type. A missing input directory
// gives an empty table, so the back end builds before the page does.
//
//   plovarin-embed --input ui/dist --output embedded_assets.cpp
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "shell/assets.hpp"

namespace fs = std::filesystem;

namespace {

// Holds one file to embed. path is relative to the input root, with a leading slash and forward
// slashes.
struct File {
  std::string path;  // "/assets/index.js"
  std::string bytes;
};

// Returns nullopt if the file cannot be opened or if reading hits a stream error. Reaching the end
// of the file is not treated as an error.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> compress(const std::string& bytes) {
  // Sizes the buffer to the encoder's bound for the worst case. size goes in as the room available
  // and comes back as the bytes written.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  size_t size = out.size();
  // 11 is the highest brotli quality. It is the slowest setting, which is acceptable for a
  // build-time step.
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

// A C++ string literal for any bytes.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// If the root does not exist, this returns true with no files, so generate writes an empty table.
// Entries that are not regular files, such as directories, are skipped. Any error while listing or
// reading stops the whole run.
bool collect(const fs::path& root, std::vector<File>& files, std::string& error) {
  std::error_code ec;
  if (!fs::exists(root, ec)) return true;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto bytes = read_file(it->path());
    if (!bytes) {
      error = "cannot read " + it->path().string();
      return false;
    }
    files.push_back({"/" + it->path().lexically_relative(root).generic_string(), *bytes});
  }
  if (ec) {
    error = "cannot list " + root.string() + ": " + ec.message();
    return false;
  }
  // Sorting by path makes the generated source the same on every run, whatever order the directory
  // listing gives.
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.path < b.path; });
  return true;
}

bool generate(const std::vector<File>& files, std::string& source, std::string& error) {
  std::ostringstream out;
  out << "// Written by plovarin-embed at build time.\n"
         "#include \"shell/assets.hpp\"\n\n"
         "namespace plovarin::shell {\n";
  // With no files there are no arrays to declare, so embedded_assets returns an empty table.
  if (files.empty()) {
    out << "\nAssetTable embedded_assets() { return {}; }\n\n}  // namespace plovarin::shell\n";
    source = out.str();
    return true;
  }
  out << "namespace {\n";
  std::vector<std::string> streams;
  for (size_t i = 0; i < files.size(); ++i) {
    auto stream = compress(files[i].bytes);
    if (!stream) {
      error = "cannot compress " + files[i].path;
      return false;
    }
    // The table must unpack to what was read, or the build stops here.
    const plovarin::shell::Asset check{"", "",
                                       reinterpret_cast<const unsigned char*>(stream->data()),
                                       stream->size(), files[i].bytes.size()};
    const auto unpacked = plovarin::shell::unpack_asset(check);
    if (!unpacked || *unpacked != files[i].bytes) {
      error = "brotli round trip failed for " + files[i].path;
      return false;
    }
    out << "\nconst unsigned char kAsset" << i << "[] = {";
    for (size_t k = 0; k < stream->size(); ++k) {
      // Starts a new source line every 20 bytes to keep the generated lines short.
      if (k % 20 == 0) out << "\n   ";
      out << ' ' << static_cast<unsigned>(static_cast<unsigned char>((*stream)[k])) << ',';
    }
    out << "\n};\n";
    // Keeps each stream so that its compressed size can be written into the table after the
    // arrays.
    streams.push_back(std::move(*stream));
  }
  out << "\nconst Asset kAssets[] = {\n";
  for (size_t i = 0; i < files.size(); ++i) {
    // Each entry holds the path, the media type, the byte array, the compressed size and the
    // original size, in that order. The original size is what the check above passed to
    // unpack_asset.
    out << "    {" << literal(files[i].path) << ", "
        << literal(std::string(plovarin::shell::media_type_for(files[i].path))) << ", kAsset" << i
        << ", " << streams[i].size() << ", " << files[i].bytes.size() << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
         "AssetTable embedded_assets() { return {kAssets, "
      << files.size() << "}; }\n\n}  // namespace plovarin::shell\n";
  source = out.str();
  return true;
}

int usage() {
  std::fputs("usage: plovarin-embed --input DIR --output FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  // Options come in pairs. An unknown argument, or an option with no value after it, prints the
  // usage text and exits with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--input" && i + 1 < argc)
      input = argv[++i];
    else if (arg == "--output" && i + 1 < argc)
      output = argv[++i];
    else
      return usage();
  }
  if (input.empty() || output.empty()) return usage();

  std::vector<File> files;
  std::string error, source;
  if (!collect(input, files, error) || !generate(files, source, error)) {
    std::fprintf(stderr, "plovarin-embed: %s\n", error.c_str());
    return 1;
  }
  // Writes to a temporary file first and then renames it. If writing fails, the existing output
  // file is left as it was.
  const std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << source;
    // Flushing before the stream closes lets a write failure be seen and reported.
    if (!out.flush()) {
      std::fprintf(stderr, "plovarin-embed: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  fs::rename(temp, output, ec);
  if (ec) {
    std::fprintf(stderr, "plovarin-embed: cannot write %s: %s\n", output.c_str(),
                 ec.message().c_str());
    return 1;
  }
  return 0;
}
