# Tests of the skeleton actor's bounding-box outlines, drag and limp physics, run headless.
add_executable(extras_tests
  ${CMAKE_CURRENT_LIST_DIR}/extras/OutlineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extras/DragPhysicsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extras/GameFigureBoxesTest.cpp)
target_include_directories(extras_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/extras ${CMAKE_CURRENT_LIST_DIR}/spine)
target_link_libraries(extras_tests PRIVATE spinehelper GTest::gtest_main)
target_compile_definitions(extras_tests PRIVATE BRAWLORIX_RESOURCES_DIR="${BRAWLORIX_RESOURCES}")
gtest_discover_tests(extras_tests TEST_PREFIX "extras." DISCOVERY_TIMEOUT 60)
