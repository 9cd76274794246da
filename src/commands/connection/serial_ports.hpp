#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "lib/json.hpp"

namespace plovarin::connection {

// One serial port as the page sees it; the texts are empty for ports not on a USB device.
struct PortInfo {
  std::string name;
  std::string description;   // USB product
  std::string manufacturer;  // USB vendor
};

Json to_json(const PortInfo& port);

// The ports under `sysfs_root` ("/sys" on a real system): every class/tty entry with a device
// link, as "/dev/<name>", sorted by name; the USB strings come from the nearest ancestor of the
// device that is a USB device, unless a Bluetooth device lies between. The failure is the
// system's text.
std::variant<std::vector<PortInfo>, std::string> enumerate_serial_ports(
    const std::filesystem::path& sysfs_root);

}  // namespace plovarin::connection
