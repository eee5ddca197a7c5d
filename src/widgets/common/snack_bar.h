#pragma once

// A short notice along the bottom of a window that goes by itself after a
// while; a new one in the same window takes the place of the one showing.
// A long notice wraps onto at most four lines, so a saved path stays
// readable; only what passes the fourth line is cut.

#include "widgets/common/consumer_widget.h"

#include <QString>
#include <QStringList>
#include <QTimer>

class QFont;

namespace tavrin::widgets {

inline constexpr int kSnackBarMaxLines = 4;

// The lines `text` takes at `width` px in `font`: broken between words, or
// anywhere inside a word longer than a line; the fourth line ends in an
// ellipsis when text is left over.
QStringList snackBarLines(const QString& text, const QFont& font, int width);

class SnackBar : public ConsumerWidget {
    Q_OBJECT
public:
    SnackBar(QWidget* window, QString text, int durationMs);

    QString text() const { return m_text; }
    // The lines as drawn at the bar's present width.
    const QStringList& lines() const { return m_lines; }
    int durationMs() const { return m_durationMs; }
    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString m_text;
    QStringList m_lines;
    int m_durationMs;
    quint32 m_fill = 0;
    quint32 m_border = 0;
    quint32 m_ink = 0;
    QTimer m_timer;
};

// Shows `text` for `durationMs` at the bottom of `anchor`'s window, unless
// the anchor is gone or hidden; the bar, or null when none was shown.
SnackBar* showSnackBar(QWidget* anchor, const QString& text, int durationMs = 4000);
// The bar showing in `anchor`'s window, if any.
SnackBar* shownSnackBar(QWidget* anchor);

} // namespace tavrin::widgets
