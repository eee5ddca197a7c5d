#pragma once

// The "Focus & Sound" card: the focus timer's sound and its volume, the
// generated music library with its player, the level of the app's own
// sounds and which of them play, the pomodoro rhythm and the streak grace.
// Every change is stored (or sent to the player) at once; the card shows
// what it reads back.

#include "models/atmosphere/ambient_records.h"
#include "models/atmosphere/ambient_sound.h"
#include "state/atmosphere/music_library_provider.h"
#include "widgets/settings/clock_settings_rows.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets::settings {

// Painted rows that may hold sliders: a press on a slider's track sets the
// value under the pointer and a drag follows it.
class SliderRows : public ClockRows {
    Q_OBJECT

public:
    using ClockRows::ClockRows;

    // A press at x on the slider under that key, then a release; false
    // without such a slider.
    bool dragTo(const QString& key, double x);
    std::optional<QRectF> sliderRect(const QString& key) const;

protected:
    // Call from layOut: a slider's track and what a new value does.
    void addSlider(QString key, QRectF track, int steps, std::function<void(double)> onChange);
    void clearSliders() { m_sliders.clear(); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Slider {
        QString key;
        QRectF track;
        int steps = 0;
        std::function<void(double)> onChange;
    };
    const Slider* sliderAt(QPointF pos) const;
    void drag(const Slider& slider, double x);

    QList<Slider> m_sliders;
    std::optional<QString> m_dragging;
    std::optional<double> m_last;
};

class AmbientSoundPicker : public SliderRows {
    Q_OBJECT

public:
    explicit AmbientSoundPicker(QWidget* parent = nullptr);
    std::optional<models::AmbientSound> current() const { return m_sound; }
    double volume() const { return m_volume; }

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    std::optional<models::AmbientSound> m_sound;
    double m_volume = 0.5;
};

class MusicLibrarySection : public SliderRows {
    Q_OBJECT

public:
    static constexpr double kMaxListHeight = 220;

    explicit MusicLibrarySection(QWidget* parent = nullptr);
    // "Bright" or "Calm", " · ", and the length as m:ss of whole seconds.
    static QString trackLabel(const models::GeneratedTrack& track);

    const state::MusicPlayerState& player() const { return m_player; }
    const QList<models::GeneratedTrack>& tracks() const { return m_tracks; }
    // The now-playing line, empty without a current track.
    QString nowPlaying() const;
    double listScroll() const { return m_scroll; }

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    state::MusicLibraryController& controller();

    state::MusicPlayerState m_player;
    QList<models::GeneratedTrack> m_tracks;
    double m_scroll = 0;
    double m_listContent = 0;
    QRectF m_listRect;
};

class SoundLevelSlider : public SliderRows {
    Q_OBJECT

public:
    explicit SoundLevelSlider(QWidget* parent = nullptr);
    double level() const { return m_level; }
    // "55%", or "off" at 0.
    static QString levelText(double level);

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    double m_level = 0.55;
};

class SoundToggles : public ClockRows {
    Q_OBJECT

public:
    explicit SoundToggles(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    bool m_typing = true, m_reminders = true, m_asmr = true;
};

class PomodoroPicker : public ClockRows {
    Q_OBJECT

public:
    explicit PomodoroPicker(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    bool m_on = false;
    int m_work = 25, m_break = 5;
};

class StreakGraceToggle : public ClockRows {
    Q_OBJECT

public:
    explicit StreakGraceToggle(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    bool m_on = false;
};

QWidget* makeFocusSoundCard(QWidget* parent);
void registerFocusSoundCard();

} // namespace tavrin::widgets::settings
