#include "commands/connection/app_state.hpp"

#include "commands/connection/connection_inner.hpp"

namespace plovarin::connection {

std::shared_ptr<AppState> AppState::create() { return std::make_shared<AppState>(); }
AppState::~AppState() = default;

}  // namespace plovarin::connection
