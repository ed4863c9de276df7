# Start-up, settings and the saved profile.
target_sources(game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Profile.cpp)
# The settings file ships in the resources.
configure_file(${PROJECT_SOURCE_DIR}/content/settings.json ${BRAWLORIX_RESOURCES}/settings.json COPYONLY)
