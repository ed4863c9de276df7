# The skeleton runtime: pure C++20 over nlohmann-json, no SDL, no clock, no engine.
add_library(skeleton STATIC)
target_sources(skeleton PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Animation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnimationState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Skeleton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkeletonJson.cpp)
target_include_directories(skeleton PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(skeleton PUBLIC nlohmann_json::nlohmann_json)
