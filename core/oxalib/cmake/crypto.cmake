# Crypto area: codecs, checksums, digests, block ciphers, cipher modes and the zlib front end.
target_sources(oxalib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/arc4.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/blowfish.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/codecs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/crc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/des.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/digests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/gost.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/sha1_x86.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt/twofish.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/compress/compress.cpp
)

# Independent references for the tests and benchmarks only; the library does not link them.
pkg_check_modules(CRYPTO_REF_GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
pkg_check_modules(CRYPTO_REF_LZMA REQUIRED IMPORTED_TARGET liblzma)

kestrov_test(NAME oxalib_crypto_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/ciphers_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/codecs_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/compress_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/crc_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/digests_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/kernels_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/crypto/modes_test.cpp
  LIBS oxalib ZLIB::ZLIB PkgConfig::CRYPTO_REF_GCRYPT PkgConfig::CRYPTO_REF_LZMA)
# The kernel tests reach the variants behind the public classes.
target_include_directories(oxalib_crypto_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/oxacrypt)

kestrov_bench(NAME oxalib_crc_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/crc_bench.cpp
  LIBS oxalib ZLIB::ZLIB PkgConfig::CRYPTO_REF_GCRYPT PkgConfig::CRYPTO_REF_LZMA)
