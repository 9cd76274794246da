/*
 * Builds the fixed register maps of five energy meters as plain DeviceTemplate values, with no
 * state kept between calls. Each model function lists its registers and passes them, with its link
 * defaults, to energy_meter, which adds the fields every template shares. Four models describe
 * their registers through tr, which fixes input registers (function code 4), float32 and ABCD
 * order, so each call supplies only the address and texts. The fifth uses a local lambda for
 * scaled holding-register integers. builtin_templates calls the five builders in a fixed order and
 * returns new values each time.
 */
#include "commands/device_templates/builtin_catalogue.hpp"

#include <utility>

namespace plovarin::device_templates {
namespace {

// Eastron meters publish every measurement as a float in two input registers, high word first.
TemplateRegister tr(uint16_t address, std::string label, std::string unit, std::string description,
                    std::string group) {
  // Designated initializers must follow the member order of TemplateRegister, so reordering that
  // struct stops this from compiling; every member is named here. A float32 takes two registers,
  // which is why the maps below step addresses by two: a value at 0 occupies 0 and 1, and the next
  // starts at 2. Scale stays 1.0 for each of them.
  return TemplateRegister{
      .address = address,
      .function_code = 4,
      .data_type = "float32",
      .byte_order = "ABCD",
      .label = std::move(label),
      .unit = std::move(unit),
      .scale = 1.0,
      .description = std::move(description),
      .group = std::move(group),
  };
}

// Fields shared by every meter of the catalogue.
DeviceTemplate energy_meter(std::string id, std::string manufacturer, std::string model,
                            std::string description, uint32_t default_baud,
                            std::string default_parity, std::vector<TemplateRegister> registers,
                            std::vector<std::string> tags) {
  // Every template built here gets category energy-meter, protocol rtu, unit id 1, source builtin
  // and version 1.0. Only the ids, texts, link defaults, registers and tags differ between models.
  // The parity default is kept as the single letter the caller passes, N or E in this file. The
  // strings and vectors are moved in, so the arguments are left moved-from.
  return DeviceTemplate{
      .id = std::move(id),
      .manufacturer = std::move(manufacturer),
      .model = std::move(model),
      .description = std::move(description),
      .category = "energy-meter",
      .protocol = "rtu",
      .default_baud = default_baud,
      .default_parity = std::move(default_parity),
      .default_slave_id = 1,
      .registers = std::move(registers),
      .tags = std::move(tags),
      .source = "builtin",
      .version = "1.0",
  };
}

// A three-phase map of 28 float registers: the per-phase block from 0 to 34 in steps of two, then
// a sparse run of totals, frequency and energy from 42 to 74. Addresses with no entry, such as 36
// to 40 and 44, are simply absent from the vector rather than held by placeholders.
DeviceTemplate eastron_sdm72d_m() {
  // Uses 9600 baud and parity N, the same defaults as the next template and the fourth; only the
  // third and fifth differ.
  return energy_meter(
      "eastron-sdm72d-m", "Eastron", "SDM72D-M", "3-fase energiemeter, DIN-rail montage", 9600, "N",
      {
          tr(0, "Voltage L1", "V", "Fase 1 spanning", "Spanning"),
          tr(2, "Voltage L2", "V", "Fase 2 spanning", "Spanning"),
          tr(4, "Voltage L3", "V", "Fase 3 spanning", "Spanning"),
          tr(6, "Current L1", "A", "Fase 1 stroom", "Stroom"),
          tr(8, "Current L2", "A", "Fase 2 stroom", "Stroom"),
          tr(10, "Current L3", "A", "Fase 3 stroom", "Stroom"),
          tr(12, "Power L1", "W", "Fase 1 actief vermogen", "Vermogen"),
          tr(14, "Power L2", "W", "Fase 2 actief vermogen", "Vermogen"),
          tr(16, "Power L3", "W", "Fase 3 actief vermogen", "Vermogen"),
          tr(18, "VA L1", "VA", "Fase 1 schijnbaar vermogen", "Vermogen"),
          tr(20, "VA L2", "VA", "Fase 2 schijnbaar vermogen", "Vermogen"),
          tr(22, "VA L3", "VA", "Fase 3 schijnbaar vermogen", "Vermogen"),
          tr(24, "VAr L1", "VAr", "Fase 1 reactief vermogen", "Vermogen"),
          tr(26, "VAr L2", "VAr", "Fase 2 reactief vermogen", "Vermogen"),
          tr(28, "VAr L3", "VAr", "Fase 3 reactief vermogen", "Vermogen"),
          tr(30, "PF L1", "", "Fase 1 power factor", "Power Factor"),
          tr(32, "PF L2", "", "Fase 2 power factor", "Power Factor"),
          tr(34, "PF L3", "", "Fase 3 power factor", "Power Factor"),
          tr(42, "Average Voltage L-N", "V", "Gemiddelde fase-nul spanning", "Totaal"),
          tr(46, "Average Current", "A", "Gemiddelde stroom", "Totaal"),
          tr(48, "Current Sum", "A", "Som van stromen", "Totaal"),
          tr(52, "Total Active Power", "W", "Totaal actief vermogen", "Totaal"),
          tr(56, "Total VA", "VA", "Totaal schijnbaar vermogen", "Totaal"),
          tr(60, "Total VAr", "VAr", "Totaal reactief vermogen", "Totaal"),
          tr(62, "Total PF", "", "Totaal power factor", "Totaal"),
          tr(70, "Frequency", "Hz", "Netfrequentie", "Systeem"),
          tr(72, "Import kWh", "kWh", "Totaal import actieve energie", "Energie"),
          tr(74, "Export kWh", "kWh", "Totaal export actieve energie", "Energie"),
      },
      {"energiemeter", "3-fase", "DIN-rail", "kWh", "RS485"});
}

// Not in address order: 258, 260 and 262 appear twice, first as power demands and later as
// current demands, and both entries of each belong to the map.
DeviceTemplate eastron_sdm630() {
  // The largest map, with 79 entries. It starts with the same per-phase block and totals as the
  // previous template, and adds phase angles at 36 to 40 and at 66. It then lists ranges out of
  // address order: demands from 256, line voltages and THD from 200, the second use of 258 to 262,
  // resettable and net energy from 384, and per-phase energy from 346. The vector keeps this
  // order, so anything that needs address order must sort it, and a lookup by address alone finds
  // two labels at each repeated address.
  return energy_meter(
      "eastron-sdm630", "Eastron", "SDM630", "3-fase energiemeter, uitgebreide meetwaarden", 9600,
      "N",
      {
          tr(0, "Voltage L1", "V", "Fase 1 spanning", "Spanning"),
          tr(2, "Voltage L2", "V", "Fase 2 spanning", "Spanning"),
          tr(4, "Voltage L3", "V", "Fase 3 spanning", "Spanning"),
          tr(6, "Current L1", "A", "Fase 1 stroom", "Stroom"),
          tr(8, "Current L2", "A", "Fase 2 stroom", "Stroom"),
          tr(10, "Current L3", "A", "Fase 3 stroom", "Stroom"),
          tr(12, "Power L1", "W", "Fase 1 actief vermogen", "Vermogen"),
          tr(14, "Power L2", "W", "Fase 2 actief vermogen", "Vermogen"),
          tr(16, "Power L3", "W", "Fase 3 actief vermogen", "Vermogen"),
          tr(18, "VA L1", "VA", "Fase 1 schijnbaar vermogen", "Vermogen"),
          tr(20, "VA L2", "VA", "Fase 2 schijnbaar vermogen", "Vermogen"),
          tr(22, "VA L3", "VA", "Fase 3 schijnbaar vermogen", "Vermogen"),
          tr(24, "VAr L1", "VAr", "Fase 1 reactief vermogen", "Vermogen"),
          tr(26, "VAr L2", "VAr", "Fase 2 reactief vermogen", "Vermogen"),
          tr(28, "VAr L3", "VAr", "Fase 3 reactief vermogen", "Vermogen"),
          tr(30, "PF L1", "", "Fase 1 power factor", "Power Factor"),
          tr(32, "PF L2", "", "Fase 2 power factor", "Power Factor"),
          tr(34, "PF L3", "", "Fase 3 power factor", "Power Factor"),
          tr(36, "Phase Angle L1", "°", "Fase 1 fasehoek", "Fasehoek"),
          tr(38, "Phase Angle L2", "°", "Fase 2 fasehoek", "Fasehoek"),
          tr(40, "Phase Angle L3", "°", "Fase 3 fasehoek", "Fasehoek"),
          tr(42, "Average Voltage L-N", "V", "Gemiddelde spanning L-N", "Totaal"),
          tr(46, "Average Current", "A", "Gemiddelde stroom", "Totaal"),
          tr(48, "Current Sum", "A", "Som stromen", "Totaal"),
          tr(52, "Total Active Power", "W", "Totaal actief vermogen", "Totaal"),
          tr(56, "Total VA", "VA", "Totaal schijnbaar vermogen", "Totaal"),
          tr(60, "Total VAr", "VAr", "Totaal reactief vermogen", "Totaal"),
          tr(62, "Total PF", "", "Totaal power factor", "Totaal"),
          tr(66, "Total Phase Angle", "°", "Totaal fasehoek", "Totaal"),
          tr(70, "Frequency", "Hz", "Netfrequentie", "Systeem"),
          tr(72, "Import kWh", "kWh", "Totaal import actieve energie", "Energie"),
          tr(74, "Export kWh", "kWh", "Totaal export actieve energie", "Energie"),
          tr(76, "Import kVArh", "kVArh", "Totaal import reactieve energie", "Energie"),
          tr(78, "Export kVArh", "kVArh", "Totaal export reactieve energie", "Energie"),
          tr(86, "Total kVAh", "kVAh", "Totaal schijnbare energie", "Energie"),
          tr(88, "Ah", "Ah", "Totaal ampère-uur", "Energie"),
          tr(90, "Import Power W", "W", "Import vermogen", "Vermogen"),
          tr(92, "Export Power W", "W", "Export vermogen", "Vermogen"),
          tr(256, "Total Active Power Demand", "W", "Actief vermogen demand", "Demand"),
          tr(258, "Max Total Active Power Demand", "W", "Max actief vermogen demand", "Demand"),
          tr(260, "Import Power Demand", "W", "Import vermogen demand", "Demand"),
          tr(262, "Max Import Power Demand", "W", "Max import vermogen demand", "Demand"),
          tr(264, "Export Power Demand", "W", "Export vermogen demand", "Demand"),
          tr(266, "Max Export Power Demand", "W", "Max export vermogen demand", "Demand"),
          tr(268, "Total VA Demand", "VA", "Schijnbaar vermogen demand", "Demand"),
          tr(270, "Max Total VA Demand", "VA", "Max schijnbaar vermogen demand", "Demand"),
          tr(272, "Neutral Current Demand", "A", "Neutraal stroom demand", "Demand"),
          tr(274, "Max Neutral Current Demand", "A", "Max neutraal stroom demand", "Demand"),
          tr(200, "Voltage L1-L2", "V", "Lijnspanning L1-L2", "Lijnspanning"),
          tr(202, "Voltage L2-L3", "V", "Lijnspanning L2-L3", "Lijnspanning"),
          tr(204, "Voltage L3-L1", "V", "Lijnspanning L3-L1", "Lijnspanning"),
          tr(206, "Average Voltage L-L", "V", "Gemiddelde lijnspanning", "Lijnspanning"),
          tr(224, "Neutral Current", "A", "Neutraal stroom", "Stroom"),
          tr(234, "THD Voltage L1", "%", "THD spanning L1", "THD"),
          tr(236, "THD Voltage L2", "%", "THD spanning L2", "THD"),
          tr(238, "THD Voltage L3", "%", "THD spanning L3", "THD"),
          tr(240, "THD Current L1", "%", "THD stroom L1", "THD"),
          tr(242, "THD Current L2", "%", "THD stroom L2", "THD"),
          tr(244, "THD Current L3", "%", "THD stroom L3", "THD"),
          tr(258, "Current L1 Demand", "A", "Stroom L1 demand", "Demand"),
          tr(260, "Current L2 Demand", "A", "Stroom L2 demand", "Demand"),
          tr(262, "Current L3 Demand", "A", "Stroom L3 demand", "Demand"),
          tr(384, "Resettable Import kWh", "kWh", "Herstelbare import energie", "Energie Reset"),
          tr(386, "Resettable Export kWh", "kWh", "Herstelbare export energie", "Energie Reset"),
          tr(388, "Resettable Import kVArh", "kVArh", "Herstelbare import reactief",
             "Energie Reset"),
          tr(390, "Resettable Export kVArh", "kVArh", "Herstelbare export reactief",
             "Energie Reset"),
          tr(392, "Resettable Total kWh", "kWh", "Herstelbare totaal energie", "Energie Reset"),
          tr(394, "Resettable Total kVArh", "kVArh", "Herstelbare totaal reactief",
             "Energie Reset"),
          tr(396, "Net kWh", "kWh", "Netto actieve energie (import-export)", "Energie"),
          tr(398, "Net kVArh", "kVArh", "Netto reactieve energie", "Energie"),
          tr(346, "Import kWh L1", "kWh", "Import energie L1", "Energie Fase"),
          tr(348, "Import kWh L2", "kWh", "Import energie L2", "Energie Fase"),
          tr(350, "Import kWh L3", "kWh", "Import energie L3", "Energie Fase"),
          tr(352, "Export kWh L1", "kWh", "Export energie L1", "Energie Fase"),
          tr(354, "Export kWh L2", "kWh", "Export energie L2", "Energie Fase"),
          tr(356, "Export kWh L3", "kWh", "Export energie L3", "Energie Fase"),
          tr(358, "Total kWh L1", "kWh", "Totaal energie L1", "Energie Fase"),
          tr(360, "Total kWh L2", "kWh", "Totaal energie L2", "Energie Fase"),
          tr(362, "Total kWh L3", "kWh", "Totaal energie L3", "Energie Fase"),
      },
      {"energiemeter", "3-fase", "DIN-rail", "kWh", "RS485", "uitgebreid"});
}

// A single-phase map of 22 registers. It reuses the phase-one addresses of the three-phase maps
// (0, 6, 12 and so on) for its only voltage, current and power values.
DeviceTemplate eastron_sdm120() {
  // The only template with a 2400 baud default; the others start at 9600 or 19200.
  return energy_meter(
      "eastron-sdm120", "Eastron", "SDM120", "1-fase energiemeter, compact DIN-rail model", 2400,
      "N",
      {
          tr(0, "Voltage", "V", "Spanning", "Basis"),
          tr(6, "Current", "A", "Stroom", "Basis"),
          tr(12, "Active Power", "W", "Actief vermogen", "Vermogen"),
          tr(18, "Apparent Power", "VA", "Schijnbaar vermogen", "Vermogen"),
          tr(24, "Reactive Power", "VAr", "Reactief vermogen", "Vermogen"),
          tr(30, "Power Factor", "", "Power factor", "Vermogen"),
          tr(36, "Phase Angle", "°", "Fasehoek", "Vermogen"),
          tr(70, "Frequency", "Hz", "Netfrequentie", "Systeem"),
          tr(72, "Import Active Energy", "kWh", "Import actieve energie", "Energie"),
          tr(74, "Export Active Energy", "kWh", "Export actieve energie", "Energie"),
          tr(76, "Import Reactive Energy", "kVArh", "Import reactieve energie", "Energie"),
          tr(78, "Export Reactive Energy", "kVArh", "Export reactieve energie", "Energie"),
          tr(84, "Total Active Power Demand", "W", "Totaal vermogen demand", "Demand"),
          tr(86, "Max Total Active Power Demand", "W", "Max vermogen demand", "Demand"),
          tr(88, "Import Power Demand", "W", "Import vermogen demand", "Demand"),
          tr(90, "Max Import Power Demand", "W", "Max import vermogen demand", "Demand"),
          tr(92, "Current Demand", "A", "Stroom demand", "Demand"),
          tr(94, "Max Current Demand", "A", "Max stroom demand", "Demand"),
          tr(342, "Total Active Energy", "kWh", "Totaal actieve energie", "Energie"),
          tr(344, "Total Reactive Energy", "kVArh", "Totaal reactieve energie", "Energie"),
          tr(384, "Resettable Import kWh", "kWh", "Herstelbare import energie", "Energie Reset"),
          tr(386, "Resettable Export kWh", "kWh", "Herstelbare export energie", "Energie Reset"),
      },
      {"energiemeter", "1-fase", "DIN-rail", "kWh", "RS485"});
}

// A second single-phase map, with 25 registers and the same layout as the previous one up to 90.
// The meanings change after that: 92 and 94 are export demands here rather than current demands,
// which move to 258 and 260. The resettable block shifts as well, with 384 as the total and import
// and export at 386 and 388. An entry that is right for one of these two models is therefore wrong
// at the same address on the other.
DeviceTemplate eastron_sdm230() {
  return energy_meter(
      "eastron-sdm230", "Eastron", "SDM230", "1-fase energiemeter, bidirectioneel", 9600, "N",
      {
          tr(0, "Voltage", "V", "Spanning", "Basis"),
          tr(6, "Current", "A", "Stroom", "Basis"),
          tr(12, "Active Power", "W", "Actief vermogen", "Vermogen"),
          tr(18, "Apparent Power", "VA", "Schijnbaar vermogen", "Vermogen"),
          tr(24, "Reactive Power", "VAr", "Reactief vermogen", "Vermogen"),
          tr(30, "Power Factor", "", "Power factor", "Vermogen"),
          tr(36, "Phase Angle", "°", "Fasehoek", "Vermogen"),
          tr(70, "Frequency", "Hz", "Netfrequentie", "Systeem"),
          tr(72, "Import Active Energy", "kWh", "Import actieve energie", "Energie"),
          tr(74, "Export Active Energy", "kWh", "Export actieve energie", "Energie"),
          tr(76, "Import Reactive Energy", "kVArh", "Import reactieve energie", "Energie"),
          tr(78, "Export Reactive Energy", "kVArh", "Export reactieve energie", "Energie"),
          tr(84, "Total Active Power Demand", "W", "Totaal vermogen demand", "Demand"),
          tr(86, "Max Total Active Power Demand", "W", "Max vermogen demand", "Demand"),
          tr(88, "Import Power Demand", "W", "Import vermogen demand", "Demand"),
          tr(90, "Max Import Power Demand", "W", "Max import vermogen demand", "Demand"),
          tr(92, "Export Power Demand", "W", "Export vermogen demand", "Demand"),
          tr(94, "Max Export Power Demand", "W", "Max export vermogen demand", "Demand"),
          tr(258, "Current Demand", "A", "Stroom demand", "Demand"),
          tr(260, "Max Current Demand", "A", "Max stroom demand", "Demand"),
          tr(342, "Total Active Energy", "kWh", "Totaal actieve energie", "Energie"),
          tr(344, "Total Reactive Energy", "kVArh", "Totaal reactieve energie", "Energie"),
          tr(384, "Resettable Total kWh", "kWh", "Herstelbare totaal energie", "Energie Reset"),
          tr(386, "Resettable Import kWh", "kWh", "Herstelbare import energie", "Energie Reset"),
          tr(388, "Resettable Export kWh", "kWh", "Herstelbare export energie", "Energie Reset"),
      },
      {"energiemeter", "1-fase", "DIN-rail", "kWh", "RS485", "bidirectioneel"});
}

// ABB keeps scaled integers in holding registers. The energy labels name kWh, kVArh and kVAh
// while their units are Wh, VArh and VAh; both are kept as the map gives them.
DeviceTemplate abb_b23_b24() {
  // Unlike tr, this helper takes the data type, byte order and scale for each register, because
  // this map mixes 32-bit and 16-bit, signed and unsigned values with different scales. It
  // captures nothing and is visible only inside this function.
  const auto reg = [](uint16_t address, std::string data_type, std::string byte_order, double scale,
                      std::string label, std::string unit, std::string description,
                      std::string group) {
    // Function code 3 selects holding registers, where tr uses 4 for input registers; the members
    // follow the same declaration order as in tr.
    return TemplateRegister{
        .address = address,
        .function_code = 3,
        .data_type = std::move(data_type),
        .byte_order = std::move(byte_order),
        .label = std::move(label),
        .unit = std::move(unit),
        .scale = scale,
        .description = std::move(description),
        .group = std::move(group),
    };
  };
  // The only template defaulting to 19200 baud and even parity (E). Its 19 entries start at 23296.
  // The 32-bit values take two registers each, so addresses step by two up to 23338; 23340 has no
  // entry, and frequency and power factor are 16-bit with byte order AB. Scales differ by
  // quantity: 10 for energies and voltages, 100 for power, current and frequency, and 1000 for the
  // power factor.
  return energy_meter(
      "abb-b23-b24", "ABB", "B23/B24", "3-fase energiemeter, DIN-rail, MID goedgekeurd", 19200, "E",
      {
          reg(23296, "uint32", "ABCD", 10.0, "Total Import kWh", "Wh",
              "Totaal import actieve energie", "Energie"),
          reg(23298, "uint32", "ABCD", 10.0, "Total Export kWh", "Wh",
              "Totaal export actieve energie", "Energie"),
          reg(23300, "uint32", "ABCD", 10.0, "Total Import kVArh", "VArh",
              "Totaal import reactieve energie", "Energie"),
          reg(23302, "uint32", "ABCD", 10.0, "Total Export kVArh", "VArh",
              "Totaal export reactieve energie", "Energie"),
          reg(23304, "uint32", "ABCD", 10.0, "Total kVAh", "VAh", "Totaal schijnbare energie",
              "Energie"),
          reg(23316, "int32", "ABCD", 100.0, "Total Active Power", "W", "Totaal actief vermogen",
              "Vermogen"),
          reg(23318, "int32", "ABCD", 100.0, "Total Reactive Power", "VAr",
              "Totaal reactief vermogen", "Vermogen"),
          reg(23320, "uint32", "ABCD", 100.0, "Total Apparent Power", "VA",
              "Totaal schijnbaar vermogen", "Vermogen"),
          reg(23322, "uint32", "ABCD", 10.0, "Voltage L1-N", "V", "Spanning L1-N", "Spanning"),
          reg(23324, "uint32", "ABCD", 10.0, "Voltage L2-N", "V", "Spanning L2-N", "Spanning"),
          reg(23326, "uint32", "ABCD", 10.0, "Voltage L3-N", "V", "Spanning L3-N", "Spanning"),
          reg(23328, "uint32", "ABCD", 10.0, "Voltage L1-L2", "V", "Spanning L1-L2", "Spanning"),
          reg(23330, "uint32", "ABCD", 10.0, "Voltage L2-L3", "V", "Spanning L2-L3", "Spanning"),
          reg(23332, "uint32", "ABCD", 10.0, "Voltage L3-L1", "V", "Spanning L3-L1", "Spanning"),
          reg(23334, "uint32", "ABCD", 100.0, "Current L1", "A", "Stroom L1", "Stroom"),
          reg(23336, "uint32", "ABCD", 100.0, "Current L2", "A", "Stroom L2", "Stroom"),
          reg(23338, "uint32", "ABCD", 100.0, "Current L3", "A", "Stroom L3", "Stroom"),
          reg(23342, "uint16", "AB", 100.0, "Frequency", "Hz", "Netfrequentie", "Systeem"),
          reg(23344, "int16", "AB", 1000.0, "Total Power Factor", "", "Totaal power factor",
              "Power Factor"),
      },
      {"energiemeter", "3-fase", "DIN-rail", "kWh", "RS485", "MID", "ABB"});
}

}  // namespace

// Each call runs all five builders again, so every caller gets its own copies and changing one
// result never touches another call's result.
std::vector<DeviceTemplate> builtin_templates() {
  std::vector<DeviceTemplate> templates;
  // Matches the five pushes below; adding a model without raising it only costs a reallocation.
  templates.reserve(5);
  // The push order is the order callers receive: the four float-register maps, three-phase before
  // single-phase, then the scaled-integer map.
  templates.push_back(eastron_sdm72d_m());
  templates.push_back(eastron_sdm630());
  templates.push_back(eastron_sdm120());
  templates.push_back(eastron_sdm230());
  templates.push_back(abb_b23_b24());
  return templates;
}

}  // namespace plovarin::device_templates
