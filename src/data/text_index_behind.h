#pragma once

// Reading the text index (data/indexes.h) on a read-only connection without
// waiting for the worker to bring it up to date.

#include "platform/sql/executor.h"

#include <QList>

#include <vector>

namespace tavrin::data {

// The rows each text index has yet to take in, ascending, one list per index
// (by number): the index still holds what it took in of them before, if
// anything. A reader adds them to what the index finds.
std::vector<QList<qint64>> textIndexBehind(sql::Executor& e);

// While one lives on a thread, its statements read the text index as it is
// on a read-only connection, however far behind: its reader adds the rows
// the index is behind on. (Elsewhere such a read waits for the worker to
// bring the index up to date first.)
class TextIndexAsItIs {
public:
    TextIndexAsItIs();
    ~TextIndexAsItIs();
    TextIndexAsItIs(const TextIndexAsItIs&) = delete;
    TextIndexAsItIs& operator=(const TextIndexAsItIs&) = delete;
    static bool active();

private:
    bool m_was;
};

} // namespace tavrin::data
