#pragma once

// The focus-session picker: an optional topic, then a length, a ready-made
// rhythm or the user's own; the session lands as ordinary blocks from the
// next whole minute, and its first sprint is selected and brought into view.

#include "models/time/focus_templates.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/sheet_body.h"

#include <algorithm>

namespace tavrin::widgets::palette {

// One of the custom row's three numbers.
struct FocusStepper {
    QString label;
    QString unit;
    int min = 0;
    int max = 0;
    int step = 1;

    int plus(int value) const { return std::clamp(value + step, min, max); }
    int minus(int value) const { return std::clamp(value - step, min, max); }
    bool canPlus(int value) const { return value < max; }
    bool canMinus(int value) const { return value > min; }
};

// The miniature of a session: one segment per work period and, when the
// break is above zero, one between rounds, each proportional to its minutes.
struct SessionBar {
    static constexpr double kWidth = 108;
    static constexpr double kHeight = 6;
    static constexpr double kGap = 1.5;

    struct Segment {
        QRectF rect;
        bool rest = false;
    };
    static QList<Segment> segments(const models::FocusTemplate& focus, const QRectF& rect);
    static void paint(QPainter& p, const QRectF& rect, const models::FocusTemplate& focus, const views::Look& look);
};

class FocusTemplatePicker : public PaletteSheet {
    Q_OBJECT

public:
    static const FocusStepper& workStepper();
    static const FocusStepper& breakStepper();
    static const FocusStepper& roundsStepper();

    explicit FocusTemplatePicker(QWidget* context);

    // The next whole minute after now: from a fraction of a second up to a
    // whole minute ahead.
    static DateTime sessionStart(const DateTime& now);

    PaletteField* topicField() const { return m_topic; }
    SheetBody* body() const { return m_body; }
    int work() const { return m_work; }
    int rest() const { return m_rest; }
    int rounds() const { return m_rounds; }
    models::FocusTemplate custom() const;
    // "Total 1h 55m".
    QString customTotalText() const;

    // Lays the template onto the timeline; ignored while a start runs.
    void start(const models::FocusTemplate& focus);

private:
    double layOut(SheetBody& body, double width);
    Task<void> run(models::FocusTemplate focus);

    PaletteField* m_topic;
    SheetBody* m_body;
    int m_work = 25;
    int m_rest = 5;
    int m_rounds = 4;
};

Task<void> showFocusTemplates(QWidget* context);

} // namespace tavrin::widgets::palette
