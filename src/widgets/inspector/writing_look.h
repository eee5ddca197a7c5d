#pragma once

// The writing fields' own font and size: the look they draw their markup
// with, and the corner button's menu that chooses both.

#include "models/companion/companion_settings.h"
#include "models/text/inline_markup.h"
#include "theme/tavrix_colors.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

QT_FORWARD_DECLARE_CLASS(QKeyEvent)
QT_FORWARD_DECLARE_CLASS(QMimeData)
QT_FORWARD_DECLARE_CLASS(QTextDocument)
QT_FORWARD_DECLARE_CLASS(QTextEdit)

#include <functional>

namespace tavrin::widgets::inspector {

models::MarkupLook writingLook(const theme::TavrixColors& colors, const models::CompanionSettings& settings);

// The writing fields' line height, as a multiple of the font's.
inline constexpr double kWritingLineHeight = 1.5;
// Gives every line of the document that line height, outside the undo
// history; new lines take the format of the line they split, so once
// over the text keeps it.
void spaceLines(QTextDocument* document, double lineHeight);
// Enter as a new line in the line's own format; false for any other key.
// Qt's Enter on an empty line whose format is not the default (the line
// height) only resets that format and adds no line.
bool breakLine(QTextEdit* edit, QKeyEvent* event);
// Pasted or dropped text as plain text into the spaced lines: a fragment
// would bring lines of its own, without the line height.
void insertPlain(QTextEdit* edit, const QMimeData* source);

// The sizes the menu offers, in points.
const QList<int>& writingSizes();

// The menu under the writing font button: one row per writing font, a
// divider, then the size chips. Each choice is one change of the settings
// as stored when it is written, through `write`.
class WritingFontMenu : public QWidget {
    Q_OBJECT
public:
    using Write = std::function<void(std::function<void(models::CompanionSettings&)> change)>;

    WritingFontMenu(const models::CompanionSettings& settings, const theme::TavrixColors& colors, Write write,
                    QWidget* parent);

    QSize sizeHint() const override;
    // Where each choice sits: "font:<id>" and "size:<n>".
    QRectF rectOf(const QString& key) const;
    // Chooses as a click would.
    void choose(const QString& key);
    // The outline colour of a size chip.
    quint32 chipOutline(int size) const;
    bool checked(const QString& fontId) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Item {
        QString key;
        QRectF rect;
    };
    void layOut();

    models::CompanionSettings m_settings;
    theme::TavrixColors m_colors;
    Write m_write;
    QList<Item> m_items;
    double m_dividerY = 0;
};

// Opens the menu just under `below` (in `anchor`'s coordinates).
WritingFontMenu* openWritingFontMenu(QWidget* anchor, const QRectF& below, const models::CompanionSettings& settings,
                                     const theme::TavrixColors& colors, WritingFontMenu::Write write);

} // namespace tavrin::widgets::inspector
