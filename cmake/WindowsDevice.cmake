# The Windows device backend (src/device/windows), the emulated cameras at the
# system's boundary (src/sim/windows: COM capture filters answering from the
# bench, their registration), the emulated filter's DLL and its registration
# helper, the backend's tests and the transfer benchmark.
#
# The backend and the emulation are built on their own with the few engine
# folders they use (base, sim, the camera channel), so that their tests run
# whatever else of the engine builds.
set(BURNBOX_DEVICE_WINDOWS_LIBS ole32 oleaut32 uuid strmiids ksuser setupapi cfgmgr32 ws2_32)

file(GLOB BURNBOX_DEVICE_WINDOWS_CORE CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/base/*.cpp ${PROJECT_SOURCE_DIR}/src/base/windows/*.cpp
     ${PROJECT_SOURCE_DIR}/src/sim/*.cpp ${PROJECT_SOURCE_DIR}/src/device/*.cpp)
list(APPEND BURNBOX_DEVICE_WINDOWS_CORE
     ${PROJECT_SOURCE_DIR}/src/camera/extension_unit_channel.cpp ${PROJECT_SOURCE_DIR}/src/camera/channel_binding.cpp
     ${PROJECT_SOURCE_DIR}/src/camera/tunnel_packet.cpp ${PROJECT_SOURCE_DIR}/src/camera/registers.cpp
     ${PROJECT_SOURCE_DIR}/src/camera/capture_preview.cpp ${PROJECT_SOURCE_DIR}/src/camera/preview_notice.cpp
     ${PROJECT_SOURCE_DIR}/src/camera/preview_tile.cpp
     ${PROJECT_SOURCE_DIR}/src/platform/windows/folders.cpp ${PROJECT_SOURCE_DIR}/src/platform/windows/posix_calls.cpp
     ${PROJECT_SOURCE_DIR}/src/app/burnbox-sim/sim_cli.cpp ${BURNBOX_ASSETS_CPP})
foreach(source ${BURNBOX_DEVICE_WINDOWS_CORE})
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(name ${source} NAME)
  if(EXISTS ${folder}/windows/${name})
    list(REMOVE_ITEM BURNBOX_DEVICE_WINDOWS_CORE ${source})
  endif()
endforeach()
add_library(burnbox_device_windows_core STATIC ${BURNBOX_DEVICE_WINDOWS_CORE})
target_include_directories(burnbox_device_windows_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(burnbox_device_windows_core PUBLIC Threads::Threads)

file(GLOB BURNBOX_DEVICE_WINDOWS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/device/windows/*.cpp)
add_library(burnbox_device_windows STATIC ${BURNBOX_DEVICE_WINDOWS_SOURCES})
target_link_libraries(burnbox_device_windows PUBLIC burnbox_device_windows_core ${BURNBOX_DEVICE_WINDOWS_LIBS})

file(GLOB BURNBOX_BENCH_EMULATION_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/sim/windows/*.cpp)
add_library(burnbox_bench_emulation STATIC ${BURNBOX_BENCH_EMULATION_SOURCES})
target_link_libraries(burnbox_bench_emulation PUBLIC burnbox_device_windows)

if(BURNBOX_TESTS)
  file(GLOB BURNBOX_DEVICE_WINDOWS_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/device_windows/*.cpp)
  # The camera layer's hub walk, which the tests run through the port.
  add_executable(test_device_windows ${BURNBOX_DEVICE_WINDOWS_TESTS}
                 ${PROJECT_SOURCE_DIR}/src/camera/hub_walk.cpp ${PROJECT_SOURCE_DIR}/src/camera/extension_unit_descriptor.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/bench_verb.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/windows/test_env.cpp)
  target_include_directories(test_device_windows PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_device_windows PRIVATE
    BURNBOX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" BURNBOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(test_device_windows PRIVATE burnbox_bench_emulation GTest_gmock GTest_main)
  set_target_properties(test_device_windows PROPERTIES CROSSCOMPILING_EMULATOR ${BURNBOX_WINDOWS_RUN})
  # The video input category and the device nodes are the wine session's:
  # the tests that register cameras in them take turns.
  gtest_discover_tests(test_device_windows
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "BURNBOX_TIME_SCALE=0.001" TIMEOUT 300 RESOURCE_LOCK windows_video_input_category)
endif()

# The emulated filter's in-process server and its registration helper, for
# other processes under wine (scripts/windows-run.sh BENCH -- ...).
add_library(burnbox-emulated-camera SHARED ${PROJECT_SOURCE_DIR}/src/app/emulated-camera/emulated_camera_dll.cpp)
set_target_properties(burnbox-emulated-camera PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(burnbox-emulated-camera PRIVATE burnbox_bench_emulation)
target_link_options(burnbox-emulated-camera PRIVATE -static)
add_executable(burnbox-emulated-bench ${PROJECT_SOURCE_DIR}/src/app/emulated-camera/emulated_bench_main.cpp)
target_link_libraries(burnbox-emulated-bench PRIVATE burnbox_bench_emulation)
add_dependencies(burnbox-emulated-bench burnbox-emulated-camera)

add_executable(burnbox-filter-bench ${PROJECT_SOURCE_DIR}/bench/windows/filter_transfer_bench.cpp)
target_link_libraries(burnbox-filter-bench PRIVATE burnbox_device_windows)
add_executable(burnbox-preview-bench ${PROJECT_SOURCE_DIR}/bench/windows/preview_frame_bench.cpp)
target_link_libraries(burnbox-preview-bench PRIVATE burnbox_device_windows)

# burnbox.exe's port of the machine's cameras: the backend is in the engine,
# the system's libraries here; the configuration descriptor's reading is the
# Linux backend's own, which needs nothing of Linux.
target_sources(burnbox-tool PRIVATE ${PROJECT_SOURCE_DIR}/src/device/linux/usb_descriptors.cpp)
target_link_libraries(burnbox-tool PRIVATE ${BURNBOX_DEVICE_WINDOWS_LIBS})
target_sources(burnbox_device_windows PRIVATE ${PROJECT_SOURCE_DIR}/src/device/linux/usb_descriptors.cpp)
