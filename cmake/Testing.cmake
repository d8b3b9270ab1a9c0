# Test helpers shared by the native build and the Windows build run under Wine.
include(GoogleTest)

if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  message(FATAL_ERROR "GoogleTest sources not found in /usr/src/googletest (Debian package googletest)")
endif()

# The loopback ports of the tests, in one place: four test areas with five hosts each (the
# mirror world and the main test launcher, the network edition, the Python environment, the
# windowless app's log); the mirror world also listens right after its five hosts. Two build
# trees whose bases are 1000 apart can run their tests side by side.
set(VM_TEST_PORT_BASE 18443 CACHE STRING "First loopback port of this build's tests (the next 615 are used too)")
set(VM_MIRROR_PORT ${VM_TEST_PORT_BASE})
math(EXPR VM_EDITION_PORT "${VM_TEST_PORT_BASE} + 100")
math(EXPR VM_ENV_PORT "${VM_TEST_PORT_BASE} + 200")
# The windowless app's log: its own launcher, on ports of its own.
math(EXPR VM_APP_LOG_PORT "${VM_TEST_PORT_BASE} + 610")
configure_file(${CMAKE_SOURCE_DIR}/cmake/test_ports.h.in ${CMAKE_BINARY_DIR}/generated/test_ports/test_ports.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/test-ports.sh.in ${CMAKE_BINARY_DIR}/test-ports.sh @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated/test_ports)

# "localhost:<p>" ... for the five hosts from the first port `first`.
function(vm_local_hosts out first)
  set(hosts)
  foreach(offset RANGE 4)
    math(EXPR port "${first} + ${offset}")
    list(APPEND hosts "localhost:${port}")
  endforeach()
  set(${out} ${hosts} PARENT_SCOPE)
endfunction()

# Settings of the launchers and unit tests built for tests: every host on loopback.
set(VM_TEST_SETTINGS_DIR ${CMAKE_BINARY_DIR}/generated/test)
vm_local_hosts(vm_test_hosts ${VM_MIRROR_PORT})
vellumorph_settings_header(${VM_TEST_SETTINGS_DIR} ${vm_test_hosts} "${VM_TEST_UV_ARCHIVE_SHA256}")

if(WIN32)
  set(VM_WINEPREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run CACHE FILEPATH "" FORCE)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/wine/prefix.stamp
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh ${VM_WINEPREFIX} ${CMAKE_BINARY_DIR}/wine/prefix.stamp ${CMAKE_BINARY_DIR}/drives
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh ${CMAKE_SOURCE_DIR}/cmake/wine-env.sh
    COMMENT "Creating the private Wine prefix"
    USES_TERMINAL)
  add_custom_target(wine_prefix ALL DEPENDS ${CMAKE_BINARY_DIR}/wine/prefix.stamp)

  # One wineserver for the whole run; stopped at the end for this prefix only.
  add_test(NAME wine.start COMMAND ${CMAKE_BINARY_DIR}/wine-run cmd.exe /c exit)
  add_test(NAME wine.stop COMMAND env VM_WINEPREFIX=${VM_WINEPREFIX}
           sh -c ". ${CMAKE_SOURCE_DIR}/cmake/wine-env.sh && ${CMAKE_SOURCE_DIR}/cmake/wine-server.sh stop")
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
  set(VM_TEST_FIXTURES wine)
endif()

# vm_add_test(<name> SOURCES ... [LIBS ...] [FIXTURES ...] [RESOURCE_LOCK ...])
# A GoogleTest executable whose cases become CTest tests. They are listed from the sources
# (no discovery run under Wine at test time). Under Wine every case needs the wineserver
# fixture, plus any fixtures named; cases that share fixed loopback ports name a lock.
function(vm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;FIXTURES;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(WIN32)
    add_dependencies(${name} wine_prefix)
  endif()
  set(sources ${T_SOURCES})
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  gtest_add_tests(TARGET ${name} SOURCES ${sources} TEST_LIST cases)
  # A skipped case shows as skipped, not as passed.
  set_tests_properties(${cases} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  set(fixtures ${VM_TEST_FIXTURES} ${T_FIXTURES})
  if(fixtures)
    set_tests_properties(${cases} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${cases} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# A Windows program used by tests (test doubles, helpers), placed beside the test executables.
function(vm_add_test_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# The settings unit tests and test launchers are compiled with.
add_library(vm_test_settings OBJECT ${CMAKE_SOURCE_DIR}/src/base/build_settings.cpp)
target_include_directories(vm_test_settings PRIVATE ${VM_TEST_SETTINGS_DIR})
target_link_libraries(vm_test_settings PUBLIC vm_base)
