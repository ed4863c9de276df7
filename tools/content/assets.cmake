# Buttons and punches sheets, arena and interface pictures, particle textures,
# sounds and the font: drawn, synthesised and written by gen-assets at build time.
find_library(MP3LAME_LIBRARY mp3lame REQUIRED)
find_path(MP3LAME_INCLUDE_DIR lame/lame.h REQUIRED)

add_executable(gen-assets
  ${CMAKE_CURRENT_LIST_DIR}/assets/Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Arenas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Interface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/Preview.cpp)
target_include_directories(gen-assets PRIVATE ${CMAKE_CURRENT_LIST_DIR}/assets ${MP3LAME_INCLUDE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(gen-assets PRIVATE contentcommon ${MP3LAME_LIBRARY} Threads::Threads)

set(BRAWLORIX_ASSETS_STAMP ${CMAKE_CURRENT_BINARY_DIR}/assets.stamp)
add_custom_command(
  OUTPUT ${BRAWLORIX_ASSETS_STAMP}
  COMMAND gen-assets ${BRAWLORIX_RESOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${BRAWLORIX_ASSETS_STAMP}
  DEPENDS gen-assets
  COMMENT "Drawing interface pictures, synthesising sounds and writing the font"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY BRAWLORIX_CONTENT_STAMPS ${BRAWLORIX_ASSETS_STAMP})

# A contact sheet of every picture, for looking at the art (not part of the game):
#   cmake --build <dir> --target assets-preview  ->  <dir>/assets-preview.png
add_custom_target(assets-preview
  COMMAND gen-assets ${BRAWLORIX_RESOURCES} --preview ${CMAKE_BINARY_DIR}/assets-preview.png
  DEPENDS gen-assets
  VERBATIM)

# The generated asset tree alone, for the tests that read it.
add_custom_target(assets-content DEPENDS ${BRAWLORIX_ASSETS_STAMP})
