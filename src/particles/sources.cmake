add_library(particles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Emitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParticleEmitter.cpp)
target_link_libraries(particles PUBLIC engine)
