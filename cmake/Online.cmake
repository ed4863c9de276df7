# What the online leaderboard needs from the system: OpenSSL (HMAC), Debian's compiled
# cpp-httplib (built with OpenSSL, zlib and brotli, so its header needs the same switches),
# and the build id that ties a client to the servers that can replay its runs.
include_guard(GLOBAL)
add_library(brawlorix_online_deps INTERFACE)
add_library(brawlorix::online_deps ALIAS brawlorix_online_deps)
# The browser has neither: its requests go through the page's fetch and the digests are ours.
if(NOT EMSCRIPTEN)
  find_package(OpenSSL REQUIRED)
  find_package(ZLIB REQUIRED)
  find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  target_include_directories(brawlorix_online_deps INTERFACE ${HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(brawlorix_online_deps INTERFACE
    CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
  target_link_libraries(brawlorix_online_deps INTERFACE ${HTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
endif()

# The build id: the version and the commit of the sources (a server replays the runs of its
# own build only). BRAWLORIX_BUILD_ID on the cmake line overrides it.
if(NOT BRAWLORIX_BUILD_ID)
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR _commit STREQUAL "")
    set(_commit "unknown")
  endif()
  set(BRAWLORIX_BUILD_ID "${PROJECT_VERSION}-${_commit}")
endif()
