#pragma once

// The picture the share sheet saves: a 360 x 640 portrait card that says a
// task was done, its title, one big figure (time spent, the stars or a
// check) and up to three small ones, over the chosen ground, with the
// wordmark and the signature. Everything on it is white, so it reads on
// every ground, the transparent one included.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "widgets/share/card_background.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavrin::widgets {

// What the card shows of a task, before any painting.
struct TaskFlexContent {
    struct Cell {
        QString value;
        QString label; // may be empty

        bool operator==(const Cell&) const = default;
    };

    QString date; // the completion day, empty when never completed
    std::optional<QString> icon;
    QString title; // "Untitled" when blank
    models::TaskFlexHeroKind hero = models::TaskFlexHeroKind::done;
    QString figure; // duration and done
    QString unit;
    QString subtitle; // empty: none
    int stars = 0;    // rating: how many are filled
    QList<Cell> cells; // at most three

    static TaskFlexContent of(const data::TaskBlock& task);
};

class TaskFlexCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 640;

    TaskFlexCard(data::TaskBlock task, CardBackground background, quint32 accent, quint32 teal,
                 QWidget* parent = nullptr);

    const CardBackground& background() const { return m_background; }
    void setBackground(CardBackground background);
    const TaskFlexContent& content() const { return m_content; }

    quint32 accent() const { return m_accent; }
    quint32 teal() const { return m_teal; }

    // The whole card at (0, 0), with or without the signature.
    void paintCard(QPainter& p, bool markShown);
    // The card at pixel ratio 3 (1080 x 1920), transparent where it draws
    // nothing; what the sheet saves.
    QImage capture(bool markShown, double pixelRatio = 3) const;

    // The same from values alone, so that any thread can paint it.
    static QImage render(const TaskFlexContent& content, const CardBackground& background, quint32 accent,
                         quint32 teal, bool markShown, double pixelRatio = 3);
    static void paint(QPainter& p, const TaskFlexContent& content, const CardBackground& background, quint32 accent,
                      quint32 teal, bool markShown, CardBackdrop& backdrop);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    data::TaskBlock m_task;
    TaskFlexContent m_content;
    CardBackground m_background;
    quint32 m_accent;
    quint32 m_teal;
    CardBackdrop m_backdrop;
};

} // namespace tavrin::widgets
