#pragma once

// The recap poster: how a day, a week or a month went, as a 360 x 640
// portrait card in one of two templates over a share card's ground, with
// the wordmark and the signature. All its text is white whatever the theme;
// the theme's two colours only feed the ground.

#include "state/repository/task_repository_insights.h"
#include "widgets/share/card_background.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavrin::widgets {

using Recap = state::TaskRepository::Recap;
using RecapPeriod = state::TaskRepository::RecapPeriod;

enum class RecapTemplate { poster, stack };

// "Today", "This week" or "This month".
QString recapPeriodName(RecapPeriod period);

// One figure of the card: a short label over a big value.
struct RecapFigure {
    QString label;
    QString value;
    bool operator==(const RecapFigure&) const = default;
};

// Where each piece of one card lands, in card coordinates: one pass that
// painting and the tests both read.
struct RecapCardLayout {
    struct Placed {
        RecapFigure figure;
        QRectF label;
        QRectF value;
        int labelLines = 1;
    };

    QString eyebrowTitle; // TODAY, THIS WEEK or THIS MONTH
    QString eyebrowRange; // "Mar 2 – Mar 8"
    QRectF eyebrowTitleRect;
    QRectF eyebrowRangeRect;
    std::optional<Placed> hero;      // the poster's first figure
    QList<Placed> row;               // the poster's second to fourth
    QList<Placed> stack;             // the stack's first three
    QList<QRectF> gridCells;         // one per day, oldest first; none for a day
    QRectF mark;                     // the box the wordmark is centred in
    double markSize = 0;
    double markAlignY = 0;
    QRectF signature;                // empty when it shows nothing
};

class RecapCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 640;

    RecapCard(Recap recap, quint32 accent, quint32 teal, CardBackground background, RecapTemplate layout,
              QWidget* parent = nullptr);

    const Recap& recap() const { return m_recap; }
    void setRecap(Recap recap);
    const CardBackground& background() const { return m_background; }
    void setBackground(CardBackground background);
    RecapTemplate cardTemplate() const { return m_template; }
    void setTemplate(RecapTemplate layout);
    quint32 accent() const { return m_accent; }
    quint32 teal() const { return m_teal; }

    // The figures a recap shows: one per highlight task when it has any,
    // else the statistics.
    static QList<RecapFigure> figuresOf(const Recap& recap);
    static QList<RecapFigure> highlightFigures(const Recap& recap);
    static QList<RecapFigure> statisticFigures(const Recap& recap);
    // Whether values carry the drop shadow on that ground.
    static bool shadowedOn(const CardBackground& background);

    static RecapCardLayout layoutOf(const Recap& recap, RecapTemplate layout, bool markShown);

    // The pieces on their own.
    static void paintGrid(QPainter& p, const RecapCardLayout& layout, const Recap& recap);
    // White, bold, scaled down (never up) to the box's width; left-aligned
    // from the box's left centre, else centred.
    static void paintValue(QPainter& p, const QRectF& box, const QString& text, double size, bool shadowed,
                           bool leftAligned);

    // The whole card at (0, 0), from values alone so that any thread can
    // paint it.
    static void paint(QPainter& p, const Recap& recap, const CardBackground& background, quint32 accent,
                      quint32 teal, RecapTemplate layout, bool markShown, CardBackdrop& backdrop);
    // The card at that pixel ratio, transparent where it draws nothing.
    static QImage render(const Recap& recap, const CardBackground& background, quint32 accent, quint32 teal,
                         RecapTemplate layout, bool markShown, double pixelRatio = 3);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Recap m_recap;
    quint32 m_accent;
    quint32 m_teal;
    CardBackground m_background;
    RecapTemplate m_template;
    CardBackdrop m_backdrop;
};

} // namespace tavrin::widgets
