#pragma once

// The read-only page of a locked task: its title row, its text as plain
// text and its checklist, whose items can still be ticked. Painted on a
// scrolling area; it keeps no state of its own.

#include "models/pages/page_layout.h"
#include "models/tasks/task_records.h"
#include "theme/tavrix_colors.h"
#include "widgets/views/painted_area.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets::inspector {

struct ReadingContent {
    bool titleRow = false;
    QString icon;  // "" for none
    QString title; // trimmed; "" for none
    QString text;  // trimmed; "" when not shown
    // Top-level items, each followed by its children (indented).
    struct Row {
        models::ChecklistItem item;
        bool nested = false;

        bool operator==(const Row&) const = default;
    };
    QList<Row> rows;

    bool operator==(const ReadingContent&) const = default;
    bool isEmpty() const { return !titleRow && text.isEmpty() && rows.isEmpty(); }
};

ReadingContent readingContent(const QString& icon, const QString& title, bool taskPage,
                              const models::PageLayout& layout, const QString& text,
                              const QList<models::ChecklistItem>& checklist);
// The page's checklist with that item's done flag flipped.
QList<models::ChecklistItem> toggledChecklist(const QList<models::ChecklistItem>& items, const QString& itemId);

class ReadingView : public views::PaintedArea {
    Q_OBJECT

public:
    // Receives the whole new checklist after a tick.
    using Toggle = std::function<void(QList<models::ChecklistItem> items)>;

    explicit ReadingView(QWidget* parent = nullptr);

    void setContent(ReadingContent content, QList<models::ChecklistItem> checklist, Toggle toggle,
                    const theme::TavrixColors& colors);
    const ReadingContent& content() const { return m_content; }
    // Row i's rectangle in content coordinates.
    QRectF rowRect(int i) const;
    void tapRow(int i);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void measure();
    void paintPage(QPainter& p, const QRectF& visible) const;

    ReadingContent m_content;
    QList<models::ChecklistItem> m_checklist;
    Toggle m_toggle;
    theme::TavrixColors m_colors;
    double m_textTop = 0, m_textHeight = 0, m_rowsTop = 0;
};

} // namespace tavrin::widgets::inspector
