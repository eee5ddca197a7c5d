#pragma once

// The earlier versions of one page's notes, newest first, each of which can
// be put back. The list is read when the sheet opens and does not follow
// later changes.

#include "data/tables.h"
#include "platform/base/async.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

namespace tavrin::widgets::inspector {

// "1 word", "0 words": the text's pieces between runs of white space.
int versionWordCount(const QString& text);
// The start of the text as a row shows it: at most four lines, each cut
// short, so that three lines and an ellipsis can be drawn from it.
QString versionPreview(const QString& text);

class VersionHistorySheet : public views::DialogFrame {
    Q_OBJECT
public:
    VersionHistorySheet(QString taskId, int page, QWidget* parent);

    struct Row {
        data::ContentVersion version;
        QString when;
        QString words;
        QString preview;
        bool newest = false;
    };

    QString title() const;
    bool loaded() const { return m_loaded; }
    const QList<Row>& rows() const { return m_rows; }
    // The empty text, "" while there are rows or while loading.
    QString emptyText() const;
    // The "Put back" of a row, in sheet coordinates.
    QRectF putBackRect(int row) const;
    QRectF closeRect() const;
    // As the row's "Put back" button would.
    Task<void> putBack(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Task<void> load();
    QRectF listRect() const;
    double rowTop(int row) const;

    QString m_taskId;
    int m_page = 1;
    bool m_loaded = false;
    bool m_busy = false;
    QList<Row> m_rows;
    double m_scroll = 0;
};

// Shows the sheet over the context; completes when it closes.
Task<void> showVersionHistory(QWidget* context, QString taskId, int page);

} // namespace tavrin::widgets::inspector
