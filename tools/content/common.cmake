# Shared pieces of the content generators: Cairo drawing helpers, the shelf
# packer, PNG writing and the sheet descriptor writer (base, @2x, @4x).
add_library(contentcommon STATIC
  ${CMAKE_CURRENT_LIST_DIR}/common/Sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/Draw.cpp)
target_include_directories(contentcommon PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(contentcommon PUBLIC PkgConfig::CAIRO nlohmann_json::nlohmann_json)
