#pragma once

// The two small dialogs of the moodboard tools: the one-line text question
// and the colour sheet (the theme's palette, eight studio tones and a
// swatch for no colour). Both are modal over the caller's window and
// answered through a coroutine.

#include "platform/base/async.h"
#include "theme/tavrix_colors.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin::widgets::board {

// ---- the text question ----

class TextAskDialog : public views::DialogFrame {
    Q_OBJECT
public:
    TextAskDialog(const QString& hint, const QString& title, const QString& initial, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The text as typed once saved; none for "Cancel" or a dismissal.
    std::shared_ptr<std::optional<QString>> answer() const { return m_answer; }

private:
    void submit();

    QLineEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_cancel;
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
};

// The text as typed (callers trim it), or none. None at once when the
// caller is gone.
Task<std::optional<QString>> askForText(QWidget* context, QString hint, QString title, QString initial = {});

// ---- the colour sheet ----

// The answer that asks for no colour: fully transparent, offered by no swatch.
inline constexpr quint32 kNoBoardColour = 0x00000001;

// In the order the sheet shows them.
extern const QList<quint32> kStudioTones;

struct SwatchChoice {
    std::optional<quint32> colour; // none: the no-colour swatch
    bool selected = false;

    bool operator==(const SwatchChoice&) const = default;
};

// The palette's swatches, the studio tones, then the no-colour swatch.
QList<SwatchChoice> colourSheetSwatches(const QList<quint32>& palette, std::optional<quint32> current);

inline constexpr int kSwatchSize = 30;
// The 30 px circle: its colour (or the surface with a crossed-out glyph),
// a 2 px ring in the contrast colour when selected, else 1 px in the
// strong line colour.
void paintSwatch(QPainter& painter, const QRectF& box, const SwatchChoice& swatch, const theme::TavrixColors& colors);

class ColourSwatch : public QWidget {
    Q_OBJECT
public:
    ColourSwatch(SwatchChoice swatch, const theme::TavrixColors& colors, std::function<void()> onTap,
                 QWidget* parent = nullptr);
    const SwatchChoice& swatch() const { return m_swatch; }
    QSize sizeHint() const override { return {kSwatchSize, kSwatchSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SwatchChoice m_swatch;
    theme::TavrixColors m_colors;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

class BoardColourSheet : public views::DialogFrame {
    Q_OBJECT
public:
    BoardColourSheet(std::optional<quint32> current, const QString& title, QWidget* parent);

    QList<ColourSwatch*> swatches() const { return m_swatches; }
    QPushButton* cancelButton() const { return m_cancel; }
    // A colour or kNoBoardColour once picked; none while unanswered.
    std::shared_ptr<std::optional<quint32>> answer() const { return m_answer; }

private:
    void pick(std::optional<quint32> colour);

    QList<ColourSwatch*> m_swatches;
    QPushButton* m_cancel;
    std::shared_ptr<std::optional<quint32>> m_answer = std::make_shared<std::optional<quint32>>();
};

// A colour, kNoBoardColour, or none when dismissed (or the caller is gone).
Task<std::optional<quint32>> askForBoardColour(QWidget* context, std::optional<quint32> current, QString title);

} // namespace tavrin::widgets::board
