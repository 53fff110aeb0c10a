# Shared build helpers.

# Every dependency that names one of our libraries (quillon_...) or a
# package's target (Qt6::Core) must be defined before its user: a folder
# missing from the list, listed after its users, or a renamed target stops
# the configuration here instead of dropping a library or its tests.
function(quillon_require_targets user)
  foreach(dep IN LISTS ARGN)
    if((dep MATCHES "^quillon_" OR dep MATCHES "::") AND NOT TARGET ${dep})
      message(FATAL_ERROR "${user} depends on ${dep}, which is not defined: is its folder missing, "
                          "listed after ${user}'s folder, or its target renamed?")
    endif()
  endforeach()
endfunction()

# quillon_library(NAME <target> SOURCES ... [DEPS ...])
# One static library per folder; include root is the source root so headers
# are included as "platform/vb/Variant.h".
function(quillon_library name)
  cmake_parse_arguments(QL "" "" "SOURCES;DEPS" ${ARGN})
  quillon_require_targets(${name} ${QL_DEPS})
  add_library(${name} STATIC ${QL_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${QL_DEPS})
  # The precompiled header is Qt's widgets' and needs their definitions.
  target_link_libraries(${name} PRIVATE Qt6::Widgets)
  target_precompile_headers(${name} REUSE_FROM quillon_pch)
endfunction()

# quillon_test(NAME <executable> SOURCES ... DEPS ...)
# One test executable per library, run by CTest offscreen in a private HOME
# and XDG folders so that nothing is left behind on the machine.
function(quillon_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;DEPS" ${ARGN})
  quillon_require_targets(${name} ${QT_DEPS})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_DEPS} quillon_testsupport GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM quillon_test_pch)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLON_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 900)
endfunction()

# quillon_export_runtime(<executable>)
# Add-ins are shared libraries that take the runtime from the program that
# loads them: the program exports its symbols and carries every unit of the
# runtime libraries, used by the program itself or not.
set(QUILLON_ADDIN_RUNTIME quillon_vb quillon_com quillon_ui quillon_win quillon_scripting quillon_outlook quillon_office)
function(quillon_export_runtime target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  set(whole "")
  foreach(lib IN LISTS QUILLON_ADDIN_RUNTIME)
    string(APPEND whole " $<TARGET_FILE:${lib}>")
  endforeach()
  target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
endfunction()

# Installation: the program folder <prefix>/lib/quillon holds the programs
# and every file they look for beside them (the home page, the icon, the
# manual, the database they make); <prefix>/bin holds a link to each command
# a person types. A program finds its folder through the link.
set(QUILLON_PROGRAM_DIR lib/quillon)
function(quillon_install_command name)
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
file(CREATE_LINK \"../${QUILLON_PROGRAM_DIR}/${name}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${name}\" SYMBOLIC)")
endfunction()
