#pragma once

// The companion at a given size, playing a named sequence in a coat colour,
// facing either way. Empty until the shared atlas and sheet are there (and
// for good when they cannot be loaded); then it ticks its own clock while
// shown.
//
//   auto* bunny = new CompanionView(QStringLiteral("happy"), 72, parent);
//   bunny->setCoat(read(theme::bunnyCoatProvider));
//   bunny->setCue(++plays); // the same sequence once more

#include "models/companion/companion_life.h"
#include "platform/base/async.h"
#include "platform/time/ticker.h"
#include "theme/coat_tint.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tavrin::widgets::companion {

class CompanionView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFramesPerSecond = 30;

    explicit CompanionView(const QString& animation, double size, QWidget* parent = nullptr);
    ~CompanionView() override;

    // Another name plays it, returning to `returnTo` when it does not loop.
    void setAnimation(const QString& animation, const QString& returnTo = QStringLiteral("idle"));
    // A changed count asks for the animation again (nothing while it still
    // plays).
    void setCue(int cue);
    void setCoat(quint32 coat);
    void setMirrored(bool mirrored);
    void setSize(double size);

    const QString& animation() const { return m_animation; }
    quint32 coat() const { return m_coat; }
    bool mirrored() const { return m_mirrored; }
    double size() const { return m_size; }
    // The clock, once the assets are there.
    const models::CompanionLife* life() const { return m_life.get(); }
    bool ticking() const { return m_ticker.isRunning(); }
    // The view's clock moved to `elapsed` (its ticker calls this).
    void advance(Duration elapsed);
    // Driven, the view's clock moves only by step(), from its owner's ticks:
    // an owner that also moves the view gets one repaint for both.
    void setDriven(bool driven);
    bool driven() const { return m_driven; }
    void step(Duration by);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static Task<void> load(QPointer<CompanionView> view);
    void begin(std::shared_ptr<const models::CompanionAtlas> atlas, QImage sheet);
    void play();

    QString m_animation;
    QString m_returnTo = QStringLiteral("idle");
    double m_size;
    quint32 m_coat = theme::kIvoryCoat;
    int m_cue = 0;
    bool m_mirrored = false;

    std::unique_ptr<models::CompanionLife> m_life;
    QImage m_sheet;
    // The clock: what ran before the ticker's latest start, plus its time.
    Duration m_elapsed;
    Duration m_before;
    CappedTicker m_ticker;
    bool m_driven = false;
    // What the last paint showed, so that a tick that changes nothing on
    // screen asks for no paint.
    struct Shown {
        std::optional<QString> body;
        std::pair<double, double> squash;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
};

} // namespace tavrin::widgets::companion
