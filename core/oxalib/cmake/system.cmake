# System area: byte order, CRC-7 and lookup3, text encodings, random numbers, fast math,
# OS information and callback registries.
target_sources(oxalib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/byte_order.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/hash.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/os.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/callbacks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/random.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/fast_math.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/lib_wrappers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/property_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/encoding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/codepage_single.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/codepage_euc_kr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/codepage_euc_jp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/codepage_euc_cn.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/system/codepage_big5.cpp
)

kestrov_test(NAME oxalib_system_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/system/byte_order_hash_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/system/fast_math_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/system/random_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/system/os_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/system/encoding_test.cpp
  LIBS oxalib)

kestrov_bench(NAME oxalib_hash_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/hash_bench.cpp
  LIBS oxalib ZLIB::ZLIB)
kestrov_bench(NAME oxalib_math_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/math_bench.cpp
  LIBS oxalib)
