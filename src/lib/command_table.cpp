#include "commands/connection/connection_commands.hpp"
#include "commands/device_templates/template_commands.hpp"
#include "commands/logging/logging_commands.hpp"
#include "commands/templates/profile_commands.hpp"
#include "lib/command.hpp"

namespace plovarin {
namespace {

CommandResult greet(Args& args, Context&) {
  const auto name = args.text("name");
  if (args.refusal()) return fail(*args.refusal());
  return ok("Hello, " + *name + "! Welcome to Plovarin Diagnostics.");
}

}  // namespace

CommandTable make_command_table() {
  CommandTable table;
  table.add("greet", Runs::MainThread, greet);
  connection::register_connection_commands(table);
  templates::register_profile_commands(table);
  device_templates::register_template_commands(table);
  logging::register_logging_commands(table);
  return table;
}

}  // namespace plovarin
