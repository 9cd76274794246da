#pragma once

#include <string>

namespace plovarin::templates {

// A random version-4 UUID in 36-character lower-case hyphenated text.
std::string random_id();

}  // namespace plovarin::templates
