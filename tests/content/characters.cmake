# Content check of the characters: reads the generated resource tree and checks
# the roster, the sheets of the three views and the three skeleton files.
add_executable(content_characters_tests
  ${CMAKE_CURRENT_LIST_DIR}/characters/RosterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/characters/SheetsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/characters/SkeletonsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/characters/SheetWriterTest.cpp)
target_link_libraries(content_characters_tests PRIVATE roster skeleton contentcommon PkgConfig::CAIRO
  nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(content_characters_tests PRIVATE BRAWLORIX_RESOURCES_DIR="${BRAWLORIX_RESOURCES}")
add_dependencies(content_characters_tests characters-content)
gtest_discover_tests(content_characters_tests DISCOVERY_MODE PRE_TEST)
