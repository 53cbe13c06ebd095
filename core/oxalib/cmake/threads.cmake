# Threads area: locks and lock-carrying containers, threads and thread bodies, thread pools.
target_sources(oxalib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threads/thread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/threads/thread_pool.cpp
)

kestrov_test(NAME oxalib_threads_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/threads/locks_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/threads/lists_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/threads/thread_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/threads/thread_pool_test.cpp
  LIBS oxalib)
# The tests reach the thread unit's internal seam (failed thread creation).
target_include_directories(oxalib_threads_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

kestrov_bench(NAME oxalib_threads_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/threads_locks_bench.cpp
  LIBS oxalib)
