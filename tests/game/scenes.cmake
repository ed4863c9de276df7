# Scenario tests of the game scene: the real game headless, scripted touches, its event log.
add_executable(scenes_tests
  scenes/ShellTest.cpp
  scenes/MenuTest.cpp
  scenes/SelectionTest.cpp)
target_link_libraries(scenes_tests PRIVATE game GTest::gtest_main)
target_compile_definitions(scenes_tests PRIVATE BRAWLORIX_TEST_RESOURCES="${BRAWLORIX_RESOURCES}")
add_dependencies(scenes_tests content)
gtest_discover_tests(scenes_tests PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")

# Screenshots of the scene's screens for looking at them: scenes_shots <dir> [WxH ...]
add_executable(scenes_shots scenes/Shots.cpp)
target_link_libraries(scenes_shots PRIVATE game)
target_compile_definitions(scenes_shots PRIVATE BRAWLORIX_TEST_RESOURCES="${BRAWLORIX_RESOURCES}")
