#pragma once

// Quick capture: one line of plain language becomes a scheduled task. While
// the user types, the sheet shows what it understood (the title and chips
// for the day, the time and the length, each marked when it was assumed);
// Enter creates the task, selects it and brings it to the timeline's middle.

#include "widgets/palette/palette_shell.h"

#include <QString>

class QLabel;

namespace tavrin::widgets::palette {

class QuickCapture : public PaletteSheet {
    Q_OBJECT

public:
    // One chip of the preview.
    struct Chip {
        Glyph icon;
        QString text;
        bool assumed = false;
    };

    explicit QuickCapture(QWidget* context);

    PaletteField* field() const { return m_field; }
    // What the preview shows now: the help text while the line is empty,
    // else the title line and the three chips.
    bool showsHelp() const;
    QString titleText() const;
    bool titleIsMissing() const;
    QList<Chip> chips() const { return m_chips; }
    QString footerText() const;

    void setText(const QString& text);
    void submit();

private:
    void rebuild();
    Task<void> create();

    PaletteField* m_field;
    QLabel* m_help;
    QWidget* m_preview;
    QLabel* m_title;
    QWidget* m_chipRow;
    PaletteFooter* m_footer;
    QString m_text;
    QList<Chip> m_chips;
    bool m_busy = false;
};

Task<void> showQuickCapture(QWidget* context);

} // namespace tavrin::widgets::palette
