# The long-lived figures: the hero's views and the enemy pool.
target_sources(game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/playerSelect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/enemyPool.cpp)
target_link_libraries(game PUBLIC spinehelper roster particles)
