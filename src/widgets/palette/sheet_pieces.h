#pragma once

// Painted pieces the files, viewer, voice and sticker sheets share: a
// plain-text label, a text or filled button, a row of filter chips that
// scrolls sideways, and the centred note of an empty or failed view.

#include "widgets/theme/icon_font.h"
#include "widgets/views/view_cells.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets::palette {

// Plain text (never read as markup) in that font and ink.
QLabel* makePlainLabel(const QFont& font, quint32 ink, QWidget* parent);

// A button of the sheets: a text button in one ink, or one filled with the
// accent and its label in the background colour; a leading glyph optional.
class SheetButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { text, filled };
    SheetButton(const QString& label, Kind kind, const views::Look& look, QWidget* parent,
                std::optional<Glyph> glyph = std::nullopt);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    views::Look m_look;
    std::optional<Glyph> m_glyph;
    bool m_hover = false;
};

// Filter chips in one row, 6 px apart, that scrolls sideways under the
// wheel when it is wider than the sheet.
class ChipRow : public QWidget {
    Q_OBJECT

public:
    struct Chip {
        QString label;
        bool on = false;
        std::function<void()> tap;
    };

    ChipRow(const views::Look& look, QWidget* parent);
    void setChips(QList<Chip> chips);
    const QList<Chip>& chips() const { return m_chips; }
    // The chip's box in the row's coordinates, scrolled.
    QRectF chipRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double chipWidth(int index) const;
    double contentWidth() const;

    views::Look m_look;
    QList<Chip> m_chips;
    double m_scroll = 0;
};

// A label that keeps its padding: a style sheet set on the application
// re-polishes every label and drops the contents margins set on it.
class PaddedLabel : public QLabel {
    Q_OBJECT

public:
    PaddedLabel(QMargins padding, QWidget* parent);
    QMargins padding() const { return m_padding; }

protected:
    bool event(QEvent* event) override;

private:
    QMargins m_padding;
};

// The message centred in muted or faint ink with padding round it.
QLabel* makeSheetNote(const views::Look& look, double px, quint32 ink, QMargins padding, QWidget* parent);

} // namespace tavrin::widgets::palette
