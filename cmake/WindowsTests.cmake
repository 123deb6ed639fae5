# The engine's tests, run under wine through scripts/windows-run.sh. Test
# folders or files that exercise a Linux layer are left out.
add_library(GTest_gtest STATIC /usr/src/googletest/googletest/src/gtest-all.cc)
target_include_directories(GTest_gtest SYSTEM PUBLIC /usr/src/googletest/googletest/include
                           PRIVATE /usr/src/googletest/googletest)
target_compile_options(GTest_gtest PRIVATE -w)
add_library(GTest_gmock STATIC /usr/src/googletest/googlemock/src/gmock-all.cc)
target_include_directories(GTest_gmock SYSTEM PUBLIC /usr/src/googletest/googlemock/include
                           PRIVATE /usr/src/googletest/googlemock)
target_compile_options(GTest_gmock PRIVATE -w)
target_link_libraries(GTest_gmock PUBLIC GTest_gtest)
add_library(GTest_main STATIC /usr/src/googletest/googletest/src/gtest_main.cc)
target_compile_options(GTest_main PRIVATE -w)
target_link_libraries(GTest_main PUBLIC GTest_gtest)

set(BURNBOX_WINDOWS_RUN ${PROJECT_SOURCE_DIR}/scripts/windows-run.sh)
set(BURNBOX_TEST_ROOT ${PROJECT_SOURCE_DIR}/tests)

file(GLOB BURNBOX_WINDOWS_TEST_SUPPORT CONFIGURE_DEPENDS ${BURNBOX_TEST_ROOT}/support/*.cpp
     ${BURNBOX_TEST_ROOT}/support/windows/*.cpp)
foreach(source ${BURNBOX_WINDOWS_TEST_SUPPORT})
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(name ${source} NAME)
  if(EXISTS ${folder}/windows/${name})
    list(REMOVE_ITEM BURNBOX_WINDOWS_TEST_SUPPORT ${source})
  endif()
endforeach()
# The relay in front of a line server: the line's tests are Linux only.
list(FILTER BURNBOX_WINDOWS_TEST_SUPPORT EXCLUDE REGEX "/support/socket_relay\\.cpp$")
add_library(burnbox_test_support STATIC ${BURNBOX_WINDOWS_TEST_SUPPORT})
target_include_directories(burnbox_test_support PUBLIC ${BURNBOX_TEST_ROOT})
target_link_libraries(burnbox_test_support PUBLIC burnbox burnbox_sim_cli GTest_gmock)
target_compile_definitions(burnbox_test_support PUBLIC
  BURNBOX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  BURNBOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

include(GoogleTest)
# The fuzz targets' property checks, for the corpus replay (fuzz_corpus).
add_subdirectory(${PROJECT_SOURCE_DIR}/fuzz ${CMAKE_BINARY_DIR}/fuzz)

# The folders whose tests need no Linux layer, and the files of them that do.
set(BURNBOX_WINDOWS_TEST_DIRS base camera config flash history rules multi single toolconfig ui sim platform fuzz_corpus)
# They start processes with fork, trace them, check POSIX modes, read the
# Linux power supply class or the INI port memory, or run the Linux programs
# (burnbox-sim is not built for Windows yet) or the shell script that makes
# sample images. (The history's tests that fork are kept out in their files.)
set(BURNBOX_WINDOWS_TEST_EXCLUDE
  "/platform/editor_test\\.cpp$"
  "/platform/folders_test\\.cpp$"
  "/platform/instance_lock_test\\.cpp$"
  "/platform/camera_lock_test\\.cpp$"
  "/rules/rule_file_safety_test\\.cpp$"
  "/config/settings_changes_test\\.cpp$"
  "/camera/bench_camera_test\\.cpp$"
  "/flash/custom_encrypt_tool_test\\.cpp$"
  "/flash/id_list_columns_test\\.cpp$"
  "/flash/image_inspect_test\\.cpp$"
  "/sim/burnbox_sim_test\\.cpp$"
  "/platform/power_status_test\\.cpp$"
  "/platform/port_memory_store_test\\.cpp$"
  "/multi/bench_burn_test\\.cpp$"
  "/single/family_steps_test\\.cpp$"
  "/single/window_commands_test\\.cpp$"
  "/single/window_sequence_test\\.cpp$"
  "/single/window_test\\.cpp$"
  "/single/window_walk_test\\.cpp$")
foreach(name ${BURNBOX_WINDOWS_TEST_DIRS})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${BURNBOX_TEST_ROOT}/${name}/*.cpp)
  foreach(pattern ${BURNBOX_WINDOWS_TEST_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE burnbox_test_support GTest_main)
  set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR ${BURNBOX_WINDOWS_RUN})
  # One registry (the port memory) and one session's named mutexes (the
  # single instance) serve every test of the wine session: the tests that
  # use them take turns.
  set(lock "")
  if(name MATCHES "^(multi|single|platform)$")
    set(lock RESOURCE_LOCK windows_registry_and_mutexes)
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "BURNBOX_TIME_SCALE=0.001" TIMEOUT 300 ${lock})
endforeach()

# The corpus replay runs the fuzz targets' checks on the committed corpora.
target_link_libraries(test_fuzz_corpus PRIVATE burnbox_fuzz_checks)
target_compile_definitions(test_fuzz_corpus PRIVATE BURNBOX_FUZZ_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus")
