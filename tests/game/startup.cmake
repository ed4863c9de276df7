add_executable(startup_tests
  startup/StartupTest.cpp
  startup/ProfileTest.cpp
  startup/ServicesTest.cpp
  startup/ReplayTest.cpp)
target_link_libraries(startup_tests PRIVATE game GTest::gtest_main)
target_compile_definitions(startup_tests PRIVATE BRAWLORIX_TEST_RESOURCES="${BRAWLORIX_RESOURCES}")
add_dependencies(startup_tests content)
gtest_discover_tests(startup_tests PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
