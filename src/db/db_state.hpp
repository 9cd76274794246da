#pragma once

#include "db/database.hpp"

namespace plovarin::db {

// The one database connection of the process.
struct DbState {
  Database conn;
};

}  // namespace plovarin::db
