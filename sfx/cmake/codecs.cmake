# Sample codecs of WAV and AU data: the G.711 A-law and mu-law codecs, the
# Microsoft ADPCM and IMA ADPCM codecs, their factories and registration.
#
# The sample kernels are the same for both engine builds and are compiled
# once; the codec objects implement each build's interfaces.
set(SFX_CODECS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/codecs)

set(SFX_CODECS_KERNELS
  ${SFX_CODECS_DIR}/g711_kernels.cpp
  ${SFX_CODECS_DIR}/ms_adpcm_kernels.cpp
  ${SFX_CODECS_DIR}/ima_adpcm_kernels.cpp
)
list(APPEND SFX_COMMON_SOURCES ${SFX_CODECS_KERNELS})
# Let the sample loops run on whole vectors at -O2 as well.
set_source_files_properties(${SFX_CODECS_KERNELS} PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")

list(APPEND SFX_BUILD_SOURCES
  ${SFX_CODECS_DIR}/codec_common.cpp
  ${SFX_CODECS_DIR}/g711_codec.cpp
  ${SFX_CODECS_DIR}/ms_adpcm_codec.cpp
  ${SFX_CODECS_DIR}/ima_adpcm_codec.cpp
  ${SFX_CODECS_DIR}/codec_registration.cpp
)
