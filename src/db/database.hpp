#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace plovarin::db {

// A prepared statement. Texts are bound and read with explicit lengths, so NUL characters
// and any bytes pass through unchanged. Methods return SQLite result codes; `Database::error`
// gives the text.
class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept {
    if (this != &other) {
      sqlite3_finalize(stmt_);
      stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // Positional parameters count from 1.
  int bind_text(int index, std::string_view value) {
    return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  }
  int bind_int64(int index, int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }
  int bind_double(int index, double value) { return sqlite3_bind_double(stmt_, index, value); }
  int bind_null(int index) { return sqlite3_bind_null(stmt_, index); }
  int bind_optional_text(int index, const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
  }
  int bind_optional_int64(int index, const std::optional<int64_t>& value) {
    return value ? bind_int64(index, *value) : bind_null(index);
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  int reset() { return sqlite3_reset(stmt_); }

  int column_count() const { return sqlite3_column_count(stmt_); }
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int column_type(int index) const { return sqlite3_column_type(stmt_, index); }
  int64_t column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }
  double column_double(int index) const { return sqlite3_column_double(stmt_, index); }
  std::string column_text(int index) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string(data, static_cast<size_t>(size)) : std::string();
  }

  sqlite3_stmt* handle() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One SQLite connection; closed when destroyed.
class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* handle) : handle_(handle) {}
  Database(Database&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Database& operator=(Database&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { close(); }

  // Opens with the given flags; on failure returns SQLite's text in `error`.
  static std::optional<Database> open(const std::string& path, int flags, std::string& error);

  // Prepares one statement; on failure `error` holds SQLite's text and the result is empty.
  Statement prepare(std::string_view sql, std::string& error);
  // Runs a batch of statements, each in its own automatic transaction; stops at the first
  // failure. Returns nullopt on success or SQLite's error text.
  std::optional<std::string> exec_batch(std::string_view sql);

  // Steps `stmt` through all its rows, handing each to `row`. Nullopt when every row was
  // read, else SQLite's text: a list that stopped early must not pass for the whole list.
  std::optional<std::string> each_row(Statement& stmt,
                                      const std::function<void(const Statement&)>& row);

  std::string error() const { return handle_ ? sqlite3_errmsg(handle_) : "out of memory"; }
  int64_t changes() const { return sqlite3_changes64(handle_); }
  sqlite3* handle() const { return handle_; }
  void close() {
    if (handle_) sqlite3_close_v2(handle_);
    handle_ = nullptr;
  }

 private:
  sqlite3* handle_ = nullptr;
};

}  // namespace plovarin::db
