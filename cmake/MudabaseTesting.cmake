# mudabase_add_test(NAME name SOURCES a.cpp ... LABELS label ... [LIBS lib ...] [ENV VAR=value ...] [TIMEOUT s]
#                   [WINE] [WINE_FILTER gtest-filter])
# A GoogleTest executable with the project's test main (a QApplication on the offscreen platform, the
# scripted message sink available, a private FIREBIRD_LOCK folder). Each test case becomes a CTest test.
#
# LABELS says what the program needs, so that scripts select tests by label:
#   unit    nothing outside the process (Paradox files and settings in a temporary folder are fine)
#   db      a real Firebird database through the embedded engine
#   server  a private Firebird server on loopback (tests/support/LoopbackServer.h)
#   gui     the real widgets on the offscreen platform
#   corpus  the shared Paradox corpus (its cases skip when the corpus is absent)
# (xvfb, the real program under a private X server, is given by tests/xvfb.)
# WINE: the program is also part of the Windows suite (scripts/test-windows.sh runs `ctest -L wine` on the
# Windows build); it gets the label "wine" in both builds. WINE_FILTER narrows the cases run under Wine to
# a GoogleTest filter (e.g. the cases that depend on Wine's clock or its file dialog left to Linux).
function(mudabase_add_test)
  cmake_parse_arguments(T "WINE" "NAME;TIMEOUT;WINE_FILTER" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "mudabase_add_test(${T_NAME}): LABELS missing")
  endif()
  if(T_WINE OR T_WINE_FILTER)
    list(APPEND T_LABELS wine)
  endif()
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
    # Run through the emulator (Wine): one start per program rather than one per case, so the whole
    # program gets twice the time of a case.
    set(filter)
    if(T_WINE_FILTER)
      set(filter "--gtest_filter=${T_WINE_FILTER}")
    endif()
    math(EXPR wine_timeout "${T_TIMEOUT} * 2")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${filter})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${wine_timeout} LABELS "${T_LABELS}"
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  # Labels and environment are lists, which gtest_discover_tests' PROPERTIES flattens into the list of
  # property names and values; they are set on the discovered cases (${T_NAME}_TESTS, defined by the file
  # that gtest_discover_tests includes first) by a file of our own included after it.
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
  file(WRITE "${properties_file}"
       "if(DEFINED ${T_NAME}_TESTS)\n"
       "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\"\n"
       "                       ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENV}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()
