/*
 * Starts the program by handing control to the GTK shell's run loop.
 */
#include "shell/gtk/run.hpp"

int main() {
  plovarin::run();
}
