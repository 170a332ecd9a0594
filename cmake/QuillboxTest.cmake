# quillbox_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [TIMEOUT <s>])
# One GoogleTest executable per unit, registered with ctest as a whole.
# GUI tests run on Qt's offscreen platform so they need no display (under Wine the
# emulator wrapper gives them the windows platform on a virtual display instead).
find_package(GTest REQUIRED)

function(quillbox_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  if(CMAKE_CROSSCOMPILING_EMULATOR AND DEFINED QUILLBOX_WINE_SKIP_${name})
    list(APPEND env "GTEST_FILTER=-${QUILLBOX_WINE_SKIP_${name}}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  # On Windows the gadget's settings are one registry key for all tests, and under Wine every
  # window shares one virtual display, where focus and input reach across programs: one such
  # test at a time.
  set(locks)
  if(WIN32 AND T_LIBS MATCHES "quillbox_app|quillbox_robust_support")
    list(APPEND locks quillbox_registry)
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR AND T_LIBS MATCHES "quillbox_app|quillbox_robust_support|quillbox_controls")
    list(APPEND locks wine_display)
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()
