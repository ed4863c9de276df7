# The game library holds everything but main.cpp, so tests can link the real game.
# Each area adds its own sources to `game` from its own list file.
add_library(game STATIC)
target_include_directories(game PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(game PUBLIC engine)
include(${CMAKE_CURRENT_LIST_DIR}/shell.cmake OPTIONAL)              # main's start-up, config, profile
include(${CMAKE_CURRENT_LIST_DIR}/helpers/helpers.cmake OPTIONAL)    # SpineHelper, pools, sfx, rateit
include(${CMAKE_CURRENT_LIST_DIR}/scenes/scenes.cmake OPTIONAL)      # level1, levelLoad
include(${CMAKE_CURRENT_LIST_DIR}/services/services.cmake OPTIONAL)  # ads and game services

add_executable(brawlorix ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(brawlorix PRIVATE game)
