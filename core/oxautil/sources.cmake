# Foundation utilities: the event queue.
add_library(oxautil STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/eventobject.cpp
)
add_library(ovix::oxautil ALIAS oxautil)
target_include_directories(oxautil PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(oxautil PUBLIC oxalib)

kestrov_test(NAME oxautil_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/eventobject_test.cpp
  LIBS oxautil)

kestrov_bench(NAME oxautil_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/eventobject_bench.cpp
  LIBS oxautil)
