# wavelark_add_test(NAME SOURCES... [LIBS libs...] [ARGS args...] [ENV VAR=VALUE...] [TIMEOUT s])
# One Qt Test executable, registered with CTest, run headless with a fixed locale.
function(wavelark_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test wavelark_test_support ${T_LIBS})
  wavelark_add_run(${name} ${name} ARGS ${T_ARGS} ENV ${T_ENV} TIMEOUT ${T_TIMEOUT})
endfunction()

# wavelark_add_run(NAME PROGRAM [ARGS args...] [ENV VAR=VALUE...] [TIMEOUT s])
# A CTest entry for a test program built already: some of its test functions
# (ARGS), in an environment of their own (ENV wins over the fixed locale).
function(wavelark_add_run name program)
  cmake_parse_arguments(T "" "TIMEOUT" "ARGS;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${program} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;SDL_AUDIODRIVER=dummy;http_proxy=;https_proxy=;DBUS_SESSION_BUS_ADDRESS=disabled:;${T_ENV}")
endfunction()
