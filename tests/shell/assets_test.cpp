/*
 * Checks the asset table through small tables of brotli-compressed files. It covers exact-path
 * lookup with a fallback to /index.html, and unpacking that fails when the stream's bytes or
 * recorded sizes disagree. It also covers media types by extension, the embedded page's own table,
 * the generated app context, and which addresses count as the app's own page or as web addresses.
 * TestTable compresses each file and points an Asset at the compressed bytes, so its entries are
 * valid only while it lives.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plovarin::shell {
namespace {

std::string brotli(const std::string& bytes) {
  // The buffer is sized for the worst case brotli can produce, plus some slack, then shrunk to the
  // size the encoder reports.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  // EXPECT is used instead of ASSERT because ASSERT can only be used in a function returning void.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table made the way the embedding tool makes one.
struct TestTable {
  std::vector<std::string> streams;
  std::vector<Asset> entries;

  TestTable(std::initializer_list<std::pair<const char*, std::string>> files) {
    // Reserving first keeps each stream in place while later ones are added. A short compressed
    // stream can sit inside its string object, so a reallocation would move it and leave earlier
    // entries pointing at old storage.
    streams.reserve(files.size());
    for (const auto& [path, bytes] : files) {
      streams.push_back(brotli(bytes));
      // Each entry records the compressed length and the original length, and unpacking checks
      // both.
      entries.push_back({path, "text/plain",
                         reinterpret_cast<const unsigned char*>(streams.back().data()),
                         streams.back().size(), bytes.size()});
    }
  }
  // The returned view borrows entries, so it must not outlive this object.
  AssetTable table() const { return {entries.data(), entries.size()}; }
};

TEST(AssetTable, ExactPathsAreFoundAndEverythingElseGivesTheEntryDocument) {
  const TestTable files{{"/assets/app.js", "js"}, {"/index.html", "html"}, {"/a.css", "css"}};
  struct LookupCase {
    const char* path;
    const char* found;
  };
  // Matching is exact and case-sensitive. Any path that does not match exactly yields the
  // /index.html entry, including "/", the empty path, a trailing slash and a missing leading
  // slash.
  const LookupCase cases[] = {
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/a.css", "/a.css"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/icons/32x32.png", "/index.html"},
      {"/ASSETS/app.js", "/index.html"},
      {"/assets/app.js/", "/index.html"},
      {"assets/app.js", "/index.html"},
      {"/assets/app", "/index.html"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.path);
    const Asset* asset = find_asset(files.table(), c.path);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->path, c.found);
  }
}

TEST(AssetTable, ATableWithoutEntryDocumentFindsOnlyExactPaths) {
  const TestTable files{{"/a.css", "css"}};
  EXPECT_NE(find_asset(files.table(), "/a.css"), nullptr);
  // Without /index.html there is nothing to fall back to, so unmatched paths give null, and an
  // empty table finds nothing.
  EXPECT_EQ(find_asset(files.table(), "/"), nullptr);
  EXPECT_EQ(find_asset(AssetTable{}, "/index.html"), nullptr);
}

TEST(AssetTable, AFileUnpacksWholeAndADamagedStreamOrWrongSizeGivesNothing) {
  std::string binary;
  // 64 rounds of every byte value give 16384 bytes.
  for (int round = 0; round < 64; ++round)
    for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  const TestTable files{{"/bin", binary}, {"/empty", ""}};
  for (const Asset& asset : files.entries) {
    SCOPED_TRACE(asset.path);
    const auto bytes = unpack_asset(asset);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), asset.unpacked_size);
  }
  EXPECT_EQ(*unpack_asset(files.entries[0]), binary);

  // Any difference between unpacked_size and what the stream really holds, in either direction,
  // makes unpacking fail.
  Asset longer = files.entries[0];
  longer.unpacked_size -= 1;
  EXPECT_FALSE(unpack_asset(longer));
  Asset shorter = files.entries[0];
  shorter.unpacked_size += 1;
  EXPECT_FALSE(unpack_asset(shorter));
  Asset cut = files.entries[0];
  // Half of the compressed stream cannot decode completely.
  cut.size /= 2;
  EXPECT_FALSE(unpack_asset(cut));
  // It has the same length as the real stream with every byte 0xA5, so only the content differs.
  std::string garbage(files.streams[0].size(), '\xA5');
  Asset damaged = files.entries[0];
  damaged.data = reinterpret_cast<const unsigned char*>(garbage.data());
  EXPECT_FALSE(unpack_asset(damaged));
}

TEST(AssetTable, MediaTypesFollowTheExtension) {
  // The extension after the last dot in the last path segment decides, compared without case.
  // ".js.map" is JSON, a dot in a directory name does not count, and no extension gives
  // octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-CiqYK5XC.js", "text/javascript"},
      {"/assets/index-DvwnPln9.css", "text/css"},
      {"/assets/inter-latin-400-normal.woff2", "font/woff2"},
      {"/assets/dm-mono.woff", "font/woff"},
      {"/favicon.svg", "image/svg+xml"},
      {"/icons/32x32.png", "image/png"},
      {"/ASSETS/APP.JS", "text/javascript"},
      {"/assets/app.js.map", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}

TEST(AssetTable, TheEmbeddedPageIsWholeAndItsEntryDocumentNamesFilesOfTheTable) {
  const AssetTable table = embedded_assets();
  // A build without the page has an empty table, and the test is then skipped.
  if (table.count == 0) GTEST_SKIP() << "built without a page build (ui/dist)";
  const Asset* entry = find_asset(table, "/");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->media_type, "text/html");
  const auto html = unpack_asset(*entry);
  ASSERT_TRUE(html);
  size_t referenced = 0;
  for (size_t i = 0; i < table.count; ++i) {
    const Asset& asset = table.entries[i];
    SCOPED_TRACE(asset.path);
    const auto bytes = unpack_asset(asset);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(asset.media_type, media_type_for(asset.path));
    // An asset counts as referenced when its path appears in double quotes in the entry document,
    // as it would in a src or href.
    if (html->find(std::string("\"") + asset.path + "\"") != std::string::npos) ++referenced;
  }
  EXPECT_GE(referenced, 2u) << "the entry document should load a script and a style sheet";
}

TEST(AppContext, HoldsTheIdentityTheWindowAndAnAccentColouredIcon) {
  const AppContext context = generated_context(AssetTable{});
  EXPECT_STREQ(context.product_name, "Plovarin Diagnostics");
  EXPECT_STREQ(context.version, "0.1.0");
  EXPECT_STREQ(context.window.label, "main");
  EXPECT_STREQ(context.window.title, "Plovarin Diagnostics");
  EXPECT_EQ(context.window.width, 1280);
  EXPECT_EQ(context.window.height, 800);
  EXPECT_EQ(context.window.min_width, 1024);
  EXPECT_EQ(context.window.min_height, 600);

  // 4096 bytes: the same four bytes repeated 1024 times.
  ASSERT_EQ(context.default_icon.size(), 4096u);
  constexpr uint8_t kAccent[4] = {0x3B, 0x82, 0xF6, 0xFF};
  for (size_t i = 0; i < context.default_icon.size(); ++i)
    ASSERT_EQ(context.default_icon[i], kAccent[i % 4]) << "byte " << i;

  // The identifier is added as one path segment, and a trailing slash on the base is not doubled.
  EXPECT_EQ(app_data_dir("/home/u/.local/share", context),
            "/home/u/.local/share/com.plovarin.diagnostics");
  EXPECT_EQ(app_data_dir("/data/", context), "/data/com.plovarin.diagnostics");
}

TEST(Navigation, OnlyTheEmbeddedPageIsShownAndOnlyWebAddressesGoToTheBrowser) {
  // An own page means the app scheme with host localhost followed by a slash. A bare host, a
  // longer host, user information, another host and another scheme are all refused.
  const std::pair<const char*, bool> own[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost/index.html?x=1#y", true},
      {"app://localhost", false},
      {"app://localhost.example/", false},
      {"app://localhost@evil/", false},
      {"app://other/index.html", false},
      {"file:///etc/passwd", false},
      {"https://localhost/", false},
      {"", false},
  };
  for (const auto& [uri, expected] : own) EXPECT_EQ(is_own_page(uri), expected) << uri;
  // Only http and https, in any case and with something after the "//", go to the browser.
  const std::pair<const char*, bool> web[] = {
      {"https://example.org/docs", true},    {"http://example.org", true},
      {"HTTPS://example.org", true},         {"mailto:someone@example.org", false},
      {"file:///home/u/report.csv", false},  {"javascript:alert(1)", false},
      {"app://localhost/index.html", false}, {"https://", false},
      {"httpx://example.org", false},
  };
  for (const auto& [uri, expected] : web) EXPECT_EQ(is_web_address(uri), expected) << uri;
}

}  // namespace
}  // namespace plovarin::shell
