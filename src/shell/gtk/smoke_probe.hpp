#pragma once

#include "shell/gtk/main_window.hpp"

namespace plovarin::shell {

// Test-only: reports a few bridge round trips on standard error after the page has loaded.
void attach_smoke_probe(MainWindow& window);

}  // namespace plovarin::shell
