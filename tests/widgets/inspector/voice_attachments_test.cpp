// The voice note over a fake recorder and player, and the attachments list
// over a fake file dialog, in a real panel over the app's repository.
#include "widgets/inspector/inspector_fixture.h"

#include "exchange/fake_dialogs.h"
#include "models/tasks/task_block_x.h"
#include "platform/files/attachment_store.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/voice_recorder_provider.h"
#include "support/fake_clip_player.h"
#include "support/fake_voice_recorder.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/attachments_section.h"
#include "widgets/inspector/task_sections.h"
#include "widgets/inspector/voice_note_section.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Makes the parent folders first, because opening a file for writing does not create them. A
// failed assertion here leaves only this helper; the calling test runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TEST(VoiceNoteRules, ClockAndFileNames)
{
    // Minutes are not folded into hours and part seconds are cut off, not rounded: 59'900 ms stays
    // at 0:59, and 7'322'000 ms is 7322 s, which is 122 minutes and 2 seconds.
    const std::pair<qint64, const char*> clocks[] = {
        {5'000, "0:05"}, {59'900, "0:59"}, {65'000, "1:05"}, {3'720'000, "62:00"}, {3'725'000, "62:05"}, {7'322'000, "122:02"},
    };
    for (const auto& [ms, text] : clocks)
        EXPECT_EQ(voiceClock(ms), s(text)) << ms;
    // A plain id is kept as it is, followed by an underscore, the start time in milliseconds since
    // the epoch and the extension.
    EXPECT_EQ(voiceFileName(s("t-42"), 1'767'225'600'000), s("t-42_1767225600000.m4a"));
    EXPECT_EQ(voiceFileName(s("abc"), 1'700'000'000'000), s("abc_1700000000000.m4a"));
    // An id that could leave the folder is named by its digest.
    EXPECT_EQ(voiceFileName(s("../x"), 1'767'225'600'000), s("d6b96a97d147daaa_1767225600000.m4a"));
    // An id of 65 characters is replaced by its digest too: 16 characters for the digest, 2 for
    // "_1" and 4 for ".m4a" make 22.
    EXPECT_EQ(voiceFileName(QString(65, QLatin1Char('a')), 1).size(), 16 + 2 + 4);
}

TEST(AttachmentRules, GlyphsNamesAndMissingLines)
{
    // These two serve as reference values, so the checks below compare kinds of file without
    // fixing which glyph each kind has.
    const Glyph pdf = attachmentGlyph(s("x.pdf"));
    const Glyph generic = attachmentGlyph(s("x.zip"));
    EXPECT_EQ(attachmentGlyph(s("/a/Report.PDF")), pdf);
    EXPECT_EQ(attachmentGlyph(s("/a/notes")), generic);
    // Only the last suffix counts: this name is judged by "gz", which has no glyph of its own.
    EXPECT_EQ(attachmentGlyph(s("/a/archive.tar.gz")), generic);
    EXPECT_EQ(attachmentGlyph(s("a.JPEG")), attachmentGlyph(s("b.webp")));
    EXPECT_EQ(attachmentGlyph(s("a.csv")), attachmentGlyph(s("b.xlsx")));
    EXPECT_EQ(attachmentGlyph(s("a.md")), Glyph::description);
    EXPECT_NE(attachmentGlyph(s("a.png")), generic);
    // A backslash separates folders here as well as a slash, whatever the platform, so a path
    // stored on Windows still shows its bare file name.
    EXPECT_EQ(AttachmentStore::displayName(s("C:\\docs\\a.txt")), s("a.txt"));
    EXPECT_EQ(AttachmentStore::displayName(s("/home/u/b.txt")), s("b.txt"));
    // The wording is chosen from the path alone. A folder called attachments means a lost copy,
    // while my-attachments means a lost original, so matching just the end of the folder name
    // would fail the second check.
    EXPECT_EQ(missingText(s("/data/attachments/t_a.pdf")), s("Missing \u2014 this copy is gone"));
    EXPECT_EQ(missingText(s("/data/my-attachments/a.pdf")), s("Missing \u2014 the original has moved or been deleted"));
}

class VoiceAndFiles : public test::InspectorTest {
protected:
    // Both factories are replaced before any section asks for them, so no test here needs sound
    // hardware.
    std::vector<Override> moreOverrides() override
    {
        return {state::clipPlayerFactoryProvider.overrideWithValue(media::ClipPlayerFactory([this] {
                    auto p = std::make_unique<test::FakeClipPlayer>();
                    // The raw pointer is taken before ownership goes to the caller. It is valid
                    // only while that caller keeps the player, and a later player replaces it.
                    player = p.get();
                    return p;
                })),
                state::voiceRecorderFactoryProvider.overrideWithValue(test::FakeVoiceRecorder::factory(recorder))};
    }
    void SetUp() override
    {
        InspectorTest::SetUp();
        registerTaskSections();
    }
    void TearDown() override
    {
        // Makers are set through a free function and are not tied to this fixture object, so each
        // is put back to null for the tests that follow. A section added to the registration needs
        // a line here too.
        for (InspectorSection section : {InspectorSection::checklist, InspectorSection::timeLog,
                                         InspectorSection::subtasks, InspectorSection::comments,
                                         InspectorSection::taskStack, InspectorSection::board,
                                         InspectorSection::recurrence, InspectorSection::collection,
                                         InspectorSection::voice, InspectorSection::attachments})
            setSectionMaker(section, nullptr);
        InspectorTest::TearDown();
    }
    // A section of its own host, reports recorded.
    VoiceNoteSection* voice(const char* owner, std::optional<QString> path)
    {
        VoiceNoteArgs args;
        args.ownerId = s(owner);
        args.path = std::move(path);
        // The callback captures the fixture and not the section, so a report that arrives after
        // the section has been deleted still lands in the list.
        args.onChanged = [this](std::optional<QString> p) { reported.append(p); };
        auto* v = new VoiceNoteSection(std::move(args), host);
        v->setGeometry(0, 0, 400, 60);
        v->show();
        // Refreshes at once, so a test can query controls and texts without first running the
        // event loop.
        v->refreshNow();
        return v;
    }
    // Sections appear in the panel only after some event rounds, so this settles and searches
    // until one turns up. It gives null when the wait runs out, which callers must check.
    template <typename T>
    T* inPanel(InspectorPanel* panel)
    {
        T* found = nullptr;
        test::waitUntil([&] {
            settle(panel);
            return (found = panel->findChild<T*>());
        });
        if (found)
            found->refreshNow();
        return found;
    }
    // Runs pending events first so that the undo state can catch up with the last write; with
    // nothing to undo the result is an empty string.
    QString undoLabel()
    {
        test::drainEvents(20);
        return c().read(state::undoManagerProvider).undoLabel.value_or(QString());
    }

    // Shared with the factory, so calls and counts can still be read after the section and its
    // recorder are gone. Its flags also steer the fake: whether permission is given and whether a
    // stop yields a file.
    std::shared_ptr<test::FakeRecorderLog> recorder = std::make_shared<test::FakeRecorderLog>();
    test::FakeClipPlayer* player = nullptr;
    // An entry without a value would be a report that the note was cleared, which differs from no
    // report at all.
    QList<std::optional<QString>> reported;
};

TEST_F(VoiceAndFiles, ARecordingIsNamedByItsOwnerCountsUpAndIsReportedOnStop)
{
    // The clock has to be set before recording starts, because the start time becomes part of the
    // file name.
    clock.fixed().set(DateTime::fromMillisecondsSinceEpoch(1'767'225'600'000));
    VoiceNoteSection* v = voice("t-42", std::nullopt);
    EXPECT_EQ(v->tooltipOf(s("record")), s("Record a voice note"));
    EXPECT_FALSE(v->hit(s("play")));
    test::await(v->toggleRecord());
    const QString path = QDir(voiceFolder()).filePath(s("t-42_1767225600000.m4a"));
    // Permission is asked for before the start, and the whole path is handed to the recorder.
    EXPECT_EQ(recorder->calls, (QStringList{s("hasPermission"), s("start ") + path}));
    ASSERT_TRUE(v->recording());
    EXPECT_EQ(v->tooltipOf(s("record")), s("Stop recording"));
    // The clock jumps by 65'000 ms, from ...600'000 to ...665'000. The shown time follows the
    // clock's difference and not a count of ticks, so it reaches 1:05 without a real wait of that
    // length.
    clock.fixed().set(DateTime::fromMillisecondsSinceEpoch(1'767'225'665'000));
    ASSERT_TRUE(test::waitUntil([&] { return v->elapsedMs() == 65'000; }, 3000)) << "the time did not count up";
    EXPECT_EQ(voiceClock(v->elapsedMs()), s("1:05"));
    test::await(v->toggleRecord());
    EXPECT_FALSE(v->recording());
    EXPECT_EQ(v->elapsedMs(), 0);
    EXPECT_EQ(reported, (QList<std::optional<QString>>{path}));

    // A stop that gives no file reports nothing; the note stays.
    v->setPath(path);
    v->refreshNow();
    EXPECT_EQ(v->tooltipOf(s("record")), s("Record over this note"));
    recorder->stopGivesPath = false;
    // The first toggle starts a recording and the second stops it. The one report counted below is
    // still the one from the earlier recording.
    test::await(v->toggleRecord());
    test::await(v->toggleRecord());
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(VoiceAndFiles, ATooltipWaitsFourHundredMilliseconds)
{
    VoiceNoteSection* v = voice("t", std::nullopt);
    QTest::mouseMove(v, v->hit(s("record"))->rect.center().toPoint());
    // 250 ms is well inside the delay of 400 ms, which leaves room for a slow machine before the
    // check that nothing is shown.
    QTest::qWait(250);
    EXPECT_FALSE(QToolTip::isVisible()) << "shown before its delay";
    ASSERT_TRUE(test::waitUntil([] { return QToolTip::isVisible(); }, 1000));
    EXPECT_TRUE(QToolTip::text().contains(s("Record a voice note"))) << QToolTip::text().toStdString();
    // This point lies inside the section, which is 400 by 60, but away from the record control, so
    // leaving the control is enough to hide the tooltip.
    QTest::mouseMove(v, QPoint(380, 50));
    EXPECT_TRUE(test::waitUntil([] { return !QToolTip::isVisible(); }, 1000)) << "the tooltip stayed off its control";
}

TEST_F(VoiceAndFiles, WithoutAMicrophoneItSaysSoAndChangesNothing)
{
    recorder->permitted = false;
    VoiceNoteSection* v = voice("t", std::nullopt);
    test::await(v->toggleRecord());
    EXPECT_FALSE(v->recording());
    // The refusal ends the attempt before any start call, so no file is begun.
    EXPECT_EQ(recorder->calls, QStringList{s("hasPermission")});
    const auto* bar = host->findChild<SnackBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), s("Tavrin needs microphone access to record a voice note."));
    EXPECT_EQ(bar->durationMs(), 4000);
}

TEST_F(VoiceAndFiles, PlaybackShowsTheLengthAndCompletionRewinds)
{
    const QString path = QDir(voiceFolder()).filePath(s("t_1.m4a"));
    // The file must exist before the section is built, since a path without a file behind it does
    // not count as a note.
    touch(path);
    VoiceNoteSection* v = voice("t", path);
    ASSERT_TRUE(player);
    // The length is known before anything is played, which is why a player already exists at this
    // point.
    EXPECT_EQ(v->titleText(), s("0:00 / 0:04"));
    EXPECT_TRUE(v->recordedText().startsWith(s("recorded "))) << v->recordedText().toStdString();
    EXPECT_FALSE(v->hit(s("rewind")));
    ASSERT_TRUE(v->tap(s("play")));
    EXPECT_TRUE(v->playing());
    EXPECT_EQ(v->tooltipOf(s("play")), s("Pause"));
    EXPECT_TRUE(v->hit(s("rewind")));
    emit player->positionChanged(1000);
    // The fake clip lasts four seconds, so 1000 ms of 4000 gives 0.25.
    EXPECT_DOUBLE_EQ(*v->progress(), 0.25);
    player->finishClip();
    EXPECT_EQ(v->positionMs(), 0);
    EXPECT_FALSE(v->hit(s("rewind"))) << "the stop button stayed after the clip ended";
    EXPECT_EQ(v->titleText(), s("0:00 / 0:04"));
    // The file is loaded twice before it plays, and neither the end of the clip nor the return to
    // zero makes a further call to the player.
    EXPECT_EQ(player->calls, (QStringList{s("load ") + path, s("load ") + path, s("play")}));

    // A path that is a folder is no note.
    v->setPath(voiceFolder());
    v->refreshNow();
    EXPECT_FALSE(v->hasNote());
    EXPECT_FALSE(v->hit(s("play")));
    EXPECT_FALSE(v->hit(s("delete")));
    EXPECT_FALSE(v->progress());
}

TEST_F(VoiceAndFiles, LeavingDuringARecordingFinishesAndReportsIt)
{
    VoiceNoteSection* v = voice("t", std::nullopt);
    test::await(v->toggleRecord());
    ASSERT_TRUE(v->recording());
    // The stop finishes after the section is gone, so its result must travel through the callback
    // alone; the wait that follows gives it time to arrive.
    delete v;
    ASSERT_TRUE(test::waitUntil([&] { return reported.size() == 1; })) << "the recording was lost";
    EXPECT_TRUE(reported[0] && QFileInfo(*reported[0]).isFile());
    EXPECT_EQ(recorder->alive, 0) << "the recorder was not released";
}

TEST_F(VoiceAndFiles, ARecordingCutShortEndsAndSaysWhetherItWasKept)
{
    struct Case {
        bool kept;
        const char* notice;
    };
    const Case cases[] = {
        {true, "The microphone went away; the recording so far is kept."},
        {false, "Recording stopped: the voice note couldn't be written."},
    };
    // Both cases share one fixture, so the reports are emptied and the section is deleted each
    // time round; otherwise the second case would count what the first one left.
    for (const Case& c : cases) {
        reported.clear();
        recorder->stopGivesPath = c.kept;
        VoiceNoteSection* v = voice("t", std::nullopt);
        test::await(v->toggleRecord());
        ASSERT_TRUE(v->recording());
        ASSERT_TRUE(recorder->live);
        // Stands for the device failing while the recording runs: the section has to stop by
        // itself, without a toggle.
        emit recorder->live->interrupted();
        ASSERT_TRUE(test::waitUntil([&] { return !v->recording(); })) << c.notice;
        EXPECT_EQ(v->elapsedMs(), 0);
        EXPECT_EQ(reported.size(), c.kept ? 1 : 0) << c.notice;
        const auto bars = host->findChildren<SnackBar*>();
        ASSERT_FALSE(bars.isEmpty());
        // A bar from the earlier case may still be under the host, so the last one is compared.
        EXPECT_EQ(bars.last()->text(), s(c.notice));
        // Told again (a late signal), nothing more happens.
        emit recorder->live->interrupted();
        test::drainEvents(20);
        EXPECT_EQ(reported.size(), c.kept ? 1 : 0) << c.notice;
        delete v;
    }
}

TEST_F(VoiceAndFiles, InTheInspectorDeleteClearsTheNoteAndKeepsTheFile)
{
    const QString path = QDir(voiceFolder()).filePath(s("t_1.m4a"));
    touch(path);
    data::TaskBlock t = block(s("t"), at(9), at(10));
    t.voiceNotePath = path;
    put(t);
    InspectorPanel* panel = open(s("t"));
    auto* v = inPanel<VoiceNoteSection>(panel);
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->hasNote());
    ASSERT_TRUE(v->tap(s("delete")));
    // Deleting clears only the path in the row. The file stays on disk, so the undo step named
    // below leads back to a note that can still be played.
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return !r.voiceNotePath; }));
    EXPECT_EQ(undoLabel(), s("Update voice note"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    // Recorded in the panel and left by closing it: written by the task's id.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return !v->hasNote();
    }));
    test::await(v->toggleRecord());
    ASSERT_TRUE(v->recording());
    // With the panel gone, the finished recording can reach the row only through the repository
    // and the task's id.
    delete panel;
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) { return r.voiceNotePath.has_value(); }));
    EXPECT_TRUE(QFileInfo(*row(s("t"))->voiceNotePath).isFile());
}

TEST_F(VoiceAndFiles, TwoPickedFilesAreCopiedAndAppendedInOneWrite)
{
    QTemporaryDir outside;
    const QString a = outside.filePath(s("a.pdf"));
    const QString b = outside.filePath(s("b.png"));
    touch(a);
    touch(b);
    // This path lies in the store's folder but no file is made for it, so the list starts with one
    // missing entry.
    const QString gone = QDir(AttachmentStore::folder()).filePath(s("t_old-1.pdf"));
    data::TaskBlock t = block(s("t"), at(9), at(10));
    t.attachmentsJson = s("[\"") + gone + s("\"]");
    put(t);
    test::InstalledDialogs dialogs;
    dialogs.fake->openAnswer = {a, s(""), b};
    InspectorPanel* panel = open(s("t"));
    auto* files = inPanel<AttachmentsSection>(panel);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->paths(), QStringList{gone});
    EXPECT_FALSE(files->hit(s("open:0"))->onTap) << "a missing file can be revealed";
    // Counted just before adding, because the setup may have left undo steps of its own.
    const int steps = int(appRepo()->undoManager()->undoCount());
    test::await(files->addFiles());
    ASSERT_TRUE(dialogs.fake->opens.size() == 1 && dialogs.fake->opens[0].multiple);
    QStringList stored;
    ASSERT_TRUE(waitRow(s("t"), [&](const data::TaskBlock& r) {
        stored = models::TaskBlockX::attachments(r);
        // The old entry and the copies of a and b make three; the dialog's middle answer yields no
        // entry.
        return stored.size() == 3;
    }));
    EXPECT_EQ(int(appRepo()->undoManager()->undoCount()), steps + 1) << "not one write";
    EXPECT_EQ(undoLabel(), s("Update attachments"));
    EXPECT_EQ(stored[0], gone);
    for (int i : {1, 2}) {
        EXPECT_TRUE(AttachmentStore::isManaged(stored[i])) << stored[i].toStdString();
        EXPECT_TRUE(AttachmentStore::exists(stored[i]));
    }
    // A copy keeps its suffix, which is what tells the two apart and shows their order.
    EXPECT_TRUE(stored[1].endsWith(s(".pdf")) && stored[2].endsWith(s(".png"))) << "not in the order picked";
}

TEST_F(VoiceAndFiles, ARemovalDropsItsOwnPlaceOnlyWhileItHoldsThatPath)
{
    data::TaskBlock t = block(s("t"), at(9), at(10));
    // The same path stands at places 0 and 2. Removing place 2 must leave a, b; removing the first
    // equal path instead would leave b, a.
    t.attachmentsJson = s(R"(["/x/a.txt","/x/b.txt","/x/a.txt"])");
    put(t);
    InspectorPanel* panel = open(s("t"));
    auto* files = inPanel<AttachmentsSection>(panel);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->paths().size(), 3);
    EXPECT_EQ(files->hit(s("open:1"))->onTap, nullptr) << "a missing file can be revealed";
    ASSERT_TRUE(files->tap(s("remove:2")));
    ASSERT_TRUE(waitRow(s("t"), [](const data::TaskBlock& r) {
        return models::TaskBlockX::attachments(r) == QStringList{s("/x/a.txt"), s("/x/b.txt")};
    })) << "the second of two equal paths was not the one removed";
    // The section has to show the shortened list before the next step, which depends on what it
    // shows at place 0.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        files->refreshNow();
        return files->paths().size() == 2;
    }));
    // Another client changed the list meanwhile: the place no longer holds
    // the path shown there, and nothing is dropped.
    fireAndLog(s("test"), appRepo()->setAttachments(s("t"), {s("/x/b.txt"), s("/x/a.txt")}));
    // Called without settling, so the section still shows a.txt at place 0 while the list just set
    // has b.txt there. The mismatch makes the removal do nothing.
    files->removeAt(0);
    // Gives a wrong removal time to reach the row, so the check below cannot pass merely by being
    // early.
    test::drainEvents(100);
    EXPECT_EQ(models::TaskBlockX::attachments(*row(s("t"))), (QStringList{s("/x/b.txt"), s("/x/a.txt")}));
}

} // namespace
} // namespace tavrin::widgets::inspector
