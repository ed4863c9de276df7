# Scenario tests of a run: waves, punches, hits, the power meter, defeat, continue and the
# score screen, on the real game headless with scripted touches.
add_executable(play_tests
  play/WavesTest.cpp
  play/PunchTest.cpp
  play/PowerTest.cpp
  play/EndOfRunTest.cpp)
target_link_libraries(play_tests PRIVATE game GTest::gtest_main)
target_include_directories(play_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/scenes)
target_compile_definitions(play_tests PRIVATE BRAWLORIX_TEST_RESOURCES="${BRAWLORIX_RESOURCES}")
add_dependencies(play_tests content)
gtest_discover_tests(play_tests PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")

# Screenshots of a run for looking at them: play_shots <dir>
add_executable(play_shots play/Shots.cpp)
target_link_libraries(play_shots PRIVATE game)
target_include_directories(play_shots PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/scenes)
target_compile_definitions(play_shots PRIVATE BRAWLORIX_TEST_RESOURCES="${BRAWLORIX_RESOURCES}")
