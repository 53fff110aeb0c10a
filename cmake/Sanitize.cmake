# The sanitized build (QUILLON_SANITIZE): every target of the tree, programs
# and tests alike, with AddressSanitizer (heap and stack faults, use after
# free, leaks at exit) and UndefinedBehaviorSanitizer, where undefined
# behaviour ends the process like a memory fault instead of printing a line
# and going on. It is built to find faults, not to run fast: -O1 keeps the
# checks' reports exact and compiles in a fraction of -O2's time, -g1 gives
# the reports their file and line.
#
# Every executable carries its sanitizer options and leak suppressions
# (SanitizerDefaults.cpp.in, the suppressions from lsan.supp), so a program
# of this build runs the same way from CTest, a scenario or a script; the
# ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS of the environment still add
# to them.
# The checks' code hides from GCC's flow analysis that a value was set, so
# -Wmaybe-uninitialized warns of values that are; the optimised build keeps
# that warning.
set(QUILLON_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(${QUILLON_SANITIZE_FLAGS} -O1 -g1 -Wno-maybe-uninitialized)
add_link_options(-fsanitize=address,undefined)

file(READ ${CMAKE_CURRENT_LIST_DIR}/lsan.supp QUILLON_LSAN_SUPPRESSIONS)
# Comments and blank lines of the file stay out of the program.
string(REGEX REPLACE "#[^\n]*" "" QUILLON_LSAN_SUPPRESSIONS "${QUILLON_LSAN_SUPPRESSIONS}")
string(REGEX REPLACE "\n+" "\\\\n" QUILLON_LSAN_SUPPRESSIONS "${QUILLON_LSAN_SUPPRESSIONS}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp.in ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp @ONLY)
add_library(quillon_sanitizer_defaults OBJECT ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp)
set_target_properties(quillon_sanitizer_defaults PROPERTIES AUTOMOC OFF)
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:quillon_sanitizer_defaults>")
