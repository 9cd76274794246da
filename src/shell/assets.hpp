#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plovarin::shell {

// One embedded page file: its path ("/index.html"), media type and one brotli stream.
struct Asset {
  const char* path;
  const char* media_type;
  const unsigned char* data;
  size_t size;
  size_t unpacked_size;
};

// A fixed table of page files, as the embedding tool writes it.
struct AssetTable {
  const Asset* entries = nullptr;
  size_t count = 0;
};

constexpr std::string_view kEntryDocument = "/index.html";

// The page files compiled into this build; empty when the page was not built.
AssetTable embedded_assets();

// The entry of `path` by exact match; the root, the empty path and unknown paths give the
// entry document. Null only when the table has no entry document.
const Asset* find_asset(const AssetTable& table, std::string_view path);

// The file's bytes, or nullopt when its stream is damaged or unpacks to another size.
std::optional<std::string> unpack_asset(const Asset& asset);

// The media type served for a file name, by its extension.
std::string_view media_type_for(std::string_view path);

// The address the window loads, and the only one it may navigate to.
constexpr std::string_view kOwnOrigin = "app://localhost/";

// True for an address of the embedded page; the web view refuses every other navigation.
bool is_own_page(std::string_view uri);

// True for a web address (http or https), which a new-window request hands to the browser.
bool is_web_address(std::string_view uri);

// The compiled-in configuration of the application.
struct WindowConfig {
  const char* label;
  const char* title;
  const char* entry;  // path inside the asset table
  int width;
  int height;
  int min_width;
  int min_height;
};

constexpr int kIconSide = 32;
using IconPixels = std::array<uint8_t, kIconSide * kIconSide * 4>;  // RGBA rows

struct AppContext {
  const char* product_name;
  const char* version;
  const char* identifier;
  const char* description;
  const char* authors;
  WindowConfig window;
  IconPixels default_icon;
  AssetTable assets;
};

// Builds the context from its compiled-in values and the given asset table.
AppContext generated_context(AssetTable assets);

// The per-user data directory of the application inside the platform's data directory.
std::string app_data_dir(std::string_view user_data_dir, const AppContext& context);

}  // namespace plovarin::shell
