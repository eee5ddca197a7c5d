# The speech bubble's emoji images, drawn by the asset step
# (make_emoji_assets.cpp) from the system's colour emoji font.
target_sources(make_assets PRIVATE ${CMAKE_CURRENT_LIST_DIR}/make_emoji_assets.cpp)
foreach(code 1f608 1f60f 1f9d0 1f3ad 1f52e 2728 1f407 1f60e 1f644 1f480 1f923 1f47f 1f92a 1f92c
    1f92f 1f525 1f4a5 1f973 1f44f 1f4af)
  list(APPEND TAVRIN_ASSET_FILES ${TAVRIN_ASSET_DIR}/companion/emoji/${code}.webp)
endforeach()
