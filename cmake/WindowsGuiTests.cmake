# The Win32 front end's tests: its windows on a desktop (wine on Xvfb, which
# scripts/windows-gui-run.sh starts when there is no display), driven through
# their controls against a bench. The sample image is made on the build
# machine, whose shell runs its maker.
set(BURNBOX_WIN32_TEST_IMAGE ${CMAKE_BINARY_DIR}/test-data/sample-SN0042.bin)
add_custom_command(OUTPUT ${BURNBOX_WIN32_TEST_IMAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/test-data
  COMMAND ${PROJECT_SOURCE_DIR}/data/demo/make-sample-image.sh ${BURNBOX_WIN32_TEST_IMAGE} 1B40 C123 0102
          "Burnbox Test" "Test Camera" SN0042
  DEPENDS ${PROJECT_SOURCE_DIR}/data/demo/make-sample-image.sh
  COMMENT "Making the Win32 front end tests' sample image")
add_custom_target(burnbox-win32-test-image DEPENDS ${BURNBOX_WIN32_TEST_IMAGE})

file(GLOB BURNBOX_WIN32_GUI_TESTS CONFIGURE_DEPENDS ${BURNBOX_TEST_ROOT}/gui_win32/*.cpp)
add_executable(test_gui_win32 ${BURNBOX_WIN32_GUI_TESTS} $<TARGET_OBJECTS:burnbox_win32_resources>)
add_dependencies(test_gui_win32 burnbox-win32-test-image)
target_link_libraries(test_gui_win32 PRIVATE burnbox_win32_gui burnbox_test_support GTest_main)
target_compile_definitions(test_gui_win32 PRIVATE BURNBOX_WIN32_TEST_IMAGE="Z:${BURNBOX_WIN32_TEST_IMAGE}")
set_target_properties(test_gui_win32 PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/windows-gui-run.sh)
# One desktop serves every test: they take turns with its focus.
gtest_discover_tests(test_gui_win32
  DISCOVERY_TIMEOUT 120
  PROPERTIES ENVIRONMENT "BURNBOX_TIME_SCALE=0.01" TIMEOUT 300 RESOURCE_LOCK win32_desktop)

# The program that drives a running burnbox.exe window from another process
# (scripts/windows-gui-e2e.sh).
add_executable(burnbox-window-driver ${PROJECT_SOURCE_DIR}/src/app/window-driver/window_driver.cpp)
