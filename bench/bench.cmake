# Benchmarks (`make bench`): one register read through our client, through the whole command
# path (diagnostics-host over a pipe) and through libmodbus as the reference client; the
# scans through the host; logging and export.
add_library(bench_support STATIC ${CMAKE_SOURCE_DIR}/bench/bench_support.cpp)
target_compile_definitions(bench_support PRIVATE PLOVARIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(bench_support PUBLIC Threads::Threads)

add_executable(scan_bench ${CMAKE_SOURCE_DIR}/bench/scan_bench.cpp)
target_link_libraries(scan_bench PRIVATE plovarin_diagnostics_lib bench_support)
set_target_properties(scan_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(scan_bench diagnostics-host)

pkg_check_modules(LIBMODBUS IMPORTED_TARGET libmodbus)
if(LIBMODBUS_FOUND)
  add_executable(connection_bench ${CMAKE_SOURCE_DIR}/bench/connection_bench.cpp)
  target_link_libraries(connection_bench PRIVATE plovarin_diagnostics_lib bench_support
    PkgConfig::LIBMODBUS)
  set_target_properties(connection_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(connection_bench diagnostics-host)
else()
  message(STATUS "libmodbus not found: connection_bench is not built")
endif()

# Sustained logging and the CSV export against the sqlite3 shell.
add_executable(logging_bench ${CMAKE_SOURCE_DIR}/bench/logging_bench.cpp)
target_link_libraries(logging_bench PRIVATE plovarin_diagnostics_lib bench_support)
target_compile_definitions(logging_bench PRIVATE PLOVARIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(logging_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(logging_bench diagnostics-host)

# Start of the desktop window against a bare WebKitGTK window (bench/window_start.sh).
pkg_check_modules(BENCH_X11 IMPORTED_TARGET x11)
if(TARGET plovarin-diagnostics AND BENCH_X11_FOUND)
  add_executable(bare_window ${CMAKE_SOURCE_DIR}/bench/bare_window.cpp)
  target_link_libraries(bare_window PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
  add_executable(window_start_bench ${CMAKE_SOURCE_DIR}/bench/window_start_bench.cpp)
  target_link_libraries(window_start_bench PRIVATE PkgConfig::BENCH_X11)
  set_target_properties(bare_window window_start_bench PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(window_start_bench plovarin-diagnostics bare_window)
endif()
