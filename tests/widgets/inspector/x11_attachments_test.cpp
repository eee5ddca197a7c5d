// "Add file" clicked, a path typed into the system's open dialog and Enter
// pressed by xdotool in a real window on a real X server: the task gets a
// copy in the store. Run by the inspector_x11_files check under Xvfb, which
// sets TAVRIN_X11_FILES; skipped in the offscreen suite.
#include "widgets/inspector/x11_inspector_fixture.h"

#include "models/tasks/task_block_x.h"
#include "platform/files/attachment_store.h"
#include "widgets/inspector/attachments_section.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tavrin::widgets::inspector {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Files : public test::X11InspectorTest {
protected:
    QString flag() const override { return s("TAVRIN_X11_FILES"); }
    QString check() const override { return s("inspector_x11_files"); }
    QStringList tools() const override { return {s("xdotool")}; }
};

TEST_F(X11Files, AFileTypedIntoTheOpenDialogIsKeptAsACopy)
{
    QTemporaryDir outside;
    const QString picked = outside.filePath(s("notes.txt"));
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picked by hand");
    }
    put(s("t"), at(9), at(10));
    InspectorPanel* panel = open(s("t"));
    AttachmentsSection* files = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle(panel);
        return (files = panel->findChild<AttachmentsSection*>());
    }));
    files->refreshNow();
    ASSERT_TRUE(files->hit(s("add")));
    const QPoint at = files->mapToGlobal(files->hit(s("add"))->rect.center().toPoint());
    // The dialog runs its own loop: the typing waits for it in the background.
    QProcess typing;
    typing.start(s("sh"), {s("-c"),
                           s("xdotool mousemove %1 %2 sleep 0.3 click 1 sleep 2 && xdotool type --delay 20 \"$0\" && "
                             "sleep 0.3 && xdotool key Return")
                               .arg(at.x())
                               .arg(at.y()),
                           picked});
    QStringList stored;
    const bool kept = test::waitUntil([&] {
        const auto r = row(s("t"));
        stored = r ? models::TaskBlockX::attachments(*r) : QStringList();
        return stored.size() == 1;
    }, 20000);
    typing.waitForFinished(10000);
    ASSERT_TRUE(kept) << typing.readAllStandardError().toStdString();
    EXPECT_TRUE(AttachmentStore::isManaged(stored[0])) << stored[0].toStdString();
    EXPECT_EQ(QFileInfo(stored[0]).absolutePath(), QFileInfo(AttachmentStore::folder()).absoluteFilePath());
    QFile copy(stored[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("picked by hand"));
}

} // namespace
} // namespace tavrin::widgets::inspector
