# The embedded page and the desktop program.

# The asset table: every file of the page build (ui/dist) as one brotli stream, written by
# plovarin-embed into the library. Without a page build the table is empty.
add_executable(plovarin-embed ${CMAKE_SOURCE_DIR}/tools/embed/main.cpp
                              ${CMAKE_SOURCE_DIR}/src/shell/assets.cpp)
target_include_directories(plovarin-embed PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(plovarin-embed PRIVATE PkgConfig::BROTLI)
set_target_properties(plovarin-embed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(PLOVARIN_PAGE_DIR ${CMAKE_SOURCE_DIR}/ui/dist)
set(PLOVARIN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${PLOVARIN_GENERATED_DIR})
# Re-globbed at every build, so a new page build (new file names) reconfigures.
file(GLOB_RECURSE PLOVARIN_PAGE_FILES CONFIGURE_DEPENDS ${PLOVARIN_PAGE_DIR}/*)
set(PLOVARIN_EMBEDDED_ASSETS ${PLOVARIN_GENERATED_DIR}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${PLOVARIN_EMBEDDED_ASSETS}
  COMMAND plovarin-embed --input ${PLOVARIN_PAGE_DIR} --output ${PLOVARIN_EMBEDDED_ASSETS}
  DEPENDS plovarin-embed ${PLOVARIN_PAGE_FILES}
  COMMENT "Embedding the page build"
  VERBATIM)
target_sources(plovarin_diagnostics_lib PRIVATE ${PLOVARIN_EMBEDDED_ASSETS})

# The desktop program: GTK 3 window with a WebKitGTK view. Without them only the back end,
# the host and the tests build (scripts/install-deps.sh installs both).
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(NOT GTK3_FOUND OR NOT WEBKIT_FOUND)
  message(WARNING "gtk+-3.0 or webkit2gtk-4.1 not found: plovarin-diagnostics is not built")
  return()
endif()

# The page-side bridge script, compiled in as a string.
set(PLOVARIN_BRIDGE_JS ${CMAKE_SOURCE_DIR}/src/shell/bridge.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLOVARIN_BRIDGE_JS})
file(READ ${PLOVARIN_BRIDGE_JS} PLOVARIN_BRIDGE_SOURCE)
file(CONFIGURE OUTPUT ${PLOVARIN_GENERATED_DIR}/bridge_script.inc
     CONTENT "R\"plovarin_bridge(\n@PLOVARIN_BRIDGE_SOURCE@)plovarin_bridge\"\n" @ONLY)

file(GLOB PLOVARIN_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_executable(plovarin-diagnostics ${CMAKE_SOURCE_DIR}/src/main.cpp ${PLOVARIN_GTK_SOURCES})
target_include_directories(plovarin-diagnostics PRIVATE ${PLOVARIN_GENERATED_DIR})
target_link_libraries(plovarin-diagnostics PRIVATE plovarin_diagnostics_lib PkgConfig::GTK3
                                                   PkgConfig::WEBKIT)
set_target_properties(plovarin-diagnostics PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
