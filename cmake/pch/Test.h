// The precompiled header of every test executable (cmake/Precompiled.cmake):
// the libraries' one and the test framework. QTest stays out: which of its
// parts it declares depends on the Qt modules each test links.
#pragma once

#include "Library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
