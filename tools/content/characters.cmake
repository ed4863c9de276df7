# The roster's characters: every skin drawn into the sixteen character sheets
# (three resolutions, with descriptors) and the three skeleton files.
add_library(charactermodel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/characters/Model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/characters/Art.cpp
  ${CMAKE_CURRENT_LIST_DIR}/characters/Sheets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/characters/Skeletons.cpp)
target_include_directories(charactermodel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(charactermodel PUBLIC contentcommon roster)

add_executable(gen-characters ${CMAKE_CURRENT_LIST_DIR}/characters/main.cpp)
target_link_libraries(gen-characters PRIVATE charactermodel)

# A reviewer's picture of every skin; not part of the build's outputs.
add_executable(contact-sheet ${CMAKE_CURRENT_LIST_DIR}/characters/ContactSheet.cpp)
target_link_libraries(contact-sheet PRIVATE charactermodel)

set(_characters_stamp ${CMAKE_CURRENT_BINARY_DIR}/characters.stamp)
add_custom_command(
  OUTPUT ${_characters_stamp}
  COMMAND gen-characters ${BRAWLORIX_RESOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${_characters_stamp}
  BYPRODUCTS ${BRAWLORIX_RESOURCES}/front.json ${BRAWLORIX_RESOURCES}/side.json ${BRAWLORIX_RESOURCES}/back.json
  DEPENDS gen-characters
  COMMENT "Drawing the character sheets and skeletons"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY BRAWLORIX_CONTENT_STAMPS ${_characters_stamp})
# Just the character content, for the content check to build on.
add_custom_target(characters-content DEPENDS ${_characters_stamp})
