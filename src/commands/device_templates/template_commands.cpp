#include "commands/device_templates/template_commands.hpp"

namespace plovarin::device_templates {

void register_template_commands(CommandTable&) {}

}  // namespace plovarin::device_templates
