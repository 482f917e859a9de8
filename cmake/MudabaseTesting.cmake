# mudabase_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [ENV VAR=value ...])
# A GoogleTest executable with the project's test main (a QApplication on the offscreen platform, the
# scripted dialog host available, a private FIREBIRD_LOCK folder). Each test case becomes a CTest test.
function(mudabase_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE mudabase_testsupport ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    MUDABASE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MUDABASE_SHARED_DIR="${MUDABASE_SHARED_DIR}"
    MUDABASE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Run through the emulator (Wine): one start per program rather than one per case.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()
