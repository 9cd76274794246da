#include "commands/connection/serial_ports.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace plovarin::connection {
namespace fs = std::filesystem;

Json to_json(const PortInfo& port) {
  Json out = Json::object();
  out["name"] = port.name;
  out["description"] = port.description;
  out["manufacturer"] = port.manufacturer;
  return out;
}

namespace {

// A sysfs attribute without its trailing newline; empty when missing.
std::string attribute(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string text;
  if (!in || !std::getline(in, text)) return {};
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Fills in the USB strings when the device sits on a USB device (a directory with idVendor).
void add_usb_strings(const fs::path& device_link, const fs::path& devices_root, PortInfo& port) {
  std::error_code error;
  fs::path dir = fs::canonical(device_link, error);
  if (error) return;
  for (int depth = 0; depth < 32 && dir.has_relative_path(); ++depth, dir = dir.parent_path()) {
    const auto [end, _] =
        std::mismatch(devices_root.begin(), devices_root.end(), dir.begin(), dir.end());
    if (end != devices_root.end()) return;  // left the device tree
    // A port behind a Bluetooth link is no USB port, even on an adapter that sits on USB.
    if (fs::read_symlink(dir / "subsystem", error).filename() == "bluetooth") return;
    if (fs::exists(dir / "idVendor", error)) {
      port.description = attribute(dir, "product");
      port.manufacturer = attribute(dir, "manufacturer");
      return;
    }
  }
}

}  // namespace

std::variant<std::vector<PortInfo>, std::string> enumerate_serial_ports(
    const fs::path& sysfs_root) {
  std::error_code error;
  const fs::path class_dir = sysfs_root / "class" / "tty";
  fs::directory_iterator it(class_dir, error);
  if (error) return error.message();
  fs::path devices_root = fs::canonical(sysfs_root / "devices", error);
  if (error) devices_root = sysfs_root / "devices";

  std::vector<PortInfo> ports;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const fs::path device_link = it->path() / "device";
    std::error_code link_error;
    if (!fs::exists(device_link, link_error)) continue;  // virtual terminals and ptys
    PortInfo port{"/dev/" + it->path().filename().string(), {}, {}};
    add_usb_strings(device_link, devices_root, port);
    ports.push_back(std::move(port));
  }
  if (error) return error.message();
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
  return ports;
}

}  // namespace plovarin::connection
