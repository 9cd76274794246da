#pragma once

#include <vector>

#include "commands/device_templates/device_template.hpp"

namespace plovarin::device_templates {

// The five energy-meter templates that ship with the program, in the order they are seeded.
// Built afresh on every call; the caller owns the result.
std::vector<DeviceTemplate> builtin_templates();

}  // namespace plovarin::device_templates
