# Precompiled headers: the standard, Qt and test-framework headers take most
# of each source file's compile time, so they are parsed once per build, in
# one precompiled header for the libraries and one for the tests
# (cmake/pch/), which every library (quillon_library) and test executable
# (quillon_test) reuses. Reuse needs the same compiler flags: both are built
# by targets of the same kind and settings as their users, and a header that
# does not match its user is reported (-Winvalid-pch) and compiled from text.
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.
add_library(quillon_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/Empty.cpp)
set_target_properties(quillon_pch PROPERTIES AUTOMOC OFF)
target_link_libraries(quillon_pch PRIVATE Qt6::Widgets)
target_precompile_headers(quillon_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/Library.h)

if(QUILLON_TESTS)
  add_library(quillon_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/Empty.cpp)
  set_target_properties(quillon_test_pch PROPERTIES AUTOMOC OFF)
  target_link_libraries(quillon_test_pch PRIVATE Qt6::Widgets GTest::gtest GTest::gmock)
  target_precompile_headers(quillon_test_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/Test.h)
endif()
