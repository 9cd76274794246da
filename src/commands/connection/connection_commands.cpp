/*
 * Command handlers that open, close, list and use Modbus links, registered in a table together
 * with where each one runs. Every handler reads all its arguments first and returns the first
 * refusal before it dereferences any of them. Registry commands may already hold the map lock from
 * the dispatcher; map_lock and on_link check ctx.holds_registry() so they do not take it a second
 * time. Connects open the link with no registry lock held. Then register_link inserts the link
 * under the map lock and sets the active id under its own lock, one after the other and never
 * nested. Reads and writes run through with_link, and answer turns the outcome into an ok or fail
 * result.
 */
#include "commands/connection/connection_commands.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "commands/connection/app_state.hpp"
#include "commands/connection/serial_ports.hpp"
#include "commands/connection/serial_settings.hpp"
#include "commands/connection/socket_address.hpp"

namespace plovarin::connection {
namespace {

// ---- registry queries ----

// The map lock, or nothing when the dispatcher holds it for this call already.
std::unique_lock<TicketMutex> map_lock(AppState& state, const Context& ctx) {
  // A deferred lock owns nothing and releases nothing when destroyed. This lets a Registry command
  // run under the lock the dispatcher already took for it.
  return ctx.holds_registry() ? std::unique_lock(state.map_mutex, std::defer_lock)
                              : std::unique_lock(state.map_mutex);
}

CommandResult list_connections(Args& args, Context& ctx) {
  const auto state = ctx.app_state(args);
  // One refusal check covers every getter above it. The optionals are dereferenced only after this
  // point.
  if (args.refusal()) return fail(*args.refusal());
  Json list = Json::array();
  // The lock is held until return, so the list is one snapshot; a concurrent disconnect cannot
  // drop an entry halfway through the loop.
  const auto lock = map_lock(*state, ctx);
  for (const auto& [id, inner] : state->connection_map)
    list.push_back(to_json(conn_info(id, *inner)));
  return ok(std::move(list));
}

// The one place that holds both locks: the map, and the active id inside it. (Taking the
// active id first could deadlock with a queued call whose turn has come and that needs the
// active id.)
CommandResult get_connection_status(Args& args, Context& ctx) {
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());
  const auto map = map_lock(*state, ctx);
  std::lock_guard active(state->active_mutex);
  // The link counts as connected only when an active id is set and that id is still in the map. An
  // active id whose link has gone reads as "disconnected".
  const bool connected =
      state->active_connection && state->find(*state->active_connection) != nullptr;
  return ok(connected ? "connected" : "disconnected");
}

// ---- opening and closing ----

// Inserts the opened link, then makes it the active one; answers its new id.
CommandResult register_link(AppState& state, ConnectionType transport,
                            std::unique_ptr<modbus::Client> client, uint8_t slave_id) {
  // The map lock is released before the active lock is taken, so the two are never nested. In
  // between, another thread may see the link listed but not yet active.
  std::string id = new_connection_id();
  {
    std::lock_guard lock(state.map_mutex);
    // Appending at the end keeps the map in opening order.
    state.connection_map.emplace_back(id, std::make_unique<ConnectionInner>(ConnectionInner{
                                              std::move(transport), std::move(client), slave_id}));
  }
  {
    std::lock_guard lock(state.active_mutex);
    state.active_connection = id;
  }
  return ok(std::move(id));
}

CommandResult connect_tcp(Args& args, Context& ctx) {
  const auto ip = args.text("ip");
  const auto port = args.u16("port");
  const auto slave_id = args.u8("slaveId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());

  if (!is_socket_address(*ip + ":" + std::to_string(*port)))
    return fail(std::string("Invalid address: ") + kInvalidSocketAddress);
  // No registry lock is held here, so a slow connect does not stall requests on other links.
  auto opened = modbus::connect_tcp(*ip, *port, *slave_id);
  if (auto* failure = std::get_if<std::string>(&opened))
    return fail("Connection failed: " + *failure);
  return register_link(*state, Tcp{*ip, *port}, std::move(std::get<0>(opened)), *slave_id);
}

// "connect_rtu" and "connect_ascii": the same RTU framing, ASCII with the longer port time-out.
template <class Variant>
CommandResult connect_serial(Args& args, Context& ctx, std::chrono::milliseconds port_timeout) {
  const auto port_name = args.text("portName");
  const auto baud_rate = args.u32("baudRate");
  const auto data_bits = args.u8("dataBits");
  const auto parity = args.text("parity");
  const auto stop_bits = args.u8("stopBits");
  const auto slave_id = args.u8("slaveId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // dataBits goes only into the port settings. It is not stored in the transport, which is why the
  // details text always shows 8.
  auto opened = open_serial(
      serial_settings(*port_name, *baud_rate, *data_bits, *parity, *stop_bits, port_timeout),
      *slave_id);
  if (auto* failure = std::get_if<std::string>(&opened)) return fail(*failure);
  // Variant is Rtu or Ascii; both carry the same serial fields.
  Variant transport;
  transport.port_name = *port_name;
  transport.baud_rate = *baud_rate;
  transport.parity = *parity;
  transport.stop_bits = *stop_bits;
  return register_link(*state, std::move(transport), std::move(std::get<0>(opened)), *slave_id);
}

CommandResult disconnect(Args& args, Context& ctx) {
  const auto given = args.optional_text("connectionId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // With neither a given id nor an active one, the id is empty. No generated UUID matches it, so
  // the map is left alone and the call still answers ok.
  const std::string id = given ? *given : active_id(*state).value_or("");
  std::unique_ptr<ConnectionInner> removed;
  {
    const auto lock = map_lock(*state, ctx);
    auto& map = state->connection_map;
    const auto it =
        std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == id; });
    if (it != map.end()) {
      // The link is moved out so it is destroyed after the map lock is released, not while other
      // requests wait for that lock.
      removed = std::move(it->second);
      map.erase(it);
    }
  }
  removed.reset();  // closes the link
  {
    std::lock_guard lock(state->active_mutex);
    // The active id is cleared only if it still names this link. If another link became active in
    // the meantime, it stays active.
    if (state->active_connection == id) state->active_connection.reset();
  }
  return ok();
}

// ---- serial ports ----

CommandResult list_serial_ports(Args& args, Context&) {
  if (args.refusal()) return fail(*args.refusal());
  // The ports are read from the sysfs tree rooted at "/sys", and no registry lock is taken.
  auto listed = enumerate_serial_ports("/sys");
  if (auto* failure = std::get_if<std::string>(&listed))
    return fail("Failed to list serial ports: " + *failure);
  Json list = Json::array();
  for (const auto& port : std::get<0>(listed)) list.push_back(to_json(port));
  return ok(std::move(list));
}

// ---- reads and writes ----

// One Modbus outcome as the command's answer: values, the exception's name, or the command's
// phrase with the client's text.
template <class T, class ToJson>
CommandResult answer(const modbus::Result<T>& outcome, const char* phrase, ToJson to_json_value) {
  // The outcome holds a value, a device exception or a client error. The last line assumes a
  // client error once the first two checks fail. Example: for write_single_coil, a client error
  // with text t answers "Write coil failed: t".
  if (const auto* value = std::get_if<T>(&outcome)) return ok(to_json_value(*value));
  if (const auto* exception = std::get_if<modbus::DeviceException>(&outcome))
    return fail("Modbus exception: " + modbus::exception_name(exception->code));
  return fail(std::string(phrase) + ": " + std::get<modbus::ClientError>(outcome).text);
}

Json bits_json(const std::vector<bool>& bits) {
  Json out = Json::array();
  // Bits go out as the numbers 1 and 0, not as JSON booleans.
  for (const bool bit : bits) out.push_back(bit ? 1 : 0);
  return out;
}
Json words_json(const std::vector<uint16_t>& words) {
  Json out = Json::array();
  for (const uint16_t word : words) out.push_back(word);
  return out;
}
// A successful write answers null.
Json done_json(std::monostate) {
  return nullptr;
}

template <class Request>
CommandResult on_link(AppState& state, const Context& ctx, const std::optional<std::string>& id,
                      Request request) {
  // Under a Registry dispatch the map is already locked; otherwise with_link locks it for the
  // whole request.
  auto outcome = with_link(state, id, std::move(request), ctx.holds_registry());
  if (auto* error = std::get_if<RegistryError>(&outcome)) return fail(error->text);
  // Every request lambda here returns a CommandResult, so that alternative is taken whenever there
  // is no registry error.
  return std::move(std::get<CommandResult>(outcome));
}

CommandResult read_registers(Args& args, Context& ctx) {
  const auto function_code = args.u8("functionCode");
  const auto start = args.u16("startAddress");
  const auto count = args.u16("count");
  const auto id = args.optional_text("connectionId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());

  // Capturing by reference is fine here because the lambda runs inside on_link, before this
  // function returns.
  return on_link(*state, ctx, id, [&](modbus::Client& client) {
    switch (*function_code) {
      case 1:
        return answer(client.read_coils(*start, *count), "Read coils failed", bits_json);
      case 2:
        return answer(client.read_discrete_inputs(*start, *count), "Read discrete inputs failed",
                      bits_json);
      case 3:
        return answer(client.read_holding_registers(*start, *count),
                      "Read holding registers failed", words_json);
      case 4:
        return answer(client.read_input_registers(*start, *count), "Read input registers failed",
                      words_json);
      default:
        // The switch runs only after the link is found. So an unsupported code sent to a missing
        // link reports the registry error instead of this one.
        return fail("Unsupported function code: " + std::to_string(*function_code));
    }
  });
}

CommandResult write_single_coil(Args& args, Context& ctx) {
  const auto address = args.u16("address");
  const auto value = args.boolean("value");
  const auto id = args.optional_text("connectionId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());
  return on_link(*state, ctx, id, [&](modbus::Client& client) {
    return answer(client.write_single_coil(*address, *value), "Write coil failed", done_json);
  });
}

CommandResult write_multiple_coils(Args& args, Context& ctx) {
  const auto address = args.u16("address");
  const auto values = args.bool_list("values");
  const auto id = args.optional_text("connectionId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());
  return on_link(*state, ctx, id, [&](modbus::Client& client) {
    return answer(client.write_multiple_coils(*address, *values), "Write coils failed", done_json);
  });
}

CommandResult write_single_register(Args& args, Context& ctx) {
  const auto address = args.u16("address");
  const auto value = args.u16("value");
  const auto id = args.optional_text("connectionId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());
  return on_link(*state, ctx, id, [&](modbus::Client& client) {
    return answer(client.write_single_register(*address, *value), "Write register failed",
                  done_json);
  });
}

CommandResult write_multiple_registers(Args& args, Context& ctx) {
  const auto address = args.u16("address");
  const auto values = args.u16_list("values");
  const auto id = args.optional_text("connectionId");
  const auto state = ctx.app_state(args);
  if (args.refusal()) return fail(*args.refusal());
  return on_link(*state, ctx, id, [&](modbus::Client& client) {
    return answer(client.write_multiple_registers(*address, *values), "Write registers failed",
                  done_json);
  });
}

}  // namespace

// Registry commands are dispatched with the map lock, which the handlers detect through
// ctx.holds_registry(). Connects run as tasks without it, and the port listing runs on the main
// thread.
void register_connection_commands(CommandTable& table) {
  table.add("list_connections", Runs::Registry, list_connections);
  table.add("get_connection_status", Runs::Registry, get_connection_status);
  table.add("connect_tcp", Runs::Task, connect_tcp);
  // RTU and ASCII share connect_serial; they differ only in the variant stored and the port
  // time-out.
  table.add("connect_rtu", Runs::Task, [](Args& args, Context& ctx) {
    return connect_serial<Rtu>(args, ctx, kRtuPortTimeout);
  });
  table.add("connect_ascii", Runs::Task, [](Args& args, Context& ctx) {
    return connect_serial<Ascii>(args, ctx, kAsciiPortTimeout);
  });
  table.add("disconnect", Runs::Registry, disconnect);
  table.add("list_serial_ports", Runs::MainThread, list_serial_ports);
  table.add("read_registers", Runs::Registry, read_registers);
  table.add("write_single_coil", Runs::Registry, write_single_coil);
  table.add("write_multiple_coils", Runs::Registry, write_multiple_coils);
  table.add("write_single_register", Runs::Registry, write_single_register);
  table.add("write_multiple_registers", Runs::Registry, write_multiple_registers);
}

}  // namespace plovarin::connection
