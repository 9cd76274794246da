#pragma once

namespace plovarin {

// Starts the desktop program: builds the application, opens the window, runs the set-up
// step and the event loop. Never returns: the process ends when the loop does, or with
// status 101 when start-up fails.
[[noreturn]] void run();

}  // namespace plovarin
