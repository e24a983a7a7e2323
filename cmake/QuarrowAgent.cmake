# quarrow-agent.exe and the Win32 test program, cross-built by MinGW-w64 when the compiler
# is installed. The rest of the build does not need them; the tests that do say so and skip.
option(QUARROW_WINE "Build quarrow-agent.exe where MinGW-w64 is installed" ON)
find_program(QUARROW_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(QUARROW_AGENT_EXE "")
set(QUARROW_TESTAPP_EXE "")
if(QUARROW_WINE AND QUARROW_MINGW_CXX)
  include(ExternalProject)
  set(cross_args -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
                 -DCMAKE_BUILD_TYPE=Release -DQUARROW_WERROR=${QUARROW_WERROR})
  # The cross build's own reports go to logs in its build folder, shown when it fails.
  set(quiet LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
  ExternalProject_Add(quarrow_agent_exe
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/agent
    BINARY_DIR ${CMAKE_BINARY_DIR}/agent
    CMAKE_ARGS ${cross_args}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    ${quiet}
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/agent/quarrow-agent.exe)
  set(QUARROW_AGENT_EXE ${CMAKE_BINARY_DIR}/agent/quarrow-agent.exe)
  if(BUILD_TESTING)
    ExternalProject_Add(quarrow_testapp_exe
      SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/wine/testapp
      BINARY_DIR ${CMAKE_BINARY_DIR}/tests/wine/testapp
      CMAKE_ARGS ${cross_args}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      ${quiet}
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/tests/wine/testapp/quarrow-testapp.exe)
    set(QUARROW_TESTAPP_EXE ${CMAKE_BINARY_DIR}/tests/wine/testapp/quarrow-testapp.exe)
  endif()
  install(PROGRAMS ${QUARROW_AGENT_EXE} DESTINATION lib/quarrow)
else()
  message(STATUS "QUARROW_WINE off or x86_64-w64-mingw32-g++-posix not found: "
                 "quarrow-agent.exe is not built")
endif()
