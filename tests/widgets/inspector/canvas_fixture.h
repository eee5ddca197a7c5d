/*
 * Builds canvas items from a few values and, in CanvasTest, a section to act on with what it
 * reports kept for checking. SetUp() makes the window and the scope that swaps in fake players. A
 * test then calls open(), since drag() works on the canvas that open() leaves behind. Callbacks
 * fill saves and log, and saved() decodes an entry of saves.
 */
#pragma once

// A full-screen sketch canvas in a plain window with the dark colours, the
// texts it hands its owner recorded in order.

#include "models/board/canvas_content.h"
#include "platform/reactive/provider_scope.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "support/fake_clip_player.h"
#include "support/fake_video_player.h"
#include "theme/app_colors.h"
#include "widgets/inspector/drawing_canvas_section.h"
#include "support/wait.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::test {

using models::CanvasContent;
using models::CanvasPoint;
using models::CanvasStroke;
using models::CanvasTool;

inline CanvasStroke penStroke(QList<CanvasPoint> points, double width = 2.4, quint32 color = 0xFF8B5CF6,
                              CanvasTool tool = CanvasTool::pen, bool filled = false)
{
    CanvasStroke s;
    s.points = std::move(points);
    s.width = width;
    s.color = color;
    s.tool = tool;
    s.filled = filled;
    return s;
}

// The path is made from the id, "/nowhere/v1.mp4" for "v1", so items with different ids do not
// share a file.
inline models::CanvasVideoItem videoItem(const QString& id)
{
    models::CanvasVideoItem v;
    v.id = id;
    v.width = 240;
    v.height = 160;
    v.path = QStringLiteral("/nowhere/") + id + QStringLiteral(".mp4");
    return v;
}

inline models::CanvasAudioItem audioItem(const QString& id)
{
    models::CanvasAudioItem a;
    a.id = id;
    a.width = 220;
    a.height = 64;
    a.path = QStringLiteral("/nowhere/") + id + QStringLiteral(".mp3");
    return a;
}

inline models::CanvasTextItem textItem(const QString& id, CanvasPoint at, const QString& text)
{
    models::CanvasTextItem t;
    t.id = id;
    t.position = at;
    t.text = text;
    return t;
}

inline models::Artboard artboard(const QString& id, CanvasPoint at = {})
{
    models::Artboard a;
    a.id = id;
    a.position = at;
    return a;
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(800, 600);
        host->show();
        // Players that play nothing, kept here as they are made.
        scope = new ProviderScope(
            {theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
             state::canvasVideoPlayerFactoryProvider.overrideWithValue([this]() -> std::unique_ptr<media::VideoPlayer> {
                 auto made = std::make_unique<FakeVideoPlayer>();
                 // The flag is read when a player is made, so a test must set holdVideoOpen before
                 // that; a later change does not reach this player.
                 made->holdOpen = holdVideoOpen;
                 // The raw pointer is noted before ownership passes to the caller. The list holds
                 // QPointer, so an entry turns null once its player is destroyed.
                 videoPlayers.append(made.get());
                 return made;
             }),
             state::clipPlayerFactoryProvider.overrideWithValue([this]() -> std::unique_ptr<media::ClipPlayer> {
                 auto made = std::make_unique<FakeClipPlayer>();
                 clipPlayers.append(made.get());
                 return made;
             })},
            host);
    }
    void TearDown() override
    {
        // The only delete in the fixture: scope and canvas were both constructed with host and get
        // none of their own.
        delete host;
        drainEvents(10);
    }

    widgets::DrawingCanvasSection* open(const std::optional<QString>& json = std::nullopt, bool fullScreen = true)
    {
        widgets::DrawingCanvasSectionArgs args;
        args.canvasJson = json;
        args.fullScreen = fullScreen;
        args.onChanged = [this](std::optional<QString> text) { saves.append(text); };
        args.onOpen = [this] { log.append(QStringLiteral("open")); };
        args.onRemoveFromPage = [this] { log.append(QStringLiteral("remove")); };
        // Calling open() again replaces this pointer without deleting the earlier canvas, whose
        // callbacks write to the same saves and log.
        canvas = new widgets::DrawingCanvasSection(std::move(args), host);
        canvas->setGeometry(0, 0, 800, 600);
        canvas->show();
        canvas->rebuildNow();
        return canvas;
    }
    // Hands the content over as encoded text, with fullScreen left at true.
    widgets::DrawingCanvasSection* open(const CanvasContent& content) { return open(content.encode()); }

    // A one-pointer drag through the points (surface coordinates).
    void drag(const QList<QPointF>& points)
    {
        // The list must not be empty. A single point gives a start and an end with no update
        // between.
        canvas->gestureStart(points.first(), 1);
        for (qsizetype i = 1; i < points.size(); ++i)
            canvas->gestureUpdate(points[i], 1.0, 1);
        canvas->gestureEnd();
    }
    CanvasContent saved(qsizetype i = -1) const
    {
        // A negative i counts from the end: with three saves, -1 reads index 2 and -3 reads index
        // 0. at() needs a valid index, so something must have been saved first.
        return CanvasContent::decodeOrEmpty(saves.at(i < 0 ? saves.size() + i : i));
    }

    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    widgets::DrawingCanvasSection* canvas = nullptr;
    QList<std::optional<QString>> saves;
    QStringList log;
    bool holdVideoOpen = false;
    QList<QPointer<FakeVideoPlayer>> videoPlayers;
    QList<QPointer<FakeClipPlayer>> clipPlayers;
};

} // namespace tavrin::test
