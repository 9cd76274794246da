/*
 * Turns the values of a serial connect into modbus serial settings and opens an RTU client on
 * them. serial_settings folds data and stop bits onto their two allowed values and maps parity
 * through parity_letter. open_serial then rejects a port name holding a NUL before calling
 * modbus::open_rtu, and prefixes every failure with one phrase.
 */
#include "commands/connection/serial_settings.hpp"

#include <cerrno>
#include <system_error>

#include "commands/connection/app_state.hpp"

namespace plovarin::connection {

modbus::SerialSettings serial_settings(const std::string& port_name, uint32_t baud_rate,
                                       uint8_t data_bits, const std::string& parity,
                                       uint8_t stop_bits, std::chrono::milliseconds port_timeout) {
  modbus::SerialSettings settings;
  settings.port_name = port_name;
  settings.baud_rate = baud_rate;
  // Any value other than 7, such as 5 or 9, falls back to eight data bits.
  settings.data_bits = data_bits == 7 ? 7 : 8;
  switch (parity_letter(parity)) {
    case 'O':
      settings.parity = modbus::SerialSettings::Parity::Odd;
      break;
    case 'E':
      settings.parity = modbus::SerialSettings::Parity::Even;
      break;
    // Any letter other than O or E, including an empty parity text, means no parity.
    default:
      settings.parity = modbus::SerialSettings::Parity::None;
  }
  // In the same way, 0 or 3 stop bits become one.
  settings.stop_bits = stop_bits == 2 ? 2 : 1;
  settings.read_timeout = port_timeout;
  return settings;
}

std::variant<std::unique_ptr<modbus::Client>, std::string> open_serial(
    const modbus::SerialSettings& settings, uint8_t unit_id) {
  constexpr const char* kPhrase = "Failed to open serial port: ";
  // The port is opened by a C path, which would end at a NUL and open another port.
  if (settings.port_name.find('\0') != std::string::npos)
    return kPhrase + std::generic_category().message(EINVAL);
  auto opened = modbus::open_rtu(settings, unit_id);
  // The serial layer's reason is kept whole; only the phrase goes in front.
  if (auto* failure = std::get_if<std::string>(&opened)) return kPhrase + *failure;
  return std::move(std::get<0>(opened));
}

}  // namespace plovarin::connection
