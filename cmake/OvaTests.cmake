# GoogleTest is built from the source that Debian's googletest package installs,
# with whichever compiler this build uses (host g++ or MinGW).
set(OVA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${OVA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# ova_add_test(<name> SOURCES ... [LIBS ...] [GUI] [CORE])
#   One executable per area, one process per executable: a Wine start is costly.
#   CORE: also built and run natively (GUI-free code only).
#   GUI:  Windows build only; the run script gives it a virtual display.
function(ova_add_test name)
  cmake_parse_arguments(T "GUI;CORE" "" "SOURCES;LIBS" ${ARGN})
  if(NOT OVA_WINDOWS AND NOT T_CORE)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(OVA_WINDOWS)
    target_link_options(${name} PRIVATE ${OVA_STATIC_LINK})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
