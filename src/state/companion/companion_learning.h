#pragma once

// What the companion has seen of the user's writing during this run: words
// in titles, notes and comments, tasks created and routines taught. Memory
// only; the stored counters of the settings record are separate.

#include <QHash>
#include <QString>

#include <memory>

namespace tavrin::state {

class CompanionLearning {
public:
    virtual ~CompanionLearning() = default;

    // The one counter set of the process, made on first use.
    static const std::shared_ptr<CompanionLearning>& instance();

    // One more task was created.
    virtual void countCreatedTask();
    // A text the user wrote, stored under a key ("title:" and the task id).
    // Only growth counts: a text with more words than the key last had adds
    // the difference.
    virtual void sawText(const QString& text, const QString& key);
    // One more routine taught; the count before the raise.
    virtual qint64 taughtRoutine();

    // Words: maximal runs of ASCII letters, digits and apostrophes.
    static qsizetype countWords(const QString& text);

    qint64 wordsLearned() const { return m_wordsLearned; }
    qint64 tasksCreated() const { return m_tasksCreated; }
    qint64 routinesTaught() const { return m_routinesTaught; }
    const QHash<QString, qint64>& wordsByKey() const { return m_wordsByKey; }

private:
    qint64 m_wordsLearned = 0;
    qint64 m_tasksCreated = 0;
    qint64 m_routinesTaught = 0;
    QHash<QString, qint64> m_wordsByKey;
};

} // namespace tavrin::state
