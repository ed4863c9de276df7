# The game scene (one class, split by concern), the reload scene, and the scene helpers.
target_sources(game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/level1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/punches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/power.cpp
  ${CMAKE_CURRENT_LIST_DIR}/endOfRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../helpers/sfx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../helpers/rateit.cpp)
target_link_libraries(game PUBLIC spinehelper roster particles)
