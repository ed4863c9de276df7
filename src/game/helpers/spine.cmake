# The skeleton actor and the sheet descriptors it draws from.
add_library(spinehelper STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SheetDescriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpineHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpineHelperExtras.cpp)
target_include_directories(spinehelper PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(spinehelper PUBLIC skeleton engine)
