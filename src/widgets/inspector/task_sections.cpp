/*
 * Ties each task section of the inspector to a function that builds its view and refreshes it
 * before handing it over.
 */
#include "widgets/inspector/task_sections.h"

#include "widgets/inspector/attachments_section.h"
#include "widgets/inspector/checklist_section.h"
#include "widgets/inspector/collection_section.h"
#include "widgets/inspector/comments_section.h"
#include "widgets/inspector/recurrence_section.h"
#include "widgets/inspector/stack_board_rows.h"
#include "widgets/inspector/subtasks_section.h"
#include "widgets/inspector/time_log_section.h"
#include "widgets/inspector/voice_note_section.h"

namespace tavrin::widgets::inspector {

namespace {

// View needs a constructor taking the context and the parent, and a refreshNow() method.
template <typename View>
void makeWith(InspectorSection section)
{
    setSectionMaker(section, [](const SectionContext& context, QWidget* parent) -> SectionView* {
        auto* view = new View(context, parent);
        // Done on the finished object, since a base class constructor cannot reach View's
        // overrides.
        view->refreshNow();
        return view;
    });
}

} // namespace

void registerTaskSections()
{
    using IS = InspectorSection;
    // Place and type are paired by hand: a swapped pair would still compile and show the wrong
    // section.
    makeWith<ChecklistSection>(IS::checklist);
    makeWith<TimeLogSection>(IS::timeLog);
    makeWith<SubtasksSection>(IS::subtasks);
    makeWith<CommentsSection>(IS::comments);
    makeWith<TaskStackRow>(IS::taskStack);
    makeWith<TaskBoardRow>(IS::board);
    makeWith<RecurrenceSection>(IS::recurrence);
    makeWith<CollectionSection>(IS::collection);
    makeWith<VoiceNoteSection>(IS::voice);
    makeWith<AttachmentsSection>(IS::attachments);
}

} // namespace tavrin::widgets::inspector
