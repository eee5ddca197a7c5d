#pragma once

// The one store through which the app reads and changes its data. Every edit
// that reads a row and writes it back, or writes more than one row, runs as
// one transaction on the database worker: the reads that decide it, lane
// placement included, and its writes commit together or not at all. Its undo
// step is recorded after the commit, and effects outside the database
// (companion, sounds, points) follow it on the UI thread.
//
// The class is defined over several files by topic: task_repository.cpp (the
// edit path, creation, trash, streams), task_repository_placement.cpp (lanes),
// task_repository_moves.cpp, task_repository_splits.cpp, and so on.
//
// This header declares every operation but includes no model headers: the
// records a topic's operations take or give are in that topic's header
// (task_repository_fields.h, _settings.h, _pages.h, _recurrence.h, _focus.h,
// _insights.h, _markers.h, _collections.h, _moodboard.h, _imports.h), which a
// caller includes for the topics it uses. Creation, reads, lanes, moves,
// splits and points need nothing beyond this header. The edit path itself
// is in task_repository_edit.h, for the repository's own sources.

#include "data/indexes.h"
#include "data/shared_rows.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/base/random.h"
#include "platform/reactive/stream.h"
#include "platform/time/date_time.h"
#include "state/companion/companion_hooks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin::data {
class AppDatabase;
}

namespace tavrin::sql {
class Executor;
struct Expr;
struct OrderTerm;
} // namespace tavrin::sql

// The records of the operations' arguments and results; each topic header
// includes the ones its operations take.
namespace tavrin::models {
enum class AdaptiveGrade;
enum class AmbientSound;
enum class BoardConnectionStyle;
enum class BoardItemKind;
enum class ClearAttachmentsPolicy;
enum class HeroTile;
enum class HistoryEventType;
enum class MarkerRecurrence;
enum class PageSection;
enum class TaskPriority;
struct Account;
struct AmbientTuning;
struct BlockPage;
struct BoardLayout;
struct BoardSize;
struct CanvasPoint;
struct ChallengePack;
struct ChecklistItem;
struct Collection;
struct CompanionRoutine;
struct CompanionSettings;
struct ContentFrame;
struct DueOccasion;
struct EnergyPlan;
struct FilterRule;
struct FocusTemplate;
struct GeneratedTrack;
struct HeroLayout;
struct IcsEvent;
struct IcsImportSummary;
struct IcsParseResult;
struct ImportedPage;
struct ImportedTable;
struct InboxDelivery;
struct NudgeMemory;
struct PageBlock;
struct PageLayout;
struct QuietHours;
struct RecipeStep;
struct RelativeRule;
struct SearchHit;
struct StoredFile;
struct TaskTemplate;
struct ViewLens;
struct WeekdaySetRule;
} // namespace tavrin::models

namespace tavrin::state {
class CompletionSound;
class EditScope;
class NotificationService;
class UndoManager;
struct ChangeSet;
} // namespace tavrin::state

namespace tavrin::state {

// The result of an edit body that gives nothing back.
struct Nothing {
    bool operator==(const Nothing&) const = default;
};

// The named arguments of TaskRepository::createBlock.
struct NewBlock {
    QString title;
    std::optional<quint32> color; // none: an automatic colour
    QString trackId = QStringLiteral("default");
    bool unscheduled = false;
};

// Where a range fits: possibly later than asked, possibly on another lane.
struct Placement {
    DateTime start;
    DateTime end;
    QString trackId;

    bool operator==(const Placement&) const = default;
};

// What lane placement needs of a block.
struct LaneOccupant {
    QString id;
    QString trackId;
    DateTime start;
    DateTime end;
    bool unscheduled = false;

    static LaneOccupant of(const data::TaskBlock& block);
    // Scheduled and overlapping [from, to).
    bool inTheWayOf(const DateTime& from, const DateTime& to) const { return !unscheduled && start < to && from < end; }
    bool operator==(const LaneOccupant&) const = default;
};

// The scheduled spans of each lane among some blocks, less those ignored,
// for asking many times over one set (a ripple asks for every block it
// moves): an answer costs a search in its lane, not a pass over all.
class LaneSpans {
public:
    explicit LaneSpans(const QList<LaneOccupant>& blocks, const QSet<QString>& ignoring = {});
    // Whether a span of the lane overlaps [start, end), as
    // TaskRepository::_laneBusy answers over the same blocks.
    bool busy(const QString& trackId, const DateTime& start, const DateTime& end) const;

private:
    struct Lane {
        std::vector<DateTime> starts;     // ascending
        std::vector<DateTime> latestEnds; // the latest end among the spans up to each
    };
    QHash<QString, Lane> m_lanes;
};

// The lanes in the order a block wanting one of them tries them: that
// lane's space's open lanes by position, from the wanted one on and round
// to it again (in position order when it is archived or unknown). Sorted
// once, for asking for many wanted lanes.
class LaneRing {
public:
    explicit LaneRing(const QList<data::Track>& tracks);
    // Calls f with each lane in order until it returns true; that lane's id.
    std::optional<QString> first(const QString& wantedTrackId,
                                 const std::function<bool(const data::Track&)>& f) const;

private:
    QList<data::Track> m_open;                          // by position
    QHash<QString, std::optional<QString>> m_spaceOf;   // every lane's space, archived too
    QHash<QString, qsizetype> m_placeOf;                // an open lane's place in m_open
};

// A block as stored and the same block at its new place.
struct LaneMove {
    data::TaskBlock from;
    data::TaskBlock to;
};

// Block id → the lane it goes to; none for a tray block or when no lane is free.
using LaneChoice = QHash<QString, std::optional<QString>>;

class TaskRepository : public std::enable_shared_from_this<TaskRepository> {
public:
    // A pure change of one row. Edits run on the database worker inside the
    // edit's transaction: they must not touch UI objects.
    using Edit = std::function<data::TaskBlock(const data::TaskBlock&)>;

    // colorSeed fixes the automatic colours (tests); none draws a seed.
    TaskRepository(std::shared_ptr<data::AppDatabase> db, std::shared_ptr<UndoManager> undo,
                   CompanionHooks companion = {}, std::shared_ptr<UuidSource> ids = UuidSource::system(),
                   std::optional<std::uint64_t> colorSeed = std::nullopt);
    virtual ~TaskRepository();
    TaskRepository(const TaskRepository&) = delete;
    TaskRepository& operator=(const TaskRepository&) = delete;

    const std::shared_ptr<data::AppDatabase>& database() const { return m_db; }
    const std::shared_ptr<UndoManager>& undoManager() const { return m_undo; }

    // This repository over a reading view of its database: its reads share
    // one committed state and run beside the worker until endReading().
    std::shared_ptr<TaskRepository> readingSnapshot();
    void endReading();

    // ---- creation and the trash ----
    // An end not after the start gives 15 minutes; a scheduled block is
    // placed on a free lane, possibly later. "Create block".
    Task<data::TaskBlock> createBlock(DateTime start, DateTime end, NewBlock options = {});
    // A tray capture from now for one hour; one "Create block" step whose
    // after-image is the tray row.
    Task<data::TaskBlock> createUnscheduled(QString title = {});
    // InvalidArgument "No block with id …" for a missing source. "Duplicate block".
    Task<data::TaskBlock> duplicateBlock(QString id, bool anchorToNow = false);
    quint32 nextAutoColor();
    Task<void> deleteBlock(QString id);
    Task<void> restoreBlock(QString id);
    // Removes trashed rows for good; not undoable.
    Task<void> emptyTrash();
    // Removes one trashed row for good; not undoable. A row not in the trash
    // stays.
    Task<void> purgeTrashedBlock(QString id);

    // ---- reads ----
    Stream<data::SharedRows<data::TaskBlock>> watchAll() const;
    Stream<std::optional<data::TaskBlock>> watchBlock(const QString& id) const;
    Stream<QList<data::TaskBlock>> watchUnscheduled() const;
    Stream<QList<data::TaskBlock>> watchRange(const DateTime& from, const DateTime& to) const;
    Stream<data::SharedRows<data::TaskBlock>> watchDeletedBlocks() const;
    Stream<QSet<QString>> watchBlocksWithBoards() const;
    Task<QList<data::TaskBlock>> getSegments(QString rootTaskId) const;

    // ---- lanes ----
    // The first free lane over [start, end) in lane order, or none. May
    // create a lane when the space has none.
    Task<std::optional<QString>> resolveTrackForRange(DateTime start, DateTime end, QString preferredTrackId,
                                                      std::optional<QString> excludeBlockId = std::nullopt);
    // Always a place: as asked, or the earliest later fit on any lane.
    Task<Placement> placeRange(DateTime start, DateTime end, QString preferredTrackId,
                               std::optional<QString> excludeBlockId = std::nullopt);
    Task<data::Track> addTrack(QString name);
    Task<data::Track> addNextTrack();
    Task<void> renameTrack(QString id, QString name);
    Task<bool> deleteTrackIfEmpty(QString id);
    Task<data::Track> ensureClanLane(QString cospaceId);
    Stream<QList<data::Track>> watchTracks() const;

    // ---- moves and resizes ----
    // The moved block; the stored one for a zero delta; none when no lane is
    // free or the id is missing. A habit's later instances follow as a second
    // step "Move habit".
    Task<std::optional<data::TaskBlock>> moveBlock(QString id, Duration delta);
    // All or nothing: false when any moved block would collide.
    Task<bool> moveMany(QStringList ids, Duration delta);
    Task<bool> rippleMove(QString id, Duration delta);
    static QSet<QString> rippleFollowers(const data::TaskBlock& block, const QList<data::TaskBlock>& blocks);
    // InvalidArgument unless the end lies after the start.
    Task<std::optional<data::TaskBlock>> relocateBlock(QString id, DateTime start, DateTime end, QString trackId);
    Task<std::optional<data::TaskBlock>> resizeBlock(QString id, std::optional<DateTime> newStart = std::nullopt,
                                                     std::optional<DateTime> newEnd = std::nullopt);
    // InvalidArgument for a duration that is not positive.
    Task<std::optional<data::TaskBlock>> scheduleBlock(QString id, std::optional<DateTime> start = std::nullopt,
                                                       std::optional<Duration> duration = std::nullopt);
    Task<std::optional<data::TaskBlock>> unscheduleBlock(QString id);
    Task<void> applyEnergyPlan(models::EnergyPlan plan);

    // ---- splits, cuts and groups ----
    // [shortened block, continuation]; InvalidArgument for a missing block or
    // a time not strictly inside it.
    Task<QList<data::TaskBlock>> splitBlock(QString id, DateTime at);
    Task<QList<data::TaskBlock>> cutBlock(QString id, DateTime cutStart, DateTime cutEnd);
    Task<QList<data::TaskBlock>> splitToTomorrow(QString id, std::optional<DateTime> at = std::nullopt);
    // The new group id, also when no id named a block.
    Task<QString> groupBlocks(QStringList ids);
    Task<void> ungroup(QString groupId);
    Task<std::optional<data::TaskBlock>> joinGroup(QString id, QString groupId);
    Task<std::optional<QString>> sharedGroupId(QStringList ids) const;

    // ---- task fields and states (task_repository_fields.h) ----
    // Each setter edits through the edit path and is one undo step; none,
    // with nothing written, for a missing id. "All parts" setters reach
    // every live part of a split task.

    // All parts; the title is stored as given. "Rename block".
    Task<std::optional<data::TaskBlock>> setTitle(QString id, QString title);
    // All parts, ARGB. "Change color".
    Task<std::optional<data::TaskBlock>> setColor(QString id, quint32 color);
    // All parts. "Set priority".
    Task<std::optional<data::TaskBlock>> setPriority(QString id, models::TaskPriority priority);
    // One row; none clears it. "Rate block".
    Task<std::optional<data::TaskBlock>> setRating(QString id, std::optional<int> rating);
    // All parts. "Toggle focus".
    Task<std::optional<data::TaskBlock>> setHighFocus(QString id, bool highFocus);
    // All parts; none clears it. "Set due date".
    Task<std::optional<data::TaskBlock>> setDueDate(QString id, std::optional<DateTime> dueAt);
    // One row. "Never expires" / "Expires again".
    Task<std::optional<data::TaskBlock>> setNeverExpires(QString id, bool neverExpires);
    // All parts; trimmed, blank or none clears it. "Set icon".
    Task<std::optional<data::TaskBlock>> setIcon(QString id, std::optional<QString> icon);
    // One row; only the code's hash is stored. "Set seal" / "Remove seal".
    Task<std::optional<data::TaskBlock>> setSeal(QString id, QString code, int delayMinutes);
    Task<std::optional<data::TaskBlock>> clearSeal(QString id);
    // One row: appends a worked segment as given. "Log time".
    Task<std::optional<data::TaskBlock>> logTimeSegment(QString id, DateTime start, DateTime end);
    // One row. A task that was not completed before also earns its points,
    // plays the done sound and tells the companion. "Complete block".
    Task<std::optional<data::TaskBlock>> complete(QString id);
    // One row: upcoming, ratio 0, worked segments kept. "Reopen block".
    Task<std::optional<data::TaskBlock>> reopen(QString id);
    // One row; the ratio is kept. "Cancel block".
    Task<std::optional<data::TaskBlock>> cancel(QString id);
    // One row; the ratio clamped to 0..1, no history. "Mark partial".
    Task<std::optional<data::TaskBlock>> markPartial(QString id, double ratio);
    // One row. "Mark missed".
    Task<std::optional<data::TaskBlock>> markMissed(QString id);
    // Only the rows named, as one step: "Recolor N blocks" /
    // "Set priority on N blocks"; nothing when no id names a row.
    Task<void> setColorMany(QStringList ids, quint32 color);
    Task<void> setPriorityMany(QStringList ids, models::TaskPriority priority);

    // All parts; tags in normal form, sorted, without repeats. "Set tags".
    Task<std::optional<data::TaskBlock>> setTags(QString id, QStringList tags);
    Task<std::optional<data::TaskBlock>> addTag(QString id, QString tag);
    Task<std::optional<data::TaskBlock>> removeTag(QString id, QString tag);
    // (rows carrying it, tag) over live rows: most used first, then by tag.
    Task<QList<std::pair<int, QString>>> tagsInUse() const;
    // Live rows carrying the tag (normalised), by start.
    Task<QList<data::TaskBlock>> tasksTagged(QString tag) const;

    // All parts; a blank value removes the field. "Set field".
    Task<std::optional<data::TaskBlock>> setProperty(QString id, QString name, QString value);
    Task<std::optional<data::TaskBlock>> removeProperty(QString id, QString name);
    // (rows carrying it, name) over live rows: most used first, then by name.
    Task<QList<std::pair<int, QString>>> propertyNamesInUse() const;

    // All parts, each part's comment with its own id; a blank text changes
    // nothing and gives the row as stored. "Add comment".
    Task<std::optional<data::TaskBlock>> addComment(QString id, QString text);
    // The comment of that id in every part that has it. "Edit comment".
    Task<std::optional<data::TaskBlock>> editComment(QString id, QString commentId, QString text);
    // "Delete comment".
    Task<std::optional<data::TaskBlock>> deleteComment(QString id, QString commentId);

    // False for an unsealed row.
    static bool checkSealCode(const data::TaskBlock& row, const QString& code);
    // The done sound of complete; none plays nothing.
    void setCompletionSound(std::shared_ptr<CompletionSound> sound);
    // (end of task fields and states)

    // ---- points, rewards and quotes ----
    // Each is one read-modify-write of the settings row; no undo step.

    // Appends a quote with a new id, text and author as given.
    Task<void> addQuote(QString text, QString author);
    // The first quote of that id, in place, keeping its second rendering;
    // nothing written when no quote has that id.
    Task<void> updateQuote(QString id, QString text, QString author);
    Task<void> removeQuote(QString id);
    // Clamped to 1..168.
    Task<void> setQuoteShuffleHours(int hours);
    // Trimmed name; a blank name or a cost below 1 changes nothing.
    Task<void> addReward(QString name, int cost);
    Task<void> removeReward(QString id);
    // Spends the reward's cost: false, and nothing written, for an unknown
    // reward or too few points. The reward stays redeemable.
    Task<bool> redeemReward(QString id);
    // (end of points, rewards and quotes)

    // ---- settings and atmosphere (task_repository_settings.h) ----
    // Every setter writes only its own columns of the singleton row, as one
    // transaction, and records no undo step.
    // The row as stored, none while it is missing. A value that arrives
    // while no companion settings are cached fills the cache.
    Stream<std::optional<data::AppStat>> watchAppStats();
    // The companion settings as last seen, none before the first.
    const std::optional<models::CompanionSettings>& cachedCompanionSettings() const;
    // A finished onboarding is never undone; with nothing cached, settings
    // without a bond are laid over stored settings that have one.
    Task<void> setCompanionSettings(models::CompanionSettings settings);
    // One change of the settings as stored when it runs, so that a control
    // holding an older copy writes only its own field.
    Task<void> updateCompanionSettings(std::function<void(models::CompanionSettings&)> change);
    Task<void> recordHeroTileUse(models::HeroTile tile);
    Task<void> setHeroLayout(models::HeroLayout layout);
    // Every tile docked.
    Task<void> resetHeroLayout();
    Task<void> recordExport();
    // None turns the second clock off.
    Task<void> setSecondClockOffset(std::optional<qint64> minutes);
    // None: signed out.
    Task<void> setAccount(std::optional<models::Account> account);
    Task<void> setCloudSyncState(std::optional<QString> json);
    Task<std::optional<QString>> cloudSyncState();
    // Stores what `change` makes of the stored text, in one transaction, and
    // answers what it stored.
    Task<QString> updateCloudSyncState(std::function<QString(const std::optional<QString>&)> change);
    // None: the default pack.
    Task<void> setThemePack(std::optional<QString> id);
    // The MCP switch, with a new token when one is given.
    Task<void> setMcpEnabled(bool on, std::optional<QString> token = std::nullopt);
    Task<void> setMcpToken(QString token);

    // Clamped to 0..1; InvalidArgument for NaN.
    Task<void> setAmbientVolume(double volume);
    Task<void> setAmbientSound(std::optional<models::AmbientSound> sound);
    Task<void> setAmbientTuning(models::AmbientTuning tuning);
    Task<void> setActiveAmbientScene(std::optional<QString> path);
    Task<void> setAmbientBackgroundMuted(bool muted);
    Task<void> setAmbientGlowEnabled(bool enabled);
    // A video for exactly "video", else an image; a repeated path is added
    // again.
    Task<void> addAmbientScene(QString kind, QString path, bool makeActive,
                               std::optional<QString> thumbPath = std::nullopt);
    // Removing the active scene clears the active path.
    Task<void> removeAmbientScene(QString path);
    Task<void> addGeneratedTrack(models::GeneratedTrack track);
    Task<void> markGeneratedTrackPlayed(QString id);
    Task<void> removeGeneratedTrack(QString id);
    // (end of settings and atmosphere)

    // ---- pages and versions (task_repository_pages.h) ----
    // Page 1 is the task's own page; page n >= 2 the additional page at
    // position n - 2. Every edit covers all live parts of the task as one
    // step; a missing task is left alone.
    // The new page's number; 1 for a missing task. Top-level unless under
    // names an additional page. "Add page".
    Task<int> addPage(QString taskId, std::optional<int> under = std::nullopt);
    // The page and every page below it. "Delete page".
    Task<void> deletePage(QString taskId, int pageIndex);
    // Only the parent changes; never under the page's own subtree. No
    // parent, or one that is not an additional page, makes it top-level.
    // "Move page".
    Task<void> movePage(QString taskId, int pageIndex, std::optional<int> newParent);
    // The page and the pages below it; 0 for no such page.
    Task<int> pagesUnder(QString taskId, int pageIndex);
    // Keeps the hidden sections. "Edit page blocks" on page 1.
    Task<void> setPageBlocks(QString taskId, int pageIndex, QList<models::PageBlock> blocks);
    // The change gets the page's blocks as stored when the edit runs, so two
    // overlapping changes both land. The edited row; none when nothing was
    // written.
    using PageBlocksChange = std::function<QList<models::PageBlock>(const QList<models::PageBlock>&)>;
    Task<std::optional<data::TaskBlock>> editPageBlocks(QString taskId, int pageIndex, PageBlocksChange change);
    // Keeps the blocks. "Page layout" on page 1.
    Task<void> setHiddenSections(QString taskId, int pageIndex, QList<models::PageSection> hidden);
    // One section shown or hidden, decided on the page as stored when the
    // edit runs; nothing written when it already is. "Page layout" on page 1.
    Task<void> setSectionShown(QString taskId, int pageIndex, models::PageSection section, bool shown);
    // Writes the block back wherever its source lives (sealed tasks aside).
    Task<void> updatePageBlockAnywhere(models::PageBlock block);
    // "Edit checklist" on page 1.
    Task<void> setPageChecklist(QString taskId, int pageIndex, QList<models::ChecklistItem> items);
    Task<std::optional<data::TaskBlock>> setChecklist(QString taskId, QList<models::ChecklistItem> items);
    // Saves the text it replaces as a version first. "Edit description" on
    // page 1. `basis` is the text the writer last took as stored: a stored
    // text that differs from it was written meanwhile by someone else and is
    // kept as a version however recent the newest one is.
    Task<void> setPageDescription(QString taskId, int pageIndex, QString text,
                                  std::optional<QString> basis = std::nullopt);
    Task<std::optional<data::TaskBlock>> setDescription(QString taskId, QString text);
    // None removes the canvas. "Edit canvas" on page 1.
    Task<void> setPageCanvasStrokes(QString taskId, int pageIndex, std::optional<QString> content);
    // The same as a change of the stored canvas text, read when the edit runs.
    using CanvasChange = std::function<std::optional<QString>(const std::optional<QString>&)>;
    Task<std::optional<data::TaskBlock>> editPageCanvas(QString taskId, int pageIndex, CanvasChange change);
    // The same write left out of the undo history: the playback positions a
    // playing clip reports every few seconds.
    Task<void> setPageCanvasPlayback(QString taskId, int pageIndex, std::optional<QString> content);
    Task<std::optional<data::TaskBlock>> setCanvasStrokes(QString taskId, std::optional<QString> content);
    // A copy whose synced blocks show their sources' content; writes nothing.
    Task<data::TaskBlock> resolvedForExport(data::TaskBlock task);
    // Saves a version of a page's notes: not for blank text, a repeat of the
    // newest version or within 5 minutes of it; keeps the 20 newest.
    Task<void> snapshotContent(QString taskId, QString text, int pageIndex);
    // Newest first.
    Task<QList<data::ContentVersion>> versionsFor(QString taskId, int pageIndex);
    // An ordinary text edit that saves the current text first.
    Task<void> restoreVersion(QString taskId, data::ContentVersion version);
    // (end of pages and versions)

    // ---- sweeps, recurrence and streaks (task_repository_recurrence.h) ----
    // Housekeeping. Each sweep decides and writes in one transaction, from
    // the rows as stored then. Upcoming blocks turn active at their start
    // and missed once the end plus the grace of their priority has passed
    // (never for a never-expires block); not undoable.
    Task<void> syncAutoStates();
    // Completed, missed or cancelled blocks, never trimmed, not never-expires,
    // that ended at least `days` days before now and hold trimmable content;
    // by start. Empty for days below 1.
    Task<QList<data::TaskBlock>> retentionCandidates(int days, std::optional<DateTime> now = std::nullopt);
    // Trims the candidates of the stored retention and drops their saved
    // versions; one step "Trim old tasks".
    Task<void> applyRetention();
    // Completed blocks with attachments or a voice note, completed at least
    // the policy's age ago.
    Task<QList<data::TaskBlock>> attachmentClearCandidates(models::ClearAttachmentsPolicy policy);
    // One step "Clear old attachments"; the files stay on disk.
    Task<void> sweepAttachmentClearing();
    // 0 or less: never. Not undoable.
    Task<void> setRetentionDays(int days);
    Task<void> setClearAttachmentsPolicy(models::ClearAttachmentsPolicy policy);
    // Counts today once: open streak, best streak, open days, show-up days.
    Task<void> recordAppOpen();
    // Empties every table (only the lane "default" comes back), deletes the
    // attachment and voice folders and forgets the undo history.
    Task<void> wipeAllData();

    // Recurrence. The setters write the instances at once, as one
    // transaction, and record no undo step; days ≤ 0 or no rule ends the
    // repeat. A missing id does nothing.
    Task<void> setRepeatEvery(QString id, int days);
    Task<void> setWeekdaySetRecurrence(QString id, std::optional<models::WeekdaySetRule> rule);
    Task<void> setRelativeRecurrence(QString id, std::optional<models::RelativeRule> rule);
    // Detaches every live member; one step "Stop repeating".
    Task<void> stopRecurrence(QString familyId);
    // The task's family, else its streak group, else the task alone; by
    // start. Empty for a missing id.
    Task<QList<data::TaskBlock>> recurrenceFamily(QString id);
    // Completed / (completed + missed) per weekday of the family, Monday
    // first; seven zeros for a missing id.
    Task<QList<double>> weekdayPattern(QString id);
    // Completed personal blocks that belong to a family or a streak group.
    Task<int> repeatCompletionCount();

    // Streaks count completed rows of a family or streak group, newest back,
    // as of today; nothing is cached.
    struct BestStreak;
    struct WeeklyProgress;
    struct StackSummary;
    Task<int> computeStreak(QString familyId);
    Task<int> computeStreakForGroup(QString streakGroupId);
    // The longest current streak over the personal families, then groups;
    // ties keep the first. None when no streak reaches 1.
    Task<std::optional<BestStreak>> bestStreak();
    // The sum of the current streaks of every personal family and group.
    Task<int> combinedTaskStreak();
    // Weeks in a row, back from this one, in which the task's family met its
    // weekly target; the week under way never breaks the run.
    Task<int> weeklyStreak(QString id);
    // None without a target.
    Task<std::optional<WeeklyProgress>> weeklyProgress(QString id, std::optional<DateTime> at = std::nullopt);
    // On every live member of the family; 0 or less clears it. Not undoable.
    Task<void> setWeeklyTarget(QString id, int target);
    // Completed scheduled blocks from this day in earlier years, or exactly
    // 1 to 4 weeks ago; newest first.
    Task<QList<data::TaskBlock>> onThisDay();
    // The stack, then one step "Add to stack" per task found.
    Task<data::HabitStack> createStack(QString name, QStringList taskIds);
    Task<std::optional<data::TaskBlock>> addToStack(QString stackId, QString taskId);
    // "Remove from stack".
    Task<std::optional<data::TaskBlock>> removeFromStack(QString taskId);
    // Frees the members (not undoable) and deletes the stack with a tombstone.
    Task<void> deleteStack(QString stackId);
    Task<QList<data::TaskBlock>> blocksInStack(QString stackId);
    // Per stack in table order.
    Task<QList<StackSummary>> stackSummaries();
    Task<void> setStreakGraceEnabled(bool on);
    // (end of sweeps, recurrence and streaks)

    // ---- focus, review, markers, notifications, insights and recap ----
    // (task_repository_focus.h, task_repository_markers.h, task_repository_insights.h)
    // The session under way: completed sprints, the current block's title,
    // and the sprints of its session.
    struct LiveFocusSession;
    // Sprints of one planned session (breaks left out) and how many are done.
    struct FocusSessionProgress;
    // Sprints and breaks from start (the whole session placed as one piece),
    // in time order; one step "Start <template> session".
    Task<QList<data::TaskBlock>> createFocusSession(DateTime start, models::FocusTemplate focusTemplate,
                                                    std::optional<QString> title = std::nullopt);
    Task<std::optional<LiveFocusSession>> liveFocusSession() const;
    Task<FocusSessionProgress> focusSessionProgress(QString groupId) const;
    // The timed session of the focus timer; none of these is undoable.
    Task<void> extendFocusSession(QString id, DateTime newEnd);
    Task<void> finalizeFocusSession(QString id, DateTime end);
    Task<void> discardFocusSession(QString id);
    // Worked time of every personal block.
    Task<Duration> totalFocusedDuration() const;
    Task<std::optional<data::TaskBlock>> enableAdaptiveSpacing(QString id);
    Task<std::optional<data::TaskBlock>> disableAdaptiveSpacing(QString id);
    // Completes the task and schedules a copy after the next interval; the
    // copy. InvalidArgument "No block with id …" for a missing task.
    Task<data::TaskBlock> reviewAdaptive(QString id, models::AdaptiveGrade grade);
    Task<void> setPomodoro(bool enabled, int workMinutes, int breakMinutes);

    // Insights: read-only unless named otherwise; "today" is the local
    // calendar day of now.
    struct TrackBreakdown;
    struct DailyActivity;
    struct PersonalBest;
    // Every row not in the trash, by start, tray rows included.
    Task<QList<data::TaskBlock>> getAllBlocks() const;
    // The same without the rows on lanes linked to a shared space.
    Task<QList<data::TaskBlock>> personalBlocks() const;
    // Worked segments of personal blocks clipped to today.
    Task<Duration> focusedTodayDuration() const;
    // Per lane (position order) with a scheduled personal block starting today.
    Task<QList<TrackBreakdown>> trackBreakdown() const;
    // The `days` calendar days ending today, oldest first.
    Task<QList<DailyActivity>> dailyActivity(int days = 28) const;
    // The day of the last 90 with the most worked time; the oldest on ties.
    Task<std::optional<PersonalBest>> personalBest() const;
    // Completed / (completed + missed) over the last 30 days on; none for no such block.
    Task<std::optional<double>> consistencyRatio() const;
    Task<Duration> scheduledLoadOn(DateTime day) const;
    // More than 10 hours scheduled that day.
    Task<bool> isOvercommitted(DateTime day) const;
    // 24 counts of completed blocks by the local hour of their start.
    Task<QList<int>> completionsByHour() const;
    // byHour: the completions by hour as a holder keeps them; read when none.
    Task<models::EnergyPlan> suggestEnergyOrder(std::optional<QList<int>> byHour = std::nullopt) const;
    Task<std::optional<data::TaskBlock>> lastCompleted() const;
    static int rescheduleCount(const data::TaskBlock& block);
    // Open blocks moved at least `threshold` times, most moved first.
    Task<QList<data::TaskBlock>> chronicallyPushed(int threshold = 4) const;
    // The same, each with its number of moves, counted where the rows are
    // read (a caller showing them need not decode every history again).
    struct PushedBlock {
        data::TaskBlock row;
        int moves = 0;
    };
    Task<QList<PushedBlock>> chronicallyPushedCounted(int threshold = 4) const;
    // Missed or cancelled blocks that ended over 30 days ago, never offered back; latest end first.
    // Each row carries its id, title, lane, state and times only.
    Task<QList<data::TaskBlock>> timeCapsuleCandidates() const;
    // "Resurface": the block leaves the time capsule for good.
    Task<std::optional<data::TaskBlock>> markResurfaced(QString id);
    // Resurfaces the block and gives back a copy starting now.
    Task<data::TaskBlock> reviveFromCapsule(QString id);

    // Markers and occasions, in the markers table; none of these edits is
    // undoable. The setters do nothing for an id that names no marker.
    Task<data::Marker> addMarker(DateTime time, QString label, bool notify);
    Task<void> moveMarker(QString id, DateTime time);
    Task<void> renameMarker(QString id, QString label);
    Task<void> setMarkerNotify(QString id, bool notify);
    Task<void> deleteMarker(QString id);
    // Markers whose time lies in [from, to], by time.
    Stream<QList<data::Marker>> watchMarkersInRange(const DateTime& from, const DateTime& to) const;
    // InvalidArgument for negative lead days.
    Task<data::Marker> addOccasion(DateTime date, QString label, int leadDays, bool notify,
                                   models::MarkerRecurrence recurrence);
    // Writes only the columns given. InvalidArgument for negative lead days.
    Task<void> updateOccasion(QString id, std::optional<int> leadDays, std::optional<bool> notify,
                              std::optional<models::MarkerRecurrence> recurrence);
    // Every marker, by time.
    Stream<QList<data::Marker>> watchOccasions() const;
    static std::optional<DateTime> nextOccurrenceOf(const data::Marker& marker, const DateTime& now);
    // Due today or within the lead days, at now (the current time unless given).
    Task<QList<models::DueOccasion>> occasionsDue(std::optional<DateTime> now = std::nullopt) const;

    // Reminders, run by the housekeeping pass: hands what starts or falls
    // due within 10 minutes of now to the notification service, then runs
    // the idle nudge.
    Task<void> sweepNotifications();
    Task<models::QuietHours> quietHours() const;
    Task<models::NudgeMemory> nudgeMemory() const;
    Task<void> setNudgeMemory(models::NudgeMemory memory);
    Task<void> setNotificationsEnabled(bool on);
    // Null: NotificationService::instance() at each use.
    void setNotificationService(std::shared_ptr<NotificationService> service);

    // Recap: figures of the last day, 7 or 30 days and of all time over the
    // personal blocks that are not sealed now. Reads only.
    enum class RecapPeriod;
    struct RecapCell;
    struct RecapRepeat;
    struct Recap;
    static int recapDays(RecapPeriod period);
    // Picks: highlight ids in order (none: the longest-worked finished
    // blocks). FormatError when a block's JSON columns cannot be read.
    Task<Recap> buildRecap(RecapPeriod period, std::optional<QStringList> highlightIds = std::nullopt);
    // (end of focus, review, markers, notifications, insights and recap)

    // ---- snippets, recipes, selections, notes, pins, sub-tasks, collections, files, templates, moodboard ----
    // (task_repository_collections.h, task_repository_moodboard.h)
    // Checklist snippets, recipes, saved selections, daily notes and pins are
    // small stores of their own and never enter the undo history; running a
    // recipe does, as one step.
    // A blank name or no items stores nothing.
    Task<void> saveChecklistSnippet(QString name, QList<models::ChecklistItem> items);
    // Appends copies of the snippet's items (fresh ids, parents following
    // them, unticked, no target time) to the page's checklist, like
    // setPageChecklist. Nothing for a missing task or page.
    Task<void> insertChecklistSnippet(QString taskId, int page, data::ChecklistSnippet snippet);
    Task<void> deleteChecklistSnippet(QString id);
    Stream<QList<data::ChecklistSnippet>> watchChecklistSnippets() const;
    // A blank name or no steps stores nothing.
    Task<void> saveRecipe(QString name, QList<models::RecipeStep> steps);
    // The number of tasks it changed (only the rows named), as one step
    // "Run recipe "<name>""; 0 and nothing recorded when none changed.
    Task<int> runRecipe(QString recipeId, QStringList taskIds);
    Task<void> deleteRecipe(QString id);
    Stream<QList<data::Recipe>> watchRecipes() const;
    Task<data::SavedSelection> saveSelection(QString name, QStringList taskIds);
    Task<data::SavedSelection> saveFilter(QString name, models::FilterRule rule,
                                          std::optional<models::ViewLens> lens);
    // Writes the caller's copy back whole with the new lens.
    Task<void> setSelectionLens(data::SavedSelection selection, models::ViewLens lens);
    // Live tasks by start: those the rule matches, or without a rule those
    // listed.
    Task<QList<data::TaskBlock>> resolveSelection(data::SavedSelection selection);
    // How many tasks resolveSelection would give, reading only the columns
    // the rule needs.
    Task<int> countSelection(data::SavedSelection selection);
    Task<void> deleteSavedSelection(QString id);
    Stream<QList<data::SavedSelection>> watchSavedSelections() const;
    // One note per local day; each setter keeps the other half of the note.
    Task<void> setDailyNote(QString text, DateTime date);
    Task<void> setDailyNoteChecklist(QList<models::ChecklistItem> items, DateTime date);
    Stream<std::optional<data::DailyNote>> watchDailyNote(const DateTime& date) const;
    // Last in order; an automatic colour unless one is given.
    Task<data::Pin> addPin(QString body = {}, std::optional<quint32> color = std::nullopt);
    // These write their one column only; a missing id changes nothing.
    Task<void> setPinText(QString id, QString text);
    Task<void> setPinColor(QString id, quint32 color);
    Task<void> setPinCollapsed(QString id, bool collapsed);
    Task<void> deletePin(QString id);
    Stream<QList<data::Pin>> watchPins() const;

    // Sub-tasks are one level deep; a collection's rows are its sub-tasks.
    struct SubtaskProgress;
    struct StorageUsage;
    // None clears the parent ("Remove from parent"). Refused (none, nothing
    // written) for a task as its own parent, a missing task, a parent that
    // has a parent, or a child that has sub-tasks. "Set parent".
    Task<std::optional<data::TaskBlock>> setParent(QString childId, std::optional<QString> parentId);
    // Live sub-tasks by start.
    Task<QList<data::TaskBlock>> subtasksOf(QString parentId) const;
    // Half an hour from the last sub-task's end (from the parent's start for
    // the first, and again once the parent's end is reached), in the tray on
    // the parent's lane when no lane is free. Steps "Create block" and
    // "Set parent"; none for a missing parent or one that has a parent.
    Task<std::optional<data::TaskBlock>> addSubtask(QString parentId, QString title);
    // None for a task without sub-tasks.
    Task<std::optional<SubtaskProgress>> subtaskProgress(QString parentId) const;
    // Worked time over planned time of all parts, 0..1.
    Task<double> rootTaskProgress(QString rootTaskId) const;
    // A tray task linked under the collection; none unless the task is a
    // collection. A refused link leaves the new task in the trash.
    Task<std::optional<data::TaskBlock>> addRow(QString collectionId, QString title);
    // Live rows, oldest created first.
    Task<QList<data::TaskBlock>> rowsOf(QString collectionId) const;
    // "Collection", this row only.
    Task<std::optional<data::TaskBlock>> setCollection(QString id, models::Collection collection);
    // The task as stored when the field is there already; none for a blank
    // name or a task without a collection.
    Task<std::optional<data::TaskBlock>> addField(QString id, QString name);
    // Replaces a column of the same name; none for a blank name, no
    // collection, six columns already, or a formula that does not validate
    // against the fields and the rows' property names.
    Task<std::optional<data::TaskBlock>> addComputedColumn(QString id, QString name, QString formula);
    // Every part. "Update attachments", "Update voice note".
    Task<std::optional<data::TaskBlock>> setAttachments(QString id, QStringList paths);
    // The same as a change of the stored list, read when the edit runs.
    using AttachmentsChange = std::function<QStringList(const QStringList&)>;
    Task<std::optional<data::TaskBlock>> editAttachments(QString id, AttachmentsChange change);
    Task<std::optional<data::TaskBlock>> setVoiceNote(QString id, std::optional<QString> path);
    // Every file live tasks refer to, latest task start first; a missing or
    // unreadable file has no size.
    Task<QList<models::StoredFile>> storedFiles();
    // Drops the reference (the file stays on disk), as long as the task
    // still refers to that path there.
    Task<void> detachFile(models::StoredFile file);
    // Files directly in the "voice" folder; (0, 0) without it.
    Task<StorageUsage> voiceStorageUsage() const;

    // Moodboards: the free board (no task) and each task's own. Moves,
    // resizes, turns, groups, locks and duplicates are undo steps; the rest
    // is written without one. A missing card or connection changes nothing.
    // InvalidArgument for a position or size that is not finite.
    Task<data::BoardItem> addBoardItem(std::optional<QString> board, models::BoardItemKind kind,
                                       models::CanvasPoint position, QString content = {}, QString label = {});
    // (24, 24) from the card or further on, unlocked and ungrouped.
    // "Duplicate card".
    Task<std::optional<data::BoardItem>> duplicateBoardItem(QString id);
    Task<void> moveBoardItem(QString id, models::CanvasPoint position);
    // One step under the caller's label.
    Task<void> moveBoardItems(QHash<QString, models::CanvasPoint> positions, QString label);
    // At least the kind's minimum size; a turned card keeps its centre.
    Task<void> resizeBoardItem(QString id, models::BoardSize size, models::BoardItemKind kind);
    Task<void> rotateBoardItem(QString id, double angle);
    // The new group id; none for fewer than two ids.
    Task<std::optional<QString>> groupBoardItems(QStringList ids);
    // Dissolves every group a given card of the first card's board is in.
    Task<void> ungroupBoardItems(QStringList ids);
    Task<void> setBoardItemLocked(QString id, bool locked);
    Task<void> setBoardItemColor(QString id, std::optional<quint32> color);
    // An omitted text stays as it is.
    Task<void> setBoardItemText(QString id, std::optional<QString> content = std::nullopt,
                                std::optional<QString> label = std::nullopt);
    Task<void> bringBoardItemToFront(QString id);
    Task<void> sendBoardItemToBack(QString id);
    // Together with its connections.
    Task<void> deleteBoardItem(QString id);
    // Ordered by z.
    Stream<QList<data::BoardItem>> watchBoardItems(const std::optional<QString>& board) const;
    // None for a card joined to itself or a pair joined either way already.
    Task<std::optional<data::BoardConnection>> connectBoardItems(QString fromId, QString toId, QString label = {});
    Task<void> setConnectionStyle(QString id, models::BoardConnectionStyle style);
    Task<void> setConnectionLabel(QString id, QString text);
    Task<void> setConnectionColor(QString id, std::optional<quint32> color);
    Task<void> deleteBoardConnection(QString id);
    Stream<QList<data::BoardConnection>> watchBoardConnections() const;
    // This task only, not its other parts. "Board pages".
    Task<void> setBoardLayout(QString taskId, models::BoardLayout layout);
    // The same as a change of the stored layout, read when the edit runs, so
    // that a page added meanwhile survives. "Board pages".
    using BoardLayoutChange = std::function<models::BoardLayout(const models::BoardLayout&)>;
    Task<void> editBoardLayout(QString taskId, BoardLayoutChange change);
    Task<void> setBoardFrame(QString taskId, models::ContentFrame frame);
    // Only the frame's hidden flag, on the layout as stored when the edit
    // runs: the crop stays whatever it is then. "Board pages".
    Task<void> setBoardHiddenFromExport(QString taskId, bool hidden);
    // (end of snippets ... moodboard)

    // ---- imports, search and links (task_repository_imports.h) ----
    // Blocks whose searchable text holds every query word; exactly when any
    // block allows it, else with typos forgiven. Latest start first. Sealed
    // blocks only when their id is in unsealedIds.
    Task<QList<data::TaskBlock>> search(QString query, std::optional<DateTime> now = std::nullopt,
                                        QSet<QString> unsealedIds = {});
    // Tasks (as search finds them), then attached files, pins, daily notes
    // and board cards, each group in its own order; nothing of a sealed task.
    Task<QList<models::SearchHit>> searchEverything(QString query);

    // Live tasks the block's text links to, in order of first mention; empty
    // for a missing id. A trashed block's links are answered too.
    Task<QList<data::TaskBlock>> outboundLinksOf(QString id);
    // Live tasks other than the id whose text links to it, earliest first.
    Task<QList<data::TaskBlock>> backlinksTo(QString id);

    // The tasks as a pack, by start from the earliest's day; missing ids are
    // passed over. Trashed tasks count.
    Task<models::ChallengePack> buildPackFrom(QStringList ids, QString name, QString description = {});
    // One task per day, all in one new streak group, in the pack's order.
    // One step "Import <pack name>". InvalidArgument, with nothing written,
    // for a day past 36,500, an "at" outside 0..1439 or minutes outside
    // 1..1440.
    Task<QList<data::TaskBlock>> importChallengePack(models::ChallengePack pack, DateTime start);
    // A tray task from now for the template's length, with its content made
    // fit to share first (no local file references survive). "Create block".
    Task<data::TaskBlock> applyTemplate(models::TaskTemplate taskTemplate);

    // Calendar events of one source: new ones created, moved or renamed ones
    // updated, the app's own exported tasks skipped. One step "Import
    // <source>" when anything was added or updated.
    Task<models::IcsImportSummary> importIcs(models::IcsParseResult parsed, QString source);
    // The same for a calendar text, parsed first (defined beside the parser
    // in exchange/ics_import.cpp).
    Task<models::IcsImportSummary> importIcs(QString text, QString source);
    // A tray task holding the page. "Create block".
    Task<data::TaskBlock> importPage(models::ImportedPage page);
    // A collection with a field per column after the first and a row task
    // per table row; the collection as stored. "Import <title>".
    Task<std::optional<data::TaskBlock>> importTable(models::ImportedTable table);
    // A tray task holding an empty collection, as stored. "Create block".
    Task<data::TaskBlock> createCollection(QString title);
    // The task made of an inbox delivery, as stored; none when nothing was
    // made (a form's collection took no row).
    Task<std::optional<data::TaskBlock>> adoptDelivery(models::InboxDelivery delivery);
    // Adds the ids to the adopted list, keeping its last 500. No undo step.
    Task<void> rememberAdopted(QStringList ids);
    // Never fails on bad stored text: it gives no ids.
    Task<QStringList> inboxAdopted() const;
    Task<QList<data::TaskBlock>> blocksFromSource(QString source) const;
    // Trashes every live task of the source as one step "Delete N blocks";
    // how many.
    Task<int> forgetSource(QString source);
    // Trashes the tasks as one step "Delete N blocks"; missing ids skipped.
    Task<void> deleteBlocks(QStringList ids);
    // (end of imports, search and links)

protected:
    // ---- the edit path ----

    // Runs body(EditScope&) as one transaction and records the images it
    // collected as one undo step once committed (nothing when it wrote
    // nothing); undo and redo wait for it from its call. A body that throws
    // leaves no change and no step. Bodies run on the worker; they return
    // their result (Nothing for none).
    template <typename Body>
    auto _edit(QString label, Body body) -> Task<std::invoke_result_t<Body&, EditScope&>>;

    // One row: read by id (trashed too), edit, write whole, one step. None,
    // and nothing written, for a missing id.
    Task<std::optional<data::TaskBlock>> _mutate(QString id, Edit edit, QString label);
    // The row and every other live part of the same task, each edited on its
    // own row, as one step.
    Task<std::optional<data::TaskBlock>> _mutateSynced(QString id, Edit edit, QString label);
    // Their cores, for edits that do more in the same transaction.
    std::optional<data::TaskBlock> _mutateIn(EditScope& scope, const QString& id, const Edit& edit) const;
    std::optional<data::TaskBlock> _mutateSyncedIn(EditScope& scope, const QString& id, const Edit& edit) const;

    // A copy with the event appended to the history and updatedAt set to the
    // same time (now unless given).
    static data::TaskBlock _withHistory(const data::TaskBlock& row, models::HistoryEventType type,
                                        const QString& detail);
    static data::TaskBlock _withHistory(const data::TaskBlock& row, models::HistoryEventType type,
                                        const QString& detail, const DateTime& at);

    void _record(ChangeSet changes);
    // Keeps the repository alive across an edit's awaits when it is shared.
    std::shared_ptr<TaskRepository> _self();
    QString _newId() const { return m_ids->v4(); }

    // The new row of createBlock, written in the scope; id, now and colour
    // are made on the UI thread.
    data::TaskBlock _createBlockIn(EditScope& scope, DateTime start, DateTime end, const NewBlock& options,
                                   const QString& id, const DateTime& now, quint32 color) const;
    // A new task row with every column at its starting value: upcoming, no
    // priority, on the default lane, its own root, and a "created" history
    // entry with that detail at now.
    static data::TaskBlock _newRow(const QString& id, const QString& title, quint32 color, const DateTime& start,
                                   const DateTime& end, const DateTime& now, const QString& createdDetail);
    // One block of a planned focus session.
    data::TaskBlock _sessionBlock(const QString& title, quint32 color, const DateTime& start, const DateTime& end,
                                  const QString& groupId, const QString& templateName, const DateTime& now) const;
    // What the companion hears of a new block, after the commit.
    void _afterCreate(const data::TaskBlock& row, const DateTime& now);

    // Non-deleted rows, and the start order.
    static sql::Expr _live();
    static sql::OrderTerm _byStart();
    // Live rows whose id is listed (bound once as a JSON array, however
    // many), and the start order with ties as the whole-table read gives them.
    static sql::Expr _liveListed(const QStringList& ids);
    static QList<sql::OrderTerm> _byStartThenRow();
    // What the nudge asks of the tasks: whether one is active, how many
    // scheduled ones are open, and whether one of those starts on now's day.
    struct OpenTasks {
        bool active = false;
        qint64 count = 0;
        bool today = false;
    };
    static OpenTasks _openTasksIn(sql::Executor& e, const DateTime& now);

    // ---- lane placement ----
    static QList<data::Track> _laneOrder(const QList<data::Track>& tracks, const QString& preferredTrackId);
    static bool _laneBusy(const QList<LaneOccupant>& blocks, const QString& trackId, const DateTime& start,
                          const DateTime& end, const QSet<QString>& ignoring = {});
    // "Lane " and one more than the highest number among names of that form.
    static QString _nextTrackNameFrom(const QList<data::Track>& tracks);
    Task<QString> _nextTrackName();
    Task<LaneChoice> _lanesFor(QList<LaneMove> pairs);

    // Scheduled, non-deleted blocks by start; with bounds only those that end
    // after `endsAfter`, start before `startsBefore` and start at or after
    // `startsFrom`.
    // `which` (with endsAfter) the ordinary or the long ones alone.
    static QList<LaneOccupant> _occupantsIn(sql::Executor& e, std::optional<DateTime> endsAfter = std::nullopt,
                                            std::optional<DateTime> startsBefore = std::nullopt,
                                            std::optional<DateTime> startsFrom = std::nullopt,
                                            data::OverlapRows which = data::OverlapRows::all);
    std::optional<QString> _resolveTrackIn(sql::Executor& e, const DateTime& start, const DateTime& end,
                                           const QString& preferredTrackId,
                                           const std::optional<QString>& excludeBlockId) const;
    Placement _placeRangeIn(sql::Executor& e, const DateTime& start, const DateTime& end,
                            const QString& preferredTrackId, const std::optional<QString>& excludeBlockId) const;
    LaneChoice _lanesForIn(sql::Executor& e, const QList<LaneMove>& pairs) const;
    data::Track _addTrackIn(sql::Executor& e, const QString& name) const;

    // ---- moves ----
    Task<void> _moveHabitForward(data::TaskBlock before, DateTime newStart);

    // ---- splits ----
    static DateTime _defaultCutPoint(const data::TaskBlock& block, const DateTime& now);
    data::TaskBlock _continuationOf(const data::TaskBlock& source, const DateTime& start, const DateTime& end,
                                    const QString& trackId, const DateTime& now,
                                    const std::optional<QString>& detail = std::nullopt) const;

    // ---- the settings row ----
    // Stored row (none when missing) → the columns to write; id is set here.
    using SettingsChange = std::function<data::AppStatsCompanion(const std::optional<data::AppStat>&)>;
    // One read-modify-write of the singleton row as one transaction, so that
    // two updates of one column never overwrite each other. No undo step.
    Task<void> _writeSettings(SettingsChange change);
    // The same inside a running transaction.
    static void _writeSettingsIn(sql::Executor& e, const SettingsChange& change);

    // ---- task fields and states (internals) ----
    // The row's excludeFromLearning; false for a missing row.
    Task<bool> _excludedFromLearning(QString id) const;
    // The points a completion earns by the priority the task had.
    static int _pointsFor(models::TaskPriority priority);
    // What a completion tells the companion, after its commit; each is one
    // read-modify-write of the companion settings.
    Task<void> _finishLesson(DateTime now);
    // The stored companion settings with a completed task's episode recorded.
    static std::optional<models::CompanionSettings> _withEpisode(const std::optional<data::AppStat>& stored,
                                                                 const QString& title, DateTime time);
    // Changes the stored companion settings in one transaction and caches
    // the result.
    Task<void> _updateCompanionSettings(std::function<void(models::CompanionSettings&)> change, DateTime now);
    // Ends the running routine lesson and gives the routine it taught; none
    // when no lesson ran.
    std::optional<models::CompanionRoutine> _endLesson();

    std::shared_ptr<CompletionSound> m_completionSound;
    // (end of task fields and states internals)

    // ---- points, rewards and quotes (internals) ----
    // Adds n to the stored points, as one transaction.
    Task<void> _awardPoints(int points);
    // The same inside a running transaction.
    static void _awardPointsIn(sql::Executor& e, int points);
    // (end of points, rewards and quotes internals)

    // ---- settings and atmosphere (internals) ----
    // Lays given over stored wherever given differs from the defaults.
    static models::CompanionSettings _onTopOf(const models::CompanionSettings& stored,
                                              const models::CompanionSettings& given);
    // (end of settings and atmosphere internals)

    // ---- pages and versions (internals) ----
    using PageEdit = std::function<models::BlockPage(const models::BlockPage&)>;
    using LayoutEdit = std::function<models::PageLayout(const models::PageLayout&)>;
    // Replaces one additional page (2..count + 1; else nothing). "Edit page".
    Task<void> _updatePage(QString taskId, int pageIndex, PageEdit edit);
    // Page 1 and below: each part's own page blocks, under label; other
    // pages through _updatePage.
    Task<void> _mutatePageLayout(QString taskId, int pageIndex, QString label, LayoutEdit edit);
    // The cores inside a running edit; the label of the page path is set on
    // the scope. Each answers the edited row, none when nothing was written.
    std::optional<data::TaskBlock> _writePagesIn(EditScope& scope, const data::TaskBlock& task,
                                                 const QList<models::BlockPage>& pages) const;
    std::optional<data::TaskBlock> _updatePageIn(EditScope& scope, const QString& taskId, int pageIndex,
                                                 const PageEdit& edit) const;
    std::optional<data::TaskBlock> _mutatePageLayoutIn(EditScope& scope, const QString& taskId, int pageIndex,
                                                       const QString& label, const LayoutEdit& edit) const;
    // Saves the replaced text under versionId (made on the UI thread).
    std::optional<data::TaskBlock> _setPageDescriptionIn(EditScope& scope, const QString& taskId, int pageIndex,
                                                         const QString& text, const QString& versionId,
                                                         const DateTime& now,
                                                         const std::optional<QString>& basis = std::nullopt) const;
    // The notes text of a page: page 1 below 2, empty past the last page.
    static QString _pageText(const data::TaskBlock& task, int pageIndex);
    // Within 5 minutes of the newest version only when `despiteGap`.
    static void _snapshotIn(sql::Executor& e, const QString& taskId, const QString& text, int pageIndex,
                            const QString& versionId, const DateTime& now, bool despiteGap = false);
    // "desc:" and the id, unless the task is excluded from learning.
    void _learnDescription(const QString& taskId, const QString& text, bool excluded);
    // (end of pages and versions internals)

    // ---- sweeps, recurrence and streaks (internals) ----
    // A non-blank description, a checklist, canvas strokes, additional
    // pages, attachments or a voice note.
    static bool _hasTrimmableContent(const data::TaskBlock& block);
    static QList<data::TaskBlock> _retentionCandidatesIn(sql::Executor& e, int days, const DateTime& now);
    static QList<data::TaskBlock> _attachmentClearCandidatesIn(sql::Executor& e,
                                                               models::ClearAttachmentsPolicy policy,
                                                               const DateTime& now);

    // The lanes and the blocks of the stretch (of short instances only the
    // long ones), read once per recurrence edit, and the instances it placed
    // so far, which later instances see.
    struct InstanceLanes;
    InstanceLanes _instanceLanesIn(sql::Executor& e, const DateTime& from, const DateTime& to, Duration longest) const;
    // The first free lane in the order of the preferred one, among the
    // blocks of the instance's own stretch; none when all are busy.
    std::optional<QString> _instanceLaneIn(sql::Executor& e, InstanceLanes& lanes, const DateTime& start,
                                           const DateTime& end, const QString& preferredTrackId) const;
    // Deletes the family's upcoming members other than the task; the task as
    // stored, or none when it is missing.
    static std::optional<data::TaskBlock> _clearUpcomingInstancesIn(EditScope& scope, const QString& id);
    // `count` every-N-days instances of the source, written in the scope.
    QList<data::TaskBlock> _generateRecurrenceInstances(EditScope& scope, const data::TaskBlock& source,
                                                        const QString& familyId, int intervalDays, int count,
                                                        const DateTime& now) const;
    // The shared body of the weekday-set and monthly setters.
    void _applyPatternRecurrence(EditScope& scope, const data::TaskBlock& task, const QList<DateTime>& occurrences,
                                 const std::optional<QString>& ruleText, const std::optional<QString>& label,
                                 const DateTime& now) const;
    // Reads the task and applies the pattern; occurrences come from its start.
    Task<void> _setPatternRecurrence(QString id, std::optional<QString> ruleText, std::optional<QString> label,
                                     std::function<QList<DateTime>(const DateTime&)> occurrences);

    // The plain rule and the grace rule over one family or group, as of the
    // local day of now.
    static int _streakFromInstances(const QList<data::TaskBlock>& rows, const DateTime& now = DateTime::now());
    static int _streakWithGrace(const QList<data::TaskBlock>& rows, const DateTime& now = DateTime::now());
    static int _streakIn(const QList<data::TaskBlock>& rows, bool grace, const DateTime& now);
    Task<bool> _graceEnabled();
    static bool _graceEnabledIn(sql::Executor& e);
    Task<int> _streakOf(sql::Expr members);
    // The live rows a streak counts (those of a family or a group) in the
    // order of all rows, with only what the streaks read of them.
    static QList<data::TaskBlock> _streakRowsIn(sql::Executor& e);
    // The streak of every family, then every group, of the personal rows.
    static QList<BestStreak> _habitStreaksOf(const QList<data::TaskBlock>& rows, const QList<data::Track>& lanes,
                                             bool grace, const DateTime& now);
    // (end of sweeps, recurrence and streaks internals)

    // ---- focus, review, markers, notifications, insights and recap (internals) ----
    // Personal blocks inside a running job or transaction.
    static QList<data::TaskBlock> _personalBlocksIn(sql::Executor& e);

    // The idle nudge after a sweep; every failure ends it silently.
    Task<void> _nudge(DateTime now, bool allowed);
    std::shared_ptr<NotificationService> _notifications() const;
    // The recap of the personal blocks (in start order) at now.
    static Recap _recapOf(RecapPeriod period, const std::optional<QStringList>& highlightIds,
                          const QList<data::TaskBlock>& personal, const DateTime& now, int bestStreak);
    std::shared_ptr<NotificationService> m_notifications; // null: the process-wide one
    // (end of focus ... recap internals)

    // ---- snippets ... moodboard (internals) ----
    // The row after one recipe step; none when the step changes nothing.
    static std::optional<data::TaskBlock> _applyRecipeStep(const data::TaskBlock& row, const models::RecipeStep& step,
                                                           const DateTime& now);
    // setParent's checks and edit inside a running edit; none when refused.
    std::optional<data::TaskBlock> _setParentIn(EditScope& scope, const QString& childId,
                                                const QString& parentId) const;
    // The files one task refers to, sizes not yet looked up.
    static QList<models::StoredFile> _filesOf(const data::TaskBlock& row);
    // A superset of the rows _filesOf finds files in, narrowed in SQL.
    static sql::Expr _mayHoldFiles();
    // Into [0, 2π); within 0.000001 of either end gives exactly 0.
    static double _normalizeAngle(double angle);
    // (end of snippets ... moodboard internals)

    // ---- imports, search and links (internals) ----
    // The query lower-cased and split at white space; no empty words.
    static QStringList _queryWords(const QString& query);
    // The lower-case text a block is searched in.
    static QString _searchableText(const data::TaskBlock& block);
    // White space collapsed, cut to 90 with "…"; none for blank text.
    static std::optional<QString> _snippet(const QString& text);
    // "march 10 2025", of the local date.
    static QString _monthDayYear(const DateTime& time);
    // The search itself over rows already read: the exact pass, else the
    // typo pass, or only one of them.
    enum class SearchPass { both, exactOnly, typosOnly };
    static QList<data::TaskBlock> _searchBlocks(QList<data::TaskBlock> blocks, const QStringList& words,
                                                const DateTime& now, const QSet<QString>& unsealedIds,
                                                SearchPass pass = SearchPass::both);
    // Link target ids in order of first occurrence.
    static QStringList _linkTargetsOf(const data::TaskBlock& block);
    // Location and description, trimmed, joined by an empty line.
    static QString _eventNotes(const models::IcsEvent& event);
    // In-transaction cores of the collection edits that imports share.
    data::TaskBlock _createCollectionIn(EditScope& s, const QString& title, const QString& id, const DateTime& now,
                                        quint32 color) const;
    std::optional<data::TaskBlock> _addCollectionRowIn(EditScope& s, const QString& collectionId,
                                                       const QString& title, const QString& id,
                                                       const DateTime& now, quint32 color) const;
    // (end of imports, search and links internals)

    std::shared_ptr<data::AppDatabase> m_db;
    std::shared_ptr<UndoManager> m_undo;
    CompanionHooks m_companion;
    std::shared_ptr<UuidSource> m_ids;
    SeededRandom m_random;
    // What the repository keeps between edits (task_repository_settings.h).
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace tavrin::state
