# Content checks of the interface sheets, pictures, sounds and font: they read the
# generated resource tree and, for reproducibility, run the generator once more.
add_executable(content_assets_tests
  ${CMAKE_CURRENT_LIST_DIR}/assets/SheetsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/PicturesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/SoundsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/FontTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/ReproduceTest.cpp)
target_link_libraries(content_assets_tests PRIVATE
  SDL2::SDL2 SDL2_image::SDL2_image SDL2_mixer::SDL2_mixer SDL2_ttf::SDL2_ttf
  nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(content_assets_tests PRIVATE
  BRAWLORIX_RESOURCES_DIR="${BRAWLORIX_RESOURCES}"
  GEN_ASSETS_EXE="$<TARGET_FILE:gen-assets>")
if(TARGET assets-content)
  add_dependencies(content_assets_tests assets-content)
endif()
gtest_discover_tests(content_assets_tests TEST_PREFIX "assets." DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
