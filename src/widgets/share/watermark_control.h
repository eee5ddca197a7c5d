#pragma once

// The "Tavrin mark" switch of the share sheets: a label and an on/off
// switch, as narrow as its content. The sheet keeps the value.

#include "widgets/common/consumer_widget.h"

#include <functional>

namespace tavrin::widgets {

class WatermarkControl : public ConsumerWidget {
    Q_OBJECT
public:
    WatermarkControl(bool value, std::function<void(bool)> onChange, QWidget* parent = nullptr);

    bool value() const { return m_value; }
    // Shows a value the owner decided, without calling back.
    void setValue(bool value);
    // What a click or Space does: the callback with the other value.
    void toggle();
    QSize sizeHint() const override;
    QRectF switchRect() const;

    static constexpr double kLabelPx = 12;
    static constexpr double kGap = 6;
    static constexpr double kSwitchWidth = 34;
    static constexpr double kSwitchHeight = 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double labelWidth() const;

    bool m_value;
    std::function<void(bool)> m_onChange;
};

} // namespace tavrin::widgets
