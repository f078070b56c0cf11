# kavrik_add_test(<name> SOURCES <files...> LIBS <targets...> [X11] [WM] [SCALE2] [TIMEOUT <seconds>]
#                 [LABELS <labels...>])
#
# Builds one Qt Test executable and registers it with CTest. Every test runs through
# scripts/run-isolated, which gives it fresh HOME, XDG and TMPDIR folders and runs it
# headless, or under a private X server for tests marked X11 (label "x11"). WM adds a window
# manager (openbox) on that server, for behaviour that depends on one (implies X11). SCALE2
# registers the test a second time, as <name>_scale2, at twice the scale (QT_SCALE_FACTOR=2)
# and on an X server with a screen large enough for the windows at that scale. TIMEOUT gives a
# test that does more than most a longer bound than KAVRIK_TEST_TIMEOUT.

# How long a whole test may run before CTest ends it as hung. The bound stands far above what
# a test takes built with AddressSanitizer, twice as many tests at once as the machine has
# processors, beside other builds (up to two minutes for most), and above the failure of a wait
# for one step (kHangGuardMs in tests/common/hangguard.h), which a QTRY_ macro reports after
# three times its bound: so such a failing wait is reported by the test itself, with its line.
set(KAVRIK_TEST_TIMEOUT 600)

# Sets the test's bound. Qt Test's own bound (QTEST_FUNCTION_TIMEOUT, five minutes), meant for
# each test function but counted by Qt 6.4 from the start of the whole test, goes up with it,
# so that a test given the time is not cut short first.
function(kavrik_test_timeout test seconds)
  math(EXPR milliseconds "${seconds} * 1000")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=${milliseconds})
endfunction()

function(kavrik_add_test name)
  cmake_parse_arguments(ARG "X11;WM;SCALE2" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  set(mode)
  set(labels ${ARG_LABELS})
  if(ARG_WM)
    set(mode --wm)
    list(APPEND labels x11)
  elseif(ARG_X11)
    set(mode --x11)
    list(APPEND labels x11)
  endif()
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-isolated ${mode} $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${KAVRIK_TEST_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  kavrik_test_timeout(${name} ${ARG_TIMEOUT})
  if(ARG_SCALE2)
    add_test(NAME ${name}_scale2
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-isolated ${mode} --screen 2560x1600 $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_scale2 PROPERTIES LABELS "${labels}" ENVIRONMENT QT_SCALE_FACTOR=2)
    kavrik_test_timeout(${name}_scale2 ${ARG_TIMEOUT})
  endif()
endfunction()
