# The seven colour variants of the app's icon (.ico for the window and the
# tray, a .png preview for the picker), drawn by our own generator.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TAVRIN_ICON_FILES)
foreach(id default midnight pastel ocean rose mint sunset)
  set(ico ${TAVRIN_ASSET_DIR}/app_icons/${id}.ico)
  set(png ${TAVRIN_ASSET_DIR}/app_icons/${id}.png)
  add_custom_command(OUTPUT ${ico} ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_ASSET_DIR}/app_icons
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/win32/make_icon.py --variant ${id} ${ico} ${png}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/win32/make_icon.py
    COMMENT "Drawing the ${id} app icon")
  list(APPEND TAVRIN_ICON_FILES ${ico} ${png})
endforeach()
