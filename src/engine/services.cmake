# Engine services: physics, audio, files, the JSON store, alerts and system hooks.
target_sources(engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Physics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/System.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemLifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemServices.cpp)
