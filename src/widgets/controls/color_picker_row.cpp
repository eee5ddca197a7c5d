/*
 * Lays out, paints and hit-tests a wrapping row of colour swatches ending in a plus, and runs the
 * dialog behind that plus. Painting, height and clicks all derive from colorPickerRowBoxes, so
 * they agree on where a swatch lies. In the dialog, the area and the slider share the dialog's
 * m_color and m_hue: the slider sets the hue, the area sets saturation and value under it, and the
 * caller reads the colour after acceptance.
 */
#include "widgets/controls/color_picker_row.h"

#include "theme/app_colors.h"
#include "widgets/controls/color_wheel.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kAreaWidth = 300;
constexpr int kAreaHeight = 180;
constexpr int kSliderHeight = 16;

// Holds an empty function until setCustomColorAsker installs one; askCustomColor takes empty to
// mean that the real dialog opens.
CustomColorAsker& asker()
{
    static CustomColorAsker installed;
    return installed;
}

} // namespace

// Fills lines from left to right. At width 100 the boxes start at x = 0, 34 and 68; a fourth at
// 102 would end at 128, so it moves to x = 0, y = 34.
QList<QRectF> colorPickerRowBoxes(qsizetype count, double width)
{
    QList<QRectF> boxes;
    double x = 0;
    double y = 0;
    // Runs one past the swatches to add the plus, so the list holds at least one box and
    // constLast() is valid even for an empty palette.
    for (qsizetype i = 0; i <= count; ++i) {
        // The x > 0 test leaves the first box of a line where it is when the width is less than
        // one swatch; without it the first line would stay empty.
        if (x > 0 && x + kSwatchSize > width) {
            x = 0;
            y += kSwatchSize + kSwatchGap;
        }
        boxes.append(QRectF(x, y, kSwatchSize, kSwatchSize));
        x += kSwatchSize + kSwatchGap;
    }
    return boxes;
}

// The plus is the last box and so lies on the lowest line. Five swatches at width 100 make two
// lines: 34 + 26 = 60.
int colorPickerRowHeight(qsizetype count, double width)
{
    return int(colorPickerRowBoxes(count, width).constLast().bottom());
}

void paintColorPickerRow(QPainter& p, double width, const QList<quint32>& swatches, quint32 current,
                         const theme::TavrixColors& colors)
{
    const QList<QRectF> boxes = colorPickerRowBoxes(swatches.size(), width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < swatches.size(); ++i) {
        const QRectF& box = boxes[i];
        const QColor fill = QColor::fromRgba(swatches[i]);
        if (swatches[i] == current) {
            // The glow: fading rings of the swatch's own colour.
            for (int r = 1; r <= 6; ++r) {
                QColor ring = fill;
                // Fades from about 0.26 at r = 1 to 0.04 at r = 6. The widest ring reaches under 7
                // px out, within the 8 px gap to the next swatch.
                ring.setAlphaF(0.6 * (1.0 - r / 7.0) * 0.5);
                p.setPen(QPen(ring, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(box.adjusted(-r, -r, r, r));
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(box);
        if (swatches[i] == current) {
            p.setPen(QPen(QColor::fromRgba(colors.text), 2));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen width, so the 2 px stroke stays inside the swatch's edge. The
            // plus circle below does the same with 0.75 for its 1.5 px pen.
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
    }
    const QRectF plus = boxes.constLast();
    p.setPen(QPen(QColor::fromRgba(colors.textMuted), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(plus.adjusted(0.75, 0.75, -0.75, -0.75));
    const QPointF c = plus.center();
    p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
    p.restore();
}

// The ring stays on the colour given here: a pick only calls onPicked and leaves m_current as it
// was, so showing a new choice takes a new row.
ColorPickerRow::ColorPickerRow(quint32 current, std::function<void(quint32)> onPicked, QWidget* parent)
    : ConsumerWidget(parent), m_current(current), m_onPicked(std::move(onPicked))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ColorPickerRow::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    // A new theme can bring a palette of another length, which changes sizeHint and
    // heightForWidth; the layout has to ask again before the repaint looks right.
    updateGeometry();
    update();
}

// The size with everything on one line: six swatches and the plus need 7 * 26 + 6 * 8 = 230 px.
// Narrower widths go through heightForWidth.
QSize ColorPickerRow::sizeHint() const
{
    const int n = int(m_colors.palette.size());
    const int width = (n + 1) * kSwatchSize + n * kSwatchGap;
    return {width, kSwatchSize};
}

int ColorPickerRow::heightForWidth(int width) const
{
    return colorPickerRowHeight(m_colors.palette.size(), width);
}

void ColorPickerRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintColorPickerRow(p, width(), m_colors.palette, m_current, m_colors);
}

void ColorPickerRow::mouseReleaseEvent(QMouseEvent* event)
{
    const QList<QRectF> boxes = colorPickerRowBoxes(m_colors.palette.size(), width());
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QRectF& box = boxes[i];
        // Tests the circle, not its box: a release more than 13 px from the centre, in a corner or
        // a gap, picks nothing.
        if (QLineF(box.center(), event->position()).length() > kSwatchSize / 2.0)
            continue;
        if (i < m_colors.palette.size()) {
            if (m_onPicked)
                m_onPicked(m_colors.palette[i]);
        } else {
            openCustomPicker();
        }
        return;
    }
}

void ColorPickerRow::openCustomPicker()
{
    // Copied first because the modal dialog runs its own event loop; once it returns, this
    // function relies on no member of the row.
    auto onPicked = m_onPicked;
    if (const std::optional<quint32> picked = askCustomColor(this, m_current); picked && onPicked)
        onPicked(*picked);
}

// ---- the custom colour dialog ----

void paintSaturationValueArea(QPainter& p, const QSizeF& size, double hue)
{
    // From pixel centre to pixel centre, so the corners hold the pure colours.
    QLinearGradient saturation(0.5, 0, size.width() - 0.5, 0);
    saturation.setColorAt(0, Qt::white);
    // The slider's right end stores 360, which wraps to 0 here and gives the same red.
    saturation.setColorAt(1, QColor::fromHsvF(float(std::fmod(hue, 360.0) / 360.0), 1, 1));
    p.fillRect(QRectF(QPointF(0, 0), size), saturation);
    QLinearGradient value(0, 0.5, 0, size.height() - 0.5);
    // Black laid over the first gradient scales each colour by its value. At hue 0, halfway across
    // and halfway down, (255, 128, 128) becomes about (128, 64, 64).
    value.setColorAt(0, QColor(0, 0, 0, 0));
    value.setColorAt(1, Qt::black);
    p.fillRect(QRectF(QPointF(0, 0), size), value);
}

void paintHueSlider(QPainter& p, const QSizeF& size)
{
    QLinearGradient hues(0, 0, size.width(), 0);
    // Stops 60 degrees apart are enough, as RGB changes linearly between them. The seventh wraps
    // to hue 0, so both ends are red.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1, 1));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hues);
    p.drawRoundedRect(QRectF(QPointF(0, 0), size), size.height() / 2, size.height() / 2);
    p.restore();
}

// Edits saturation and value directly in the dialog's private members, which a nested class may
// reach. It keeps no colour of its own.
class CustomColorDialog::Area : public QWidget {
    Q_OBJECT

public:
    explicit Area(CustomColorDialog* dialog) : QWidget(dialog), m_dialog(dialog)
    {
        setFixedSize(kAreaWidth, kAreaHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Takes the hue from m_hue and not from m_color, because a grey or black colour carries no
        // hue and the area would turn red.
        paintSaturationValueArea(p, size(), m_dialog->m_hue);
        const Hsv hsv = Hsv::of(m_dialog->m_color);
        // Value grows upwards while y grows downwards, hence 1 - value. Saturation 0.25 and value
        // 0.75 put the marker at (75, 45) in the 300 by 180 area.
        const QPointF at(hsv.saturation * width(), (1 - hsv.value) * height());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, 6, 6);
    }
    void mousePressEvent(QMouseEvent* event) override { pick(event->position()); }
    // Mouse tracking is off by default, so moves arrive only while a button is held, including
    // those beyond the edge.
    void mouseMoveEvent(QMouseEvent* event) override { pick(event->position()); }

private:
    void pick(QPointF at)
    {
        // The clamps hold such a drag at the border: x = -20 gives saturation 0. Alpha 1 makes the
        // picked colour opaque even if the starting one was not.
        Hsv hsv{m_dialog->m_hue, std::clamp(at.x() / width(), 0.0, 1.0), std::clamp(1 - at.y() / height(), 0.0, 1.0),
                1};
        m_dialog->m_color = hsv.toArgb();
        update();
    }
    CustomColorDialog* m_dialog;
};

class CustomColorDialog::Slider : public QWidget {
    Q_OBJECT

public:
    Slider(CustomColorDialog* dialog, Area* area) : QWidget(dialog), m_dialog(dialog), m_area(area)
    {
        setFixedSize(kAreaWidth, kSliderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintHueSlider(p, size());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        const double x = m_dialog->m_hue / 360.0 * width();
        p.drawEllipse(QPointF(x, height() / 2.0), height() / 2.0 - 1, height() / 2.0 - 1);
    }
    void mousePressEvent(QMouseEvent* event) override { pick(event->position().x()); }
    void mouseMoveEvent(QMouseEvent* event) override { pick(event->position().x()); }

private:
    // Stores the hue in m_hue as well as in the colour, so it survives while the colour is grey. x
    // = 150 of 300 gives 180 degrees. The area is repainted too, since its gradient depends on the
    // hue.
    void pick(double x)
    {
        m_dialog->m_hue = std::clamp(x / width(), 0.0, 1.0) * 360.0;
        Hsv hsv = Hsv::of(m_dialog->m_color);
        hsv.hue = m_dialog->m_hue;
        hsv.alpha = 1;
        m_dialog->m_color = hsv.toArgb();
        update();
        m_area->update();
    }
    CustomColorDialog* m_dialog;
    Area* m_area;
};

CustomColorDialog::CustomColorDialog(quint32 current, QWidget* parent)
    : QDialog(parent), m_color(current), m_hue(Hsv::of(current).hue)
{
    setWindowTitle(s("Custom color"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The layout moves both widgets under the content widget, so they keep the dialog as a pointer
    // of their own and don't go through parentWidget().
    auto* area = new Area(this);
    column->addWidget(area);
    column->addWidget(new Slider(this, area));
    // Only the area and the slider scroll; the buttons sit outside and stay reachable when the
    // dialog is short.
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(s("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(s("Use color"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
}

// Returns the previous asker so that the caller can put it back afterwards.
CustomColorAsker setCustomColorAsker(CustomColorAsker replacement)
{
    return std::exchange(asker(), std::move(replacement));
}

// Blocks until answered. An installed asker replaces the dialog entirely, and its empty result
// counts as a cancel.
std::optional<quint32> askCustomColor(QWidget* parent, quint32 current)
{
    if (asker())
        return asker()(parent, current);
    CustomColorDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.color();
}

} // namespace tavrin::widgets

#include "color_picker_row.moc"
