#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plovarin::device_templates {

// One register of a device's register map.
struct TemplateRegister {
  uint16_t address = 0;
  uint8_t function_code = 0;
  std::string data_type;
  std::string byte_order;
  std::string label;
  std::string unit;
  double scale = 1.0;
  std::string description;
  std::string group;

  bool operator==(const TemplateRegister&) const = default;
};

// The register map of one device model with its usual link settings.
struct DeviceTemplate {
  std::string id;
  std::string manufacturer;
  std::string model;
  std::string description;
  std::string category;
  std::string protocol;
  uint32_t default_baud = 0;
  std::string default_parity;
  uint8_t default_slave_id = 0;
  std::vector<TemplateRegister> registers;
  std::vector<std::string> tags;
  std::string source;
  std::string version;

  bool operator==(const DeviceTemplate&) const = default;
};

// One row of the template list, without the register map.
struct TemplateSummary {
  std::string id;
  std::string manufacturer;
  std::string model;
  std::string description;
  std::string category;
  uint64_t register_count = 0;
  std::vector<std::string> tags;
  std::string source;

  bool operator==(const TemplateSummary&) const = default;
};

}  // namespace plovarin::device_templates
