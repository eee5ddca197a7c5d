#pragma once

// The live tasks one at a time, for a reader that must not hold them all.

#include "data/tables.h"
#include "platform/sql/executor.h"

#include <functional>

namespace tavrin::data::q {

// The rows of getAllBlocks in its order, each handed over as it is read and
// none kept.
void forEachLiveBlock(sql::Executor& e, const std::function<void(const TaskBlock&)>& each);

} // namespace tavrin::data::q
