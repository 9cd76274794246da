#pragma once

#include <memory>
#include <string>
#include <variant>

#include "db/db_state.hpp"
#include "lib/managed_state.hpp"

namespace plovarin {

// A fatal failure of the set-up step.
struct SetupFailure {
  std::string fatal;  // "Failed to initialize database", ...
  std::string cause;  // "Failed to create tables: ...", ...

  // The report on standard error: the fatal message, ": " and the cause as a quoted string.
  std::string report() const;
};

constexpr int kFatalExitStatus = 101;

// Opens "diagnostics.db" in `data_dir` (created with its parents when missing), creates the
// schema and seeds the built-in templates. `data_dir_error` non-empty means the directory
// could not be resolved.
std::variant<std::shared_ptr<Guarded<db::DbState>>, SetupFailure> run_setup(
    const std::string& data_dir, const std::string& data_dir_error = "");

}  // namespace plovarin
