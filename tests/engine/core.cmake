# Tests of the engine core: clock, timers, tweens, display tree, sheets, touch, scenes, harness.
add_executable(engine_core_tests
  ${CMAKE_CURRENT_LIST_DIR}/core/TimeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/DisplayTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/TouchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/SceneTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/HarnessTest.cpp)
target_link_libraries(engine_core_tests PRIVATE engine GTest::gtest_main)
if(TARGET brawlorix)
  add_dependencies(engine_core_tests brawlorix)
  target_compile_definitions(engine_core_tests PRIVATE BRAWLORIX_EXE="$<TARGET_FILE:brawlorix>")
endif()
gtest_discover_tests(engine_core_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/core/lsan.supp")
