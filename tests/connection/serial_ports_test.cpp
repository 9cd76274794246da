// The port listing over a fake sysfs tree laid out like the real one: class entries are
// symlinks into the device tree, and each port's `device` link points at its parent device.
#include "commands/connection/serial_ports.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"

namespace plovarin::connection {
namespace {
namespace fs = std::filesystem;

class FakeSysfs {
 public:
  const fs::path& root() const { return dir_.path(); }

  // A tty at `device_dir/<name>/tty/<name>` (or directly under `device_dir` for `tty_dir` false)
  // with its class link and device link.
  void add_port(const std::string& name, const fs::path& device_dir) {
    const fs::path port = root() / "devices" / device_dir;
    const fs::path tty = port / "tty" / name;
    fs::create_directories(tty);
    fs::create_directories(root() / "class" / "tty");
    fs::create_directory_symlink(fs::relative(port, tty), tty / "device");
    fs::create_directory_symlink(fs::relative(tty, root() / "class" / "tty"),
                                 root() / "class" / "tty" / name);
  }
  // A terminal without a device (a virtual console or pty).
  void add_virtual(const std::string& name) {
    const fs::path tty = root() / "devices" / "virtual" / "tty" / name;
    fs::create_directories(tty);
    fs::create_directories(root() / "class" / "tty");
    fs::create_directory_symlink(fs::relative(tty, root() / "class" / "tty"),
                                 root() / "class" / "tty" / name);
  }
  // The device's `subsystem` link into the class tree (its basename is the subsystem).
  void set_subsystem(const fs::path& device_dir, const std::string& name) {
    const fs::path device = root() / "devices" / device_dir;
    fs::create_directories(device);
    fs::create_directories(root() / "class" / name);
    fs::create_directory_symlink(fs::relative(root() / "class" / name, device),
                                 device / "subsystem");
  }
  void write(const fs::path& file, const std::string& text) {
    fs::create_directories((root() / "devices" / file).parent_path());
    std::ofstream(root() / "devices" / file) << text;
  }

 private:
  testing::TempDir dir_;
};

std::string listing(const fs::path& root) {
  auto listed = enumerate_serial_ports(root);
  if (auto* failure = std::get_if<std::string>(&listed)) return "error: " + *failure;
  Json out = Json::array();
  for (const auto& port : std::get<0>(listed)) out.push_back(to_json(port));
  return dump_json(out);
}

TEST(SerialPortListing, ReportsPortsWithDevicesAndTheUsbStringsOfTheirUsbDevice) {
  FakeSysfs sysfs;
  const fs::path usb = "pci0000:00/0000:00:14.0/usb1";
  // An FTDI-style adapter: tty under the usb-serial port under the interface.
  sysfs.write(usb / "1-1/idVendor", "0403\n");
  sysfs.write(usb / "1-1/product", "FT232R USB UART\n");
  sysfs.write(usb / "1-1/manufacturer", "FTDI\n");
  sysfs.write(usb / "1-1/1-1:1.0/bInterfaceNumber", "00\n");
  sysfs.add_port("ttyUSB0", usb / "1-1/1-1:1.0/ttyUSB0");
  // A CDC-ACM device that reports a maker but no product.
  sysfs.write(usb / "1-2/idVendor", "2341\n");
  sysfs.write(usb / "1-2/manufacturer", "Arduino LLC\n");
  sysfs.add_port("ttyACM0", usb / "1-2/1-2:1.0");
  // A built-in UART and a Bluetooth port on a platform device: no USB strings.
  sysfs.add_port("ttyS0", "platform/serial8250");
  sysfs.add_port("ttyHS0", "platform/soc/bluetooth-uart");
  // An RFCOMM port of a connected peer sits below the Bluetooth adapter, here one on USB.
  sysfs.write(usb / "1-3/idVendor", "0bda\n");
  sysfs.write(usb / "1-3/product", "Bluetooth Radio\n");
  sysfs.write(usb / "1-3/manufacturer", "Realtek\n");
  const fs::path hci = usb / "1-3/1-3:1.0/bluetooth/hci0";
  sysfs.set_subsystem(hci, "bluetooth");
  sysfs.set_subsystem(hci / "hci0:11", "bluetooth");
  sysfs.add_port("rfcomm0", hci / "hci0:11");
  sysfs.add_virtual("tty1");
  sysfs.add_virtual("ptmx");

  EXPECT_EQ(listing(sysfs.root()),
            R"([{"name":"/dev/rfcomm0","description":"","manufacturer":""},)"
            R"({"name":"/dev/ttyACM0","description":"","manufacturer":"Arduino LLC"},)"
            R"({"name":"/dev/ttyHS0","description":"","manufacturer":""},)"
            R"({"name":"/dev/ttyS0","description":"","manufacturer":""},)"
            R"({"name":"/dev/ttyUSB0","description":"FT232R USB UART","manufacturer":"FTDI"}])");
}

TEST(SerialPortListing, AnswersAnEmptyListWithoutPortsAndTheSystemTextWithoutTheTree) {
  FakeSysfs sysfs;
  sysfs.add_virtual("tty0");
  EXPECT_EQ(listing(sysfs.root()), "[]");
  EXPECT_EQ(listing(sysfs.root() / "missing"), "error: No such file or directory");
}

TEST(SerialPortListing, TheCommandListsThisMachinesPorts) {
  testing::Commands commands;
  const auto result = commands.call("list_serial_ports");
  ASSERT_FALSE(result.error) << *result.error;
  ASSERT_TRUE(result.value.is_array());
  for (const auto& port : result.value) {
    EXPECT_EQ(port["name"].get<std::string>().rfind("/dev/", 0), 0u);
    EXPECT_TRUE(port["description"].is_string());
    EXPECT_TRUE(port["manufacturer"].is_string());
  }
}

}  // namespace
}  // namespace plovarin::connection
