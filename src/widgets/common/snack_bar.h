#pragma once

// A short notice along the bottom of a window that goes by itself after a
// while; a new one in the same window takes the place of the one showing.

#include "widgets/common/consumer_widget.h"

#include <QString>
#include <QTimer>

namespace tavrin::widgets {

class SnackBar : public ConsumerWidget {
public:
    SnackBar(QWidget* window, QString text, int durationMs);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString m_text;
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
