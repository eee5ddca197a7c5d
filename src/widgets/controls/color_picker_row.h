#pragma once

// The accent swatches of the active theme and a plus that opens the custom
// colour dialog. It stores nothing: every pick goes to the callback.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QDialog>

#include <functional>
#include <optional>

namespace tavrin::widgets {

inline constexpr int kSwatchSize = 26;
inline constexpr int kSwatchGap = 8;

// The swatch circles' boxes for `count` swatches and the plus (last), wrapped
// onto further lines within `width`.
QList<QRectF> colorPickerRowBoxes(qsizetype count, double width);
int colorPickerRowHeight(qsizetype count, double width);
// Swatches exactly equal to `current` (all 32 bits) are ringed.
void paintColorPickerRow(QPainter& painter, double width, const QList<quint32>& swatches, quint32 current,
                         const theme::TavrixColors& colors);

class ColorPickerRow : public ConsumerWidget {
    Q_OBJECT

public:
    ColorPickerRow(quint32 current, std::function<void(quint32)> onPicked, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openCustomPicker();

    quint32 m_current;
    std::function<void(quint32)> m_onPicked;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// ---- the custom colour dialog ----

// The saturation (left to right) and value (bottom to top) area at a hue.
void paintSaturationValueArea(QPainter& painter, const QSizeF& size, double hue);
void paintHueSlider(QPainter& painter, const QSizeF& size);

class CustomColorDialog : public QDialog {
    Q_OBJECT

public:
    explicit CustomColorDialog(quint32 current, QWidget* parent = nullptr);
    // The working colour: the current one until the user moves something.
    quint32 color() const { return m_color; }

private:
    class Area;
    class Slider;
    quint32 m_color;
    double m_hue;
};

// Asks for a colour; none when cancelled or dismissed. Tests install an
// answerer in place of the dialog.
using CustomColorAsker = std::function<std::optional<quint32>(QWidget* parent, quint32 current)>;
CustomColorAsker setCustomColorAsker(CustomColorAsker asker);
std::optional<quint32> askCustomColor(QWidget* parent, quint32 current);

} // namespace tavrin::widgets
