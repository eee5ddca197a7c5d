#pragma once

// Outside headers of every test source, compiled once per test program.

#include "precompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
