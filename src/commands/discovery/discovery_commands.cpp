/*
 * Runs network and serial Modbus discovery as commands, plus the command that stops them. Each
 * scan command takes the shared scan state and clears its cancel flag while keeping a shared
 * handle, then runs the whole scan before returning. Results and progress reach the caller as
 * events through ctx.emit. stop_scan sets that flag from another command, and running scans see
 * the change between probes.
 */
#include "commands/discovery/discovery_commands.hpp"

#include <chrono>
#include <string>
#include <variant>

#include "commands/connection/serial_settings.hpp"
#include "commands/discovery/network_discovery.hpp"
#include "commands/discovery/scan_state.hpp"
#include "commands/discovery/slave_discovery.hpp"

namespace plovarin::discovery {
namespace {

EmitFn emitter(Context& ctx) {
  // The lambda captures ctx by reference, so it is only valid while the command that made it is
  // still running.
  return [&ctx](const char* event, const Json& payload) { ctx.emit(event, payload); };
}

}  // namespace

CommandResult stop_scan(Args& args, Context& ctx) {
  const auto scan = ctx.scan_state(args);
  if (args.refusal()) return fail(*args.refusal());
  request_stop(*scan);
  return ok();
}

namespace {

CommandResult scan_tcp_network(Args& args, Context& ctx) {
  const auto start = args.text("ipRangeStart");
  const auto end = args.text("ipRangeEnd");
  const auto port = args.u16("port");
  const auto timeout_ms = args.u32("timeoutMs");
  const auto scan = ctx.scan_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // The flag is cleared before the range is parsed, so a bad range still resets a stop left over
  // from an earlier request.
  const CancelFlag cancel = clear_and_share(*scan);
  const auto range = parse_range(*start, *end);
  if (const auto* failure = std::get_if<std::string>(&range)) return fail(*failure);
  // The same limit applies to every probe.
  const std::chrono::milliseconds limit(*timeout_ms);
  discover_network(
      std::get<AddressRange>(range), cancel,
      [&](Ipv4 address) { return probe_tcp(address, *port, limit); }, emitter(ctx));
  return ok();
}

CommandResult scan_rtu_slaves(Args& args, Context& ctx) {
  const auto port_name = args.text("portName");
  const auto baud_rate = args.u32("baudRate");
  const auto parity = args.text("parity");
  const auto stop_bits = args.u8("stopBits");
  const auto start_id = args.u8("startId");
  const auto end_id = args.u8("endId");
  const auto timeout_ms = args.u32("timeoutMs");
  const auto scan = ctx.scan_state(args);
  if (args.refusal()) return fail(*args.refusal());

  const CancelFlag cancel = clear_and_share(*scan);
  // Data bits are fixed at 8, and start_id is passed as the client's first slave id.
  auto opened = connection::open_serial(
      connection::serial_settings(*port_name, *baud_rate, 8, *parity, *stop_bits,
                                  std::chrono::milliseconds(*timeout_ms)),
      *start_id);
  if (const auto* failure = std::get_if<std::string>(&opened)) return fail(*failure);
  auto& client = std::get<std::unique_ptr<modbus::Client>>(opened);
  discover_slaves(*client, *start_id, *end_id, cancel, emitter(ctx));
  return ok();  // the port closes with the client
}

}  // namespace

void register_discovery_commands(CommandTable& table) {
  table.add("stop_scan", Runs::Task, stop_scan);
  table.add("scan_tcp_network", Runs::Task, scan_tcp_network);
  table.add("scan_rtu_slaves", Runs::Task, scan_rtu_slaves);
}

}  // namespace plovarin::discovery
