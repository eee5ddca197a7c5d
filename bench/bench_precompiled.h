#pragma once

// Outside headers of every benchmark, compiled once for all of them.

#include "precompiled.h"

#include <benchmark/benchmark.h>
