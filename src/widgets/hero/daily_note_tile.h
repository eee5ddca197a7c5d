#pragma once

// The "Today's note" tile: one free note and one short list per calendar
// day. The header steps through the days (or picks one from a calendar)
// and switches between writing and the list. The note is written 600 ms
// after the last key, at once when the day changes, and at quit.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "platform/base/quit_steps.h"
#include "platform/time/date_time.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets {

class DailyNoteTile : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr int kSaveDelayMs = 600;
    static constexpr double kRowHeight = 18;
    static constexpr double kRowsMaxHeight = 54;

    explicit DailyNoteTile(QWidget* parent = nullptr);
    ~DailyNoteTile() override;

    // "Today · Mar 4", "Yesterday · Mar 3", "Tomorrow · Mar 5", else the
    // date with its year.
    static QString dayLabel(const DateTime& day, const DateTime& now);
    // The stored list, read element by element: what is not a list gives
    // none, an element that does not read as an item is skipped.
    static QList<models::ChecklistItem> checklistOf(const QString& json);

    QPlainTextEdit* field() const { return m_field; }
    QLineEdit* addField() const { return m_add; }
    bool listMode() const { return m_listMode; }
    const QString& label() const { return m_label; }
    const QList<models::ChecklistItem>& items() const { return m_items; }
    // Items not done, as the list button's badge shows them (0: no badge).
    int openCount() const;
    bool savePending() const { return m_timer.isActive(); }

    // What the controls do.
    void stepDays(int n);
    void backToToday();
    void pickDay();
    void setListMode(bool list);
    void addItem();
    void toggleItem(const QString& id);
    void removeItem(const QString& id);

    // One of the tile's list writes is done (or failed).
    void listWriteLanded();

    QSize sizeHint() const override;

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Pending {
        QString text;
        DateTime day;
    };

    void typed();
    void fitField();
    void goTo(const DateTime& day);
    void savePendingNow();
    void write(const QString& text, const DateTime& day);
    void saveList(QList<models::ChecklistItem> items);
    void placeChildren();
    double boxHeight() const;
    double rowsHeight() const;
    QRectF boxRect() const;
    QRectF rowsRect() const;

    QPlainTextEdit* m_field = nullptr;
    QLineEdit* m_add = nullptr;
    QTimer m_timer;
    std::optional<Pending> m_pending;
    QuitStep m_quitStep;
    // Kept from the first build: the scope may be gone before the tile is.
    std::shared_ptr<state::TaskRepository> m_repo;
    DateTime m_day;
    // The shown day's stored text, once read for that day.
    std::optional<QString> m_stored;
    QList<models::ChecklistItem> m_items;
    QString m_label;
    bool m_today = true;
    bool m_loaded = false;
    bool m_listMode = false;
    bool m_syncing = false;
    int m_listWrites = 0;
    // The stored form of the last list written, until its echo comes.
    std::optional<QString> m_awaitedList;
    double m_fieldLines = 3;
    double m_scroll = 0;
};

} // namespace tavrin::widgets
