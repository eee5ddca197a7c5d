/*
 * Counts words in the user's texts and keeps running totals in memory. sawText() compares a text's
 * word count with the highest one held for its key and adds only the rise.
 */
#include "state/companion/companion_learning.h"

namespace tavrin::state {

namespace {
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'\'';
}
} // namespace

const std::shared_ptr<CompanionLearning>& CompanionLearning::instance()
{
    static const auto learning = std::make_shared<CompanionLearning>();
    return learning;
}

void CompanionLearning::countCreatedTask()
{
    ++m_tasksCreated;
}

qsizetype CompanionLearning::countWords(const QString& text)
{
    qsizetype count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool word = isWordChar(c);
        // A word counts at its first character: "don't stop" gives 2, and so does "naïve", split
        // by its non-ASCII letter.
        if (word && !inWord)
            ++count;
        inWord = word;
    }
    return count;
}

void CompanionLearning::sawText(const QString& text, const QString& key)
{
    const qsizetype count = countWords(text.trimmed());
    if (count == 0)
        return;
    // With 3, 5 and then 4 words under one key, the total grows by 3, 2 and 0.
    const qint64 previous = m_wordsByKey.value(key, 0);
    if (count <= previous)
        return;
    m_wordsByKey.insert(key, count);
    m_wordsLearned += count - previous;
}

qint64 CompanionLearning::taughtRoutine()
{
    return m_routinesTaught++;
}

} // namespace tavrin::state
