# Base interfaces, object model, memory pools and the core module.
set(OXALIB_BASE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

target_sources(oxalib PRIVATE
  ${OXALIB_BASE_DIR}/src/base/alloc_message.cpp
  ${OXALIB_BASE_DIR}/src/base/fixed_allocator.cpp
  ${OXALIB_BASE_DIR}/src/base/pool.cpp
  ${OXALIB_BASE_DIR}/src/base/aligned.cpp
  ${OXALIB_BASE_DIR}/src/base/interfaces.cpp
  ${OXALIB_BASE_DIR}/src/base/reference_ptr.cpp
  ${OXALIB_BASE_DIR}/src/base/memory_objects.cpp
  ${OXALIB_BASE_DIR}/src/base/create_instance.cpp
)

kestrov_test(NAME oxalib_base_tests
  SOURCES
    ${OXALIB_BASE_DIR}/tests/base/memory_test.cpp
    ${OXALIB_BASE_DIR}/tests/base/memory_threads_test.cpp
    ${OXALIB_BASE_DIR}/tests/base/module_test.cpp
    ${OXALIB_BASE_DIR}/tests/base/object_model_test.cpp
  LIBS oxalib)
# The allocator tests look at the pool registry through a private header.
target_include_directories(oxalib_base_tests PRIVATE ${OXALIB_BASE_DIR}/src)

kestrov_bench(NAME oxalib_memory_bench
  SOURCES ${OXALIB_BASE_DIR}/bench/memory_bench.cpp
  LIBS oxalib)

# The create entry also makes the stream-file classes, which that area lists in
# src/files/core_classes.cpp. The areas' lists are read in turn, so the check
# waits until every list has been read.
function(oxalib_base_link_file_classes)
  get_target_property(_srcs oxalib SOURCES)
  foreach(_s IN LISTS _srcs)
    if(_s MATCHES "src/files/core_classes\\.cpp$")
      set_source_files_properties(${OXALIB_BASE_DIR}/src/base/create_instance.cpp
        TARGET_DIRECTORY oxalib PROPERTIES COMPILE_DEFINITIONS OXALIB_HAVE_FILE_CLASSES=1)
      target_compile_definitions(oxalib_base_tests PRIVATE OXALIB_TEST_FILE_CLASSES=1)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL oxalib_base_link_file_classes)
