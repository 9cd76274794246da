# Benchmarks (`make bench`): one register read through our client, through the whole command
# path (diagnostics-host over a pipe) and through libmodbus as the reference client.
pkg_check_modules(LIBMODBUS IMPORTED_TARGET libmodbus)
if(LIBMODBUS_FOUND)
  add_executable(connection_bench ${CMAKE_SOURCE_DIR}/bench/connection_bench.cpp)
  target_link_libraries(connection_bench PRIVATE plovarin_diagnostics_lib PkgConfig::LIBMODBUS)
  target_compile_definitions(connection_bench PRIVATE
    PLOVARIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(connection_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(connection_bench diagnostics-host)
else()
  message(STATUS "libmodbus not found: connection_bench is not built")
endif()

# Sustained logging and the CSV export against the sqlite3 shell.
add_executable(logging_bench ${CMAKE_SOURCE_DIR}/bench/logging_bench.cpp)
target_link_libraries(logging_bench PRIVATE plovarin_diagnostics_lib)
target_compile_definitions(logging_bench PRIVATE PLOVARIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(logging_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(logging_bench diagnostics-host)
