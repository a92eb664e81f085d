// Added to the test executables' precompiled set: the test framework.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
