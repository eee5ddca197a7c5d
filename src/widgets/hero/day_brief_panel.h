#pragma once

// The "Now and next" tile: two panels side by side, the briefs of the slot
// now on the left and of the slot ahead on the right. Each panel shows one
// brief at a time and moves to the next every 7 s on its own timer; a new
// text slides in while the old one fades. A click on a brief that names a
// task selects that task alone.

#include "models/time/gaps.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;

namespace tavrin::widgets {

class DayBriefPanel : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr int kPeriodMs = 7000;
    static constexpr int kSlideMs = 420;
    static constexpr int kWidth = 300;

    explicit DayBriefPanel(models::BriefSlot slot, QWidget* parent = nullptr);
    models::BriefSlot slot() const { return m_slot; }

    // The edge bar's and heading's colour of a label.
    static quint32 accentOf(const QString& label);

    // As last read: the slot's briefs and the one shown (none without briefs).
    const QList<models::DayBrief>& briefs() const { return m_briefs; }
    std::optional<models::DayBrief> shown() const;
    int shownIndex() const { return m_index; }
    int counter() const { return m_counter; }
    // Whether a change of text is sliding in now.
    bool animating() const;
    QTimer* rotationTimer() const { return m_timer; }
    // One step of the rotation, as the timer's tick does it.
    void advance();

    int naturalHeight() const;
    QSize sizeHint() const override;

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;

private:
    static QString identityOf(const models::DayBrief& brief);
    void paintCard(QPainter& p, const models::DayBrief& brief, double dy, double opacity, bool dots);

    models::BriefSlot m_slot;
    QList<models::DayBrief> m_briefs;
    int m_counter = 0;
    int m_index = 0;
    QString m_identity;
    std::optional<models::DayBrief> m_previous; // fading out
    QTimer* m_timer = nullptr;
    QVariantAnimation* m_slide = nullptr;
};

// The two panels, equally wide, 10 px apart, both as tall as the taller.
class NowNextTile : public QWidget {
    Q_OBJECT

public:
    explicit NowNextTile(QWidget* parent = nullptr);
    DayBriefPanel* now() const { return m_now; }
    DayBriefPanel* ahead() const { return m_ahead; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    DayBriefPanel* m_now;
    DayBriefPanel* m_ahead;
};

} // namespace tavrin::widgets
