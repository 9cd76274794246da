/*
 * Binds the register scan to the active link and the app's event channel. scan_registers runs the
 * whole scan inside the command and fails with the registry's text when a read finds no link.
 */
#include "commands/modbus/scan_commands.hpp"

#include "commands/connection/app_state.hpp"
#include "commands/discovery/discovery_commands.hpp"
#include "commands/discovery/scan_state.hpp"
#include "commands/modbus/register_scan.hpp"

namespace plovarin::scan {
namespace {

CommandResult scan_registers(Args& args, Context& ctx) {
  const auto codes = args.u8_list("functionCodes");
  const auto start = args.u16("startAddress");
  const auto end = args.u16("endAddress");
  const auto batch_size = args.u16("batchSize");
  const auto state = ctx.app_state(args);
  const auto scan = ctx.scan_state(args);
  if (args.refusal()) return fail(*args.refusal());

  const auto cancel = discovery::clear_and_share(*scan);
  // Each request looks the active link up again and holds the map only for itself.
  const ReadFn read =
      [&](uint8_t code, uint16_t address,
          uint16_t count) -> std::variant<modbus::Result<std::vector<uint16_t>>, std::string> {
    // nullopt asks the registry for the active link rather than a named one.
    auto outcome = connection::with_link(*state, std::nullopt, [&](modbus::Client& client) {
      return read_values(client, code, address, count);
    });
    // A registry failure becomes the text that stops the scan; a device or client failure passes
    // through as an answer.
    if (auto* error = std::get_if<connection::RegistryError>(&outcome)) return error->text;
    return std::move(std::get<0>(outcome));
  };
  const EmitFn emit = [&](const char* event, const Json& payload) { ctx.emit(event, payload); };
  if (auto failure =
          run_register_scan(ScanRequest{*codes, *start, *end, *batch_size}, cancel, read, emit))
    return fail(*failure);
  return ok();
}

}  // namespace

void register_scan_commands(CommandTable& table) {
  table.add("scan_registers", Runs::Task, scan_registers);
  // The same flag as "stop_scan": either command stops whichever scan runs.
  table.add("stop_register_scan", Runs::Task, discovery::stop_scan);
}

}  // namespace plovarin::scan
