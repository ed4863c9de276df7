# The advertising service and the game services, with our local providers.
target_sources(game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HouseAds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalGameServices.cpp)
