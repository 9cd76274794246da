/*
 * Builds the table of every command the program serves: one local greeting plus the commands each
 * module registers. `CommandTable::add` assigns by name, so if two registrations use the same
 * name, the later one replaces the earlier.
 */
#include "commands/connection/connection_commands.hpp"
#include "commands/device_templates/template_commands.hpp"
#include "commands/discovery/discovery_commands.hpp"
#include "commands/local_ip.hpp"
#include "commands/logging/logging_commands.hpp"
#include "commands/modbus/scan_commands.hpp"
#include "commands/templates/profile_commands.hpp"
#include "lib/command.hpp"

namespace plovarin {
namespace {

CommandResult greet(Args& args, Context&) {
  const auto name = args.text("name");
  // `name` is dereferenced only after this check, because a refused argument leaves nothing to
  // read.
  if (args.refusal()) return fail(*args.refusal());
  return ok("Hello, " + *name + "! Welcome to Plovarin Diagnostics.");
}

}  // namespace

CommandTable make_command_table() {
  CommandTable table;
  table.add("greet", Runs::MainThread, greet);
  connection::register_connection_commands(table);
  discovery::register_discovery_commands(table);
  scan::register_scan_commands(table);
  local_ip::register_local_ip_command(table);
  templates::register_profile_commands(table);
  device_templates::register_template_commands(table);
  logging::register_logging_commands(table);
  return table;
}

}  // namespace plovarin
