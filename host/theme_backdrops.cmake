# The built-in photo packs' backdrops, made by make_theme_backdrops.cpp from
# the live scene painters. It links the app for them, so it also runs again
# when a painter or the pack list changes.
add_executable(make_theme_backdrops ${CMAKE_CURRENT_LIST_DIR}/make_theme_backdrops.cpp)
target_link_libraries(make_theme_backdrops PRIVATE app)
set_target_properties(make_theme_backdrops PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
set(TAVRIN_BACKDROP_FILES)
foreach(id skyline summer spring autumn winter forestmist storm nightowl mecha starship candypop sakura
    cloudkingdom mermaid marshmallow)
  list(APPEND TAVRIN_BACKDROP_FILES ${TAVRIN_ASSET_DIR}/themes/${id}/backdrop.webp)
endforeach()
file(GLOB TAVRIN_BACKDROP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/widgets/atmosphere/scenes/*.cpp)
list(APPEND TAVRIN_BACKDROP_SOURCES ${PROJECT_SOURCE_DIR}/src/theme/builtin_theme_packs.cpp)
add_custom_command(OUTPUT ${TAVRIN_BACKDROP_FILES}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
    $<TARGET_FILE:make_theme_backdrops> ${TAVRIN_ASSET_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TAVRIN_BACKDROP_FILES}
  DEPENDS make_theme_backdrops ${TAVRIN_BACKDROP_SOURCES}
  COMMENT "Drawing the theme packs' backdrops")
list(APPEND TAVRIN_ASSET_FILES ${TAVRIN_BACKDROP_FILES})
