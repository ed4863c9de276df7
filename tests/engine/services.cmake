# Tests of the engine services: physics, audio, files, the JSON store, alerts, system hooks.
add_executable(engine_services_tests
  ${CMAKE_CURRENT_LIST_DIR}/services/PhysicsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/FilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/AudioTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/SystemTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/ServicesClockTest.cpp)
target_link_libraries(engine_services_tests PRIVATE engine GTest::gtest_main)
gtest_discover_tests(engine_services_tests DISCOVERY_MODE PRE_TEST)
