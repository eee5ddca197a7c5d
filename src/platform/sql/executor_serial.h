#pragma once

#include "platform/sql/executor.h"

namespace tavrin::sql {

// Unique to the executor and the file it has open, never given again: with
// its changeMark and the file's data_version it names the state its reads
// see, so what was worked out from them can be kept until one moves.
quint64 executorSerial(const Executor& e);

} // namespace tavrin::sql
