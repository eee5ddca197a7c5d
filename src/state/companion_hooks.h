#pragma once

// What the task store tells the companion. The store only calls these; the
// companion's own classes implement them. The defaults do nothing, so a
// store without a companion (tests, tools) needs no stand-in.

#include "platform/date_time.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::models {
struct CompanionRoutine;
}

namespace tavrin::state {

class CompanionLearning {
public:
    virtual ~CompanionLearning() = default;
    // One more task was created.
    virtual void countCreatedTask() {}
    // A text the user wrote, stored under a key ("title:" and the task id).
    virtual void sawText(const QString& text, const QString& key)
    {
        (void)text;
        (void)key;
    }
    virtual void taughtRoutine() {}
};

class CompanionTutor {
public:
    virtual ~CompanionTutor() = default;
    // A routine lesson begins under that name.
    virtual void watch(const QString& name, const DateTime& time)
    {
        (void)name;
        (void)time;
    }
    // A block created while a lesson may be running.
    virtual void saw(Duration length, const DateTime& now, const DateTime& start, const QString& title)
    {
        (void)length;
        (void)now;
        (void)start;
        (void)title;
    }
    // Ends the running lesson: the routine it taught, or none.
    virtual std::optional<models::CompanionRoutine> finish();
};

struct CompanionHooks {
    std::shared_ptr<CompanionLearning> learning = std::make_shared<CompanionLearning>();
    std::shared_ptr<CompanionTutor> tutor = std::make_shared<CompanionTutor>();
};

} // namespace tavrin::state
