# Audio effects: the effect records and their clamp, the software effect host,
# the effect building blocks and the effect types.
#
# The records' rules are the same for both engine builds and are compiled
# once; everything that touches samples is compiled into each build.
set(SFX_EFFECTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/effects)

list(APPEND SFX_COMMON_SOURCES
  ${SFX_EFFECTS_DIR}/effect_params.cpp
)

list(APPEND SFX_BUILD_SOURCES
  ${SFX_EFFECTS_DIR}/effect_base.cpp
  ${SFX_EFFECTS_DIR}/effect_host.cpp
  ${SFX_EFFECTS_DIR}/effect_factory.cpp
  ${SFX_EFFECTS_DIR}/band_filter.cpp
  ${SFX_EFFECTS_DIR}/equaliser.cpp
)
