#pragma once

#include <QStringList>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// The ids a task's linkable texts (linkableTextsOf) link to, each once, in
// order of first mention.
QStringList linkTargetsOf(const data::TaskBlock& task);

} // namespace tavrin::models
