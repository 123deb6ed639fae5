# The Win32 front end (src/gui/win32/): the window port on the Win32 message
# loop, native dialogs made from dialog templates, and burnbox.exe's windows.
# The templates are written at build time from the control tables the Qt
# front end lays its windows out with (src/gui/*_layout.cpp), by a generator
# built for the build machine, and compiled with windres together with the
# manifest that gives the windows the system's visual style.
enable_language(RC)

set(BURNBOX_GUI_LAYOUTS ${PROJECT_SOURCE_DIR}/src/gui/single_window_layout.cpp
    ${PROJECT_SOURCE_DIR}/src/gui/tool_config_layout.cpp ${PROJECT_SOURCE_DIR}/src/gui/string_rule_layout.cpp
    ${PROJECT_SOURCE_DIR}/src/gui/custom_flash_layout.cpp ${PROJECT_SOURCE_DIR}/src/gui/multi_window_layout.cpp
    ${PROJECT_SOURCE_DIR}/src/gui/port_setting_layout.cpp)
set(BURNBOX_DIALOGS_TOOL ${BURNBOX_HOST_TOOLS}/burnbox-make-dialog-resources)
set(BURNBOX_DIALOGS_TOOL_SOURCES ${PROJECT_SOURCE_DIR}/src/gui/win32/make_dialog_resources.cpp
    ${PROJECT_SOURCE_DIR}/src/gui/win32/dialog_templates.cpp ${BURNBOX_GUI_LAYOUTS})
file(GLOB_RECURSE BURNBOX_DIALOGS_TOOL_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/gui/*.h
     ${PROJECT_SOURCE_DIR}/src/single/dialog_ids.h ${PROJECT_SOURCE_DIR}/src/multi/*.h
     ${PROJECT_SOURCE_DIR}/src/toolconfig/*.h ${PROJECT_SOURCE_DIR}/src/rules/*.h
     ${PROJECT_SOURCE_DIR}/src/definitions/*.h)
add_custom_command(OUTPUT ${BURNBOX_DIALOGS_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BURNBOX_HOST_TOOLS}
  COMMAND c++ -std=c++20 -O1 -I${PROJECT_SOURCE_DIR}/src ${BURNBOX_DIALOGS_TOOL_SOURCES} -o ${BURNBOX_DIALOGS_TOOL}
  DEPENDS ${BURNBOX_DIALOGS_TOOL_SOURCES} ${BURNBOX_DIALOGS_TOOL_HEADERS}
  COMMENT "Building the dialog template generator for the host")
set(BURNBOX_RESOURCES_DIR ${CMAKE_BINARY_DIR}/generated/resources)
add_custom_command(OUTPUT ${BURNBOX_RESOURCES_DIR}/dialogs.rc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BURNBOX_RESOURCES_DIR}
  COMMAND ${BURNBOX_DIALOGS_TOOL} ${BURNBOX_RESOURCES_DIR}/dialogs.rc
  DEPENDS ${BURNBOX_DIALOGS_TOOL}
  COMMENT "Writing the dialog templates")
add_custom_target(burnbox-dialog-templates DEPENDS ${BURNBOX_RESOURCES_DIR}/dialogs.rc)

# The resources, linked into every executable that shows the windows (the
# dialogs are looked up in the executable's own module).
add_library(burnbox_win32_resources OBJECT ${PROJECT_SOURCE_DIR}/src/gui/win32/burnbox.rc)
add_dependencies(burnbox_win32_resources burnbox-dialog-templates)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/gui/win32/burnbox.rc PROPERTIES
  OBJECT_DEPENDS
  "${BURNBOX_RESOURCES_DIR}/dialogs.rc;${PROJECT_SOURCE_DIR}/src/gui/win32/burnbox.exe.manifest;${PROJECT_SOURCE_DIR}/data/windows/burnbox.ico")
target_include_directories(burnbox_win32_resources PRIVATE ${BURNBOX_RESOURCES_DIR}
                           ${PROJECT_SOURCE_DIR}/src/gui/win32 ${PROJECT_SOURCE_DIR}/data/windows)

file(GLOB BURNBOX_WIN32_GUI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/gui/win32/*.cpp)
list(FILTER BURNBOX_WIN32_GUI_SOURCES EXCLUDE REGEX "/make_dialog_resources\\.cpp$")
add_library(burnbox_win32_gui STATIC ${BURNBOX_WIN32_GUI_SOURCES} ${BURNBOX_GUI_LAYOUTS})
target_link_libraries(burnbox_win32_gui PUBLIC burnbox comctl32 comdlg32 gdi32 user32 shell32 ole32 windowscodecs uuid)

# burnbox.exe shows its windows when it runs without switches.
target_link_libraries(burnbox-tool PRIVATE burnbox_win32_gui)
target_sources(burnbox-tool PRIVATE $<TARGET_OBJECTS:burnbox_win32_resources>)

if(BURNBOX_TESTS)
  include(${PROJECT_SOURCE_DIR}/cmake/WindowsGuiTests.cmake)
endif()
