# The ambient recordings and the companion's MIDI tracks, made by the asset
# step (make_ambient_assets.cpp) from our own synthesis code.
target_sources(make_assets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/make_ambient_assets.cpp
  ${PROJECT_SOURCE_DIR}/src/audio/ambient_recordings.cpp
  ${PROJECT_SOURCE_DIR}/src/audio/midi_writer.cpp
  ${PROJECT_SOURCE_DIR}/src/audio/music_composer.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/base/random.cpp)
foreach(stem rain ocean brown_noise fireplace forest night_crickets city_rain space_hum crystal_chimes
    summer_cicadas spring_stream winter_wind thunderstorm cafe_murmur real_tokyo_lofi real_lamp_light
    real_lofi_hiphop real_lofi_relax real_chill)
  list(APPEND TAVRIN_ASSET_FILES ${TAVRIN_ASSET_DIR}/audio/${stem}.v2.mp3)
endforeach()
list(APPEND TAVRIN_ASSET_FILES ${TAVRIN_ASSET_DIR}/audio/koi_pond.mp3)
foreach(stem lofi_study lofi_midnight lofi_sakura lofi_pixel lofi_rain lofi_drive)
  list(APPEND TAVRIN_ASSET_FILES ${TAVRIN_ASSET_DIR}/audio/${stem}.v2.wav)
endforeach()
foreach(id holy_sanctuary east_town ancient_library hidden_cavern old_magician malicious_scheme
    peaceful_village forest_town dark_factory)
  list(APPEND TAVRIN_ASSET_FILES ${TAVRIN_ASSET_DIR}/companion/music/${id}.mid)
endforeach()
