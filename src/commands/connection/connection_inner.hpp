#pragma once

namespace plovarin::connection {

// One open link; filled in with the Modbus client.
struct ConnectionInner {};

}  // namespace plovarin::connection
