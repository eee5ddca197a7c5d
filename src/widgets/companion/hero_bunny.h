#pragma once

// The dashboard bunny: a small companion standing near the bottom of the
// scene that wanders, idles, jumps and dances, grows sleepy at night and
// when nobody is around, answers taps and holds on the dashboard (through
// asmrTaps and asmrHolds, never pointer events of its own) and every
// completed task, and speaks lines from its voice in a speech bubble. It
// keeps its own clock, moved by a fixed 0.033 s on every 33 ms tick.
//
//   auto* bunny = new HeroBunny(!tuning.staticWallpaper, panel);
//   bunny->setGeometry(panel->rect());

#include "models/companion/bunny_voice.h"
#include "platform/time/ticker.h"
#include "theme/coat_tint.h"
#include "widgets/common/consumer_widget.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace tavrin::widgets {

namespace companion {
class CompanionView;
}

// The line in a cream box with a dark border, the emoji image after it.
class SpeechBubble : public QWidget {
    Q_OBJECT

public:
    static constexpr quint32 kFill = 0xFFFFFCF5;
    static constexpr quint32 kInk = 0xFF2B2219;
    static constexpr double kBorder = 1.6;
    static constexpr double kMaxWidth = 200;
    static constexpr int kFadeMs = 220;

    explicit SpeechBubble(QWidget* parent = nullptr);

    // Empty text hides it: it fades out and sinks by 15 % of its height.
    void setSpeech(const QString& line, const std::optional<QString>& emoji);
    const QString& line() const { return m_line; }
    // The emoji image shown, null when there is none or it failed to load.
    const QImage& emojiImage() const { return m_emoji; }
    double opacity() const { return m_opacity; }
    // The box's size; the widget adds room for its shadow and its shift.
    QSizeF boxSize() const { return m_box; }
    QRectF boxRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void measure();

    QString m_line;
    QImage m_emoji;
    QSizeF m_box;
    QList<QString> m_lines;
    double m_opacity = 0;
    double m_shift = 0.15; // of the box's height, downward
    QVariantAnimation* m_fade = nullptr;
    QVariantAnimation* m_rise = nullptr;
};

// The emoji image of a code such as "1f525", from the build's assets; null
// when it is missing or unreadable.
QImage bunnyEmojiImage(const QString& code);

struct HeroBunnyState {
    double clock = 0;
    double position = 0.3;
    std::optional<double> walkTarget;
    int direction = 1;
    bool walking = false;
    QString animation = QStringLiteral("idle");
    QString returnTo = QStringLiteral("idle");
    int plays = 0;
    double moveEnd = 2.0;
    QSizeF area;
    std::optional<QString> speech;
    std::optional<QString> speechEmoji;
    double speechEnd = 0;
    double nextChat = 14;
    std::optional<int> greetedPart;
    double lastActivity = 0;
    int tasksDone = 0;
    QList<double> completionTimes;
    QList<double> tapTimes;
    double celebrationEnd = 0;
    // What the bunny last spoke about.
    std::optional<models::BunnyMoment> lastMoment;
};

class HeroBunny : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr double kStep = 0.033;
    static constexpr std::chrono::milliseconds kPeriod{33};

    using Draw = models::BunnyVoice::Draw;
    using OpenCoat = std::function<void(QWidget* context)>;

    // The ticker defaults to the event loop's timers, the draws to a
    // generator of its own.
    explicit HeroBunny(bool animated, QWidget* parent = nullptr, std::shared_ptr<Ticker> ticker = {}, Draw draw = {},
                       Draw voiceDraw = {});
    ~HeroBunny() override;

    void setAnimated(bool animated);
    bool animated() const { return m_animated; }
    bool ticking() const { return m_tick.active(); }
    // What a hold on the bunny opens; the coat dialog unless replaced.
    void setOpenCoat(OpenCoat open) { m_openCoat = std::move(open); }

    const HeroBunnyState& state() const { return m_state; }
    // For tests that set the clock or the position directly.
    HeroBunnyState& state() { return m_state; }
    models::BunnyVoice& voice() { return m_voice; }
    companion::CompanionView* sprite() const { return m_sprite; }
    SpeechBubble* bubble() const { return m_bubble; }

    // 0.3 x the height, at most 72 px.
    static double bunnySize(double height);
    // Parts of the day by local hour: 0 night, 1 morning, 2 afternoon,
    // 3 evening.
    static int partOfDay(int hour);

    void tick();
    void onTap(QPointF global);
    void onHold(QPointF global);
    void onTaskDone();
    bool hits(QPointF local) const;
    std::optional<QPointF> toLocal(QPointF global) const;
    models::BunnyContext context();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void next();
    void play(const QString& name, double seconds, const QString& returnTo = QStringLiteral("idle"));
    void say(models::BunnyMoment moment, bool done = false, std::optional<double> hold = std::nullopt);
    void touch();
    bool night() const;
    models::CompanionEdge edge();
    double draw() { return m_draw(); }
    bool coin() { return m_draw() < 0.5; }
    double range(double from, double to) { return from + (to - from) * m_draw(); }
    // Lays the shadow, the sprite and the bubble out from the state.
    void layOut();

    bool m_animated;
    std::shared_ptr<Ticker> m_ticker;
    Draw m_draw;
    models::BunnyVoice m_voice;
    Subscription m_tick;
    HeroBunnyState m_state;
    quint32 m_coat = theme::kIvoryCoat;
    OpenCoat m_openCoat;
    companion::CompanionView* m_sprite = nullptr;
    SpeechBubble* m_bubble = nullptr;
    QRectF m_shadow;
};

} // namespace tavrin::widgets
