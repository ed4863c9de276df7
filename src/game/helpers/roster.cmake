# The hero roster: plain data, no engine dependency, linked by the game and by the
# content generator that draws every skin it names.
add_library(roster STATIC ${CMAKE_CURRENT_LIST_DIR}/heroSettings.cpp)
target_include_directories(roster PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_features(roster PUBLIC cxx_std_20)
