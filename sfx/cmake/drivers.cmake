# Drivers: the platform driver over ALSA with its driver renderer, the file
# output driver, the device lists and the engine's own audio API.
set(SFX_DRIVERS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/drivers)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SFX_ALSA REQUIRED IMPORTED_TARGET alsa)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_DRIVERS_DIR}/sample_rate_mask.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_DRIVERS_DIR}/driver_renderer.cpp
  ${SFX_DRIVERS_DIR}/alsa_devices.cpp
  ${SFX_DRIVERS_DIR}/alsa_driver.cpp
  ${SFX_DRIVERS_DIR}/file_output_driver.cpp
  ${SFX_DRIVERS_DIR}/device_info_collection.cpp
  ${SFX_DRIVERS_DIR}/os_api.cpp
  ${SFX_DRIVERS_DIR}/capture.cpp
  ${SFX_DRIVERS_DIR}/capture_callbacks.cpp
)

# Both builds are created after this list is read.
cmake_language(DEFER CALL target_link_libraries sfx64 PUBLIC PkgConfig::SFX_ALSA)
cmake_language(DEFER CALL target_link_libraries sfx PUBLIC PkgConfig::SFX_ALSA)

set(SFX_DRIVERS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/drivers)
file(GLOB SFX_DRIVERS_TEST_SOURCES CONFIGURE_DEPENDS ${SFX_DRIVERS_TEST_DIR}/*.cpp)
# The captures have a test program of their own.
list(FILTER SFX_DRIVERS_TEST_SOURCES EXCLUDE REGEX "/capture_[^/]*\\.cpp$")
sfx_test_both(NAME sfx_capture_tests
  SOURCES ${SFX_DRIVERS_TEST_DIR}/capture_test.cpp ${SFX_DRIVERS_TEST_DIR}/capture_callbacks_test.cpp)
if(SFX_DRIVERS_TEST_SOURCES)
  sfx_test_both(NAME sfx_drivers_tests SOURCES ${SFX_DRIVERS_TEST_SOURCES}
    DEFINITIONS SFX_DRIVERS_TEST_DIR="${SFX_DRIVERS_TEST_DIR}")
endif()

kestrov_bench(NAME sfx_drivers_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/../bench/drivers_bench.cpp
  LIBS sfx64)
