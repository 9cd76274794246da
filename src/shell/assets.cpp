/*
 * Looks up, unpacks and types the page files embedded in the program, and builds the application's
 * fixed settings. find_asset maps a request path to a table entry, falling back to the entry
 * document, unpack_asset turns that entry's brotli stream into bytes, and media_type_for names the
 * type from the file extension. is_own_page and is_web_address sort addresses by prefix, while
 * generated_context and app_data_dir give the window settings, icon and data directory.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>

namespace plovarin::shell {

const Asset* find_asset(const AssetTable& table, std::string_view path) {
  // The entry document seen during the scan, returned when no exact match exists: /app.js missing
  // from the table gives /index.html.
  const Asset* entry = nullptr;
  for (size_t i = 0; i < table.count; ++i) {
    const Asset& asset = table.entries[i];
    if (path == asset.path) return &asset;
    if (kEntryDocument == asset.path) entry = &asset;
  }
  return entry;
}

std::optional<std::string> unpack_asset(const Asset& asset) {
  std::string out(asset.unpacked_size, '\0');
  // On input the room in out, on output the count of bytes actually written.
  size_t decoded = out.size();
  // A stream longer than recorded fails for want of room; a shorter one fails the size check.
  const auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.unpacked_size)
    return std::nullopt;
  return out;
}

std::string_view media_type_for(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // Only the last path part counts, so a dot in a directory name is ignored: /v1.2/readme has no
  // extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Lowercased, so /assets/App.JS matches js and gives text/javascript.
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"svg", "image/svg+xml"},     {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},      {"ico", "image/x-icon"},      {"woff2", "font/woff2"},
      {"woff", "font/woff"},       {"ttf", "font/ttf"},          {"otf", "font/otf"},
      {"txt", "text/plain"},       {"wasm", "application/wasm"},
  };
  for (const auto& [extension, type] : kTypes)
    if (ext == extension) return type;
  return "application/octet-stream";
}

bool is_own_page(std::string_view uri) {
  // substr clamps to the string's length, so a uri shorter than the origin compares unequal.
  return uri.substr(0, kOwnOrigin.size()) == kOwnOrigin;
}

bool is_web_address(std::string_view uri) {
  const auto has_scheme = [&](std::string_view scheme) {
    if (uri.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return false;
    return true;
  };
  return has_scheme("http://") || has_scheme("https://");
}

AppContext generated_context(AssetTable assets) {
  AppContext context{
      .product_name = "Plovarin Diagnostics",
      .version = "0.1.0",
      .identifier = "com.plovarin.diagnostics",
      .description = "Plovarin Diagnostics - Cross-platform Modbus diagnosis tool",
      .authors = "Plovarin",
      .window = {.label = "main",
                 .title = "Plovarin Diagnostics",
                 .entry = "/index.html",
                 .width = 1280,
                 .height = 800,
                 .min_width = 1024,
                 .min_height = 600},
      .default_icon = {},
      .assets = assets,
  };
  // The accent colour, fully opaque.
  static constexpr uint8_t kPixel[4] = {0x3B, 0x82, 0xF6, 0xFF};
  // i % 4 walks the four channels, repeating the one pixel over all 32 x 32 pixels.
  for (size_t i = 0; i < context.default_icon.size(); ++i) context.default_icon[i] = kPixel[i % 4];
  return context;
}

std::string app_data_dir(std::string_view user_data_dir, const AppContext& context) {
  std::string dir(user_data_dir);
  // Exactly one slash joins the parts: /data and /data/ both give /data/com.plovarin.diagnostics,
  // and an empty directory gives /com.plovarin.diagnostics.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + context.identifier;
}

}  // namespace plovarin::shell
