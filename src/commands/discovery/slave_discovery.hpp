// Serial slave discovery: asks each unit id of a range on one port for holding register 0.
#pragma once

#include <cstdint>

#include "commands/discovery/network_discovery.hpp"
#include "modbus/client.hpp"

namespace plovarin::discovery {

// Asks the ids `first` to `last` one after another on `client`, each bounded by the
// client's own response time-out. For each id: its result when it answered (data or an
// exception), then the progress. Stops asking when `cancel` is set; no id at all when
// `first` > `last`.
void discover_slaves(modbus::Client& client, uint8_t first, uint8_t last, const CancelFlag& cancel,
                     const EmitFn& emit);

}  // namespace plovarin::discovery
