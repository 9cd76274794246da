/*
 * Produces UUID text through libuuid. The 37-byte buffer holds the 36 characters plus the
 * terminator.
 */
#include "commands/templates/random_id.hpp"

#include <uuid/uuid.h>

namespace plovarin::templates {

std::string random_id() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace plovarin::templates
