#pragma once

// Runs profile and template commands in-process against a real database made by the real
// set-up step in a fresh temporary directory.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <variant>

#include "commands/device_templates/template_commands.hpp"
#include "commands/templates/profile_commands.hpp"
#include "db/db_state.hpp"
#include "lib/command.hpp"
#include "lib/setup.hpp"

namespace plovarin::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plovarin-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string db_path() const { return path_ + "/diagnostics.db"; }

 private:
  std::string path_;
};

class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

struct Reply {
  Json value;
  std::optional<std::string> error;
};

class CommandHarness {
 public:
  // Runs the set-up step on the directory (which may already hold a database).
  explicit CommandHarness(const std::string& dir) {
    auto setup = run_setup(dir);
    if (auto* failure = std::get_if<SetupFailure>(&setup)) {
      setup_failure = *failure;
      return;
    }
    state.db_state = std::get<0>(setup);
    templates::register_profile_commands(table);
    device_templates::register_template_commands(table);
  }

  Reply call(const std::string& name, const Json& args = Json::object()) {
    const Command* command = table.find(name);
    if (!command) return {nullptr, "no such command " + name};
    Args decoder(name, &args);
    Context context(state, events);
    CommandResult result = command->handler(decoder, context);
    if (decoder.refusal()) return {nullptr, *decoder.refusal()};
    return {result.value, result.error};
  }

  // The value of a call that must succeed.
  Json ok(const std::string& name, const Json& args = Json::object()) {
    Reply reply = call(name, args);
    EXPECT_FALSE(reply.error) << name << ": " << reply.error.value_or("");
    return reply.value;
  }
  // The error text of a call that must fail.
  std::string err(const std::string& name, const Json& args = Json::object()) {
    Reply reply = call(name, args);
    EXPECT_TRUE(reply.error) << name << " succeeded with " << reply.value.dump();
    return reply.error.value_or("");
  }

  db::Database& conn() { return state.db_state->value.conn; }
  // Runs SQL directly on the command's connection, as another program would.
  void exec(const std::string& sql) {
    auto failed = conn().exec_batch(sql);
    ASSERT_FALSE(failed) << sql << ": " << *failed;
  }

  std::optional<SetupFailure> setup_failure;
  ManagedState state;
  CommandTable table;
  NoEvents events;
};

inline bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace plovarin::testing
