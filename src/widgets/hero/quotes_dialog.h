#pragma once

// The quotes dialog: the whole pool (the quote on show marked), adding,
// editing and removing the user's quotes, and how often the tile changes
// quote. Every change goes to the store; the dialog follows the holders.

#include "models/dashboard/quotes.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rects.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QString>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrin::widgets {

namespace views {
class PaintedArea;
}

// Opens the dialog over the context (modal, no result).
void showQuotesDialog(QWidget* context);

// The editor of one quote: its text and author; Save answers yes.
class QuoteEditorDialog : public views::DialogFrame {
    Q_OBJECT

public:
    QuoteEditorDialog(QWidget* parent, bool editing, const QString& text, const QString& author);

    QPlainTextEdit* textField() const { return m_text; }
    QLineEdit* authorField() const { return m_author; }

private:
    QPlainTextEdit* m_text;
    QLineEdit* m_author;
};

class QuotesDialog : public views::DialogFrame {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 420;
    static constexpr int kHours[] = {1, 3, 6, 12, 24, 48};

    explicit QuotesDialog(QWidget* parent);

    // "1h" .. "12h", then whole days: "1d", "2d".
    static QString hourLabel(int hours);

    const QList<models::Quote>& pool() const { return m_pool; }
    int storedHours() const { return m_hours; }
    QString countLine() const;
    bool showsNote() const { return m_pool.size() == 1; }
    // The selected chip's label, or "" when the stored interval is none of them.
    QString selectedChip() const;
    const QList<HitRect>& hits() const { return m_hits.all(); }
    const HitRect* hit(const QString& key) const { return m_hits.find(key); }
    bool tap(const QString& key) const { return m_hits.tap(key); }
    // The editor being shown, if any.
    QuoteEditorDialog* editor() const { return m_editor; }

    // Runs the editor for a new quote (none) or an existing one and stores
    // what it answers.
    Task<void> openEditor(std::optional<models::Quote> existing);

private:
    void pull();
    double layOut();
    void paintContent(QPainter& p, const QRectF& visible);
    double rowHeight(const models::Quote& quote) const;

    WidgetRef m_ref;
    views::PaintedArea* m_area;
    QPushButton* m_done;
    QList<models::Quote> m_pool;
    int m_hours = models::kDefaultQuoteShuffleHours;
    QString m_currentId;
    HitRects m_hits;
    QPointer<QuoteEditorDialog> m_editor;
    bool m_pullQueued = false;
};

} // namespace tavrin::widgets
