#pragma once

// The trash: deleted tasks, each put back or removed for good, and the whole
// trash emptied after a confirmation.

#include "data/shared_rows.h"
#include "data/tables.h"
#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QPointer>

#include <utility>

class QLabel;
class QPushButton;

namespace tavrin::widgets::views {

class PaintedArea;

// What a confirmation asks: the answer that keeps everything (`no`) first,
// an optional middle answer, the affirmative last. The affirmative is drawn
// in the danger colour only when it destroys or strips data; `detail` is a
// smaller, fainter line under the text.
struct ConfirmText {
    ConfirmText(QString title, QString text, QString yes, QString no = QStringLiteral("Cancel"))
        : title(std::move(title)), text(std::move(text)), yes(std::move(yes)), no(std::move(no))
    {
    }

    QString title;
    QString text;
    QString yes;
    QString no;
    QString detail;
    QString middle;
    bool danger = true;
};

// The question before something that cannot be undone (or that one undo
// brings back). Its result: QDialog::Accepted for yes, kMiddle for the
// middle answer, QDialog::Rejected for no or a dismissal.
class ConfirmDialog : public DialogFrame {
    Q_OBJECT

public:
    static constexpr int kMiddle = 2;

    ConfirmDialog(const QString& title, const QString& text, const QString& yes, QWidget* parent,
                  const QString& no = QStringLiteral("Cancel"));
    ConfirmDialog(const ConfirmText& text, QWidget* parent);

    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }
    // Null without a middle answer.
    QPushButton* middleButton() const { return m_middle; }
    QString text() const;
    // "" without one.
    QString detail() const;
    bool yesIsDanger() const { return m_danger; }

private:
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_middle = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_detail = nullptr;
    bool m_danger = true;
};

class TrashDialog : public DialogFrame {
    Q_OBJECT

public:
    explicit TrashDialog(QWidget* parent);

    static constexpr double kRowHeight = 52;

    // "This permanently removes 3 tasks. Unlike deleting, …".
    static QString emptyText(qsizetype n);
    // The title trimmed, or "Untitled task".
    static QString titleOf(const data::TaskBlock& task);
    // "May 20, 2026 · missed".
    static QString subtitleOf(const data::TaskBlock& task);

    const data::SharedRows<data::TaskBlock>& rows() const { return m_rows; }
    bool hasEmptyButton() const { return !m_rows.isEmpty(); }
    // In this dialog's coordinates as scrolled now.
    QPointF restoreCenter(int row) const;
    QPointF discardCenter(int row) const;
    QRectF emptyRect() const;
    // The confirmation while it is open.
    ConfirmDialog* confirmation() const { return m_confirm; }

    void tapRestore(int row);
    void tapDiscard(int row);
    void tapEmpty();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Task<void> confirmEmpty(qsizetype n);
    void paintRows(QPainter& p, const QRectF& visible) const;
    QRectF closeRect() const;

    PaintedArea* m_list;
    data::SharedRows<data::TaskBlock> m_rows;
    QPointer<ConfirmDialog> m_confirm;
    Subscription m_sub;
};

// Opens the trash as a modal dialog over the context; it deletes itself.
TrashDialog* openTrashDialog(QWidget* context);

} // namespace tavrin::widgets::views
