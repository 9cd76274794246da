// Mapping of serial settings onto termios; pure, kept apart from <asm/termbits.h>.
#pragma once

#include <termios.h>

#include "modbus/client.hpp"

namespace plovarin::modbus::detail {

// `current` in raw mode with the settings' data bits, parity and stop bits, no flow
// control, reads that never block, and the rate when it is a standard one (`*standard`
// tells whether it was).
termios raw_termios(const termios& current, const SerialSettings& settings, bool* standard);

// Pseudo-terminals carry bytes, not characters on a wire: the kernel keeps them at eight
// data bits without parity whatever is asked.
termios pty_compatible(const termios& wanted);

}  // namespace plovarin::modbus::detail
