# Tests of the skeleton actor and the sheet descriptors, run headless.
add_executable(spine_tests
  ${CMAKE_CURRENT_LIST_DIR}/spine/SpineHelperTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spine/SheetDescriptorTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spine/GameFiguresTest.cpp)
target_include_directories(spine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/spine)
target_link_libraries(spine_tests PRIVATE spinehelper GTest::gtest_main)
target_compile_definitions(spine_tests PRIVATE BRAWLORIX_RESOURCES_DIR="${BRAWLORIX_RESOURCES}")
gtest_discover_tests(spine_tests TEST_PREFIX "spine." DISCOVERY_TIMEOUT 60)
