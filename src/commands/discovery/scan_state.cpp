/*
 * Both functions touch the shared flag only under the state's mutex. A scan clears the flag and
 * keeps its own pointer to it, and a stop then sets the flag for every holder.
 */
#include "commands/discovery/scan_state.hpp"

#include <mutex>

namespace plovarin::discovery {

CancelFlag clear_and_share(Guarded<ScanState>& state) {
  std::lock_guard lock(state.mutex);
  state.value.cancel_flag->store(false);
  return state.value.cancel_flag;
}

void request_stop(Guarded<ScanState>& state) {
  std::lock_guard lock(state.mutex);
  state.value.cancel_flag->store(true);
}

}  // namespace plovarin::discovery
