/*
 * Asks for one to five stars in a popover and turns the tapped star into repository writes. The
 * star buttons pass pointer events to the popover, which holds the one hover value they all paint
 * from. A tap calls the callback and closes the window; the callback starts rateAndFinish, which
 * runs apart from the popover.
 */
#include "widgets/controls/completion_rating_dialog.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/debug_log.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"
#include "widgets/common/above_popover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace tavrin::widgets {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Ten corners, 36 degrees apart, alternate between the outer and inner radius, starting at -90
// degrees so that a tip points up. A 28 px box gives radii of about 12.9 and 5.8.
QPainterPath starShape(const QRectF& box)
{
    const QPointF c = box.center();
    const double outer = box.width() * 0.46;
    const double inner = outer * 0.45;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p = c + QPointF(std::cos(a), std::sin(a)) * r;
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Knows only its number; hover and taps live in the owner, which is also its parent and so
// outlives it.
class StarButton : public QWidget {
    Q_OBJECT

public:
    StarButton(int n, CompletionRatingPopover* owner) : QWidget(owner), m_n(n), m_owner(owner)
    {
        // Wider than the 28 px star, which is drawn 3 px in. The row has no spacing, so the
        // pointer passes from star to star without a dead strip between.
        setFixedSize(34, 28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("%1 star").arg(n));
    }
    // Used until the owner's rebuild writes the theme's colour here.
    quint32 outline = 0xFF6F695E;

protected:
    void enterEvent(QEnterEvent*) override { m_owner->enterStar(m_n); }
    void leaveEvent(QEvent*) override { m_owner->leaveStar(m_n); }
    void mouseReleaseEvent(QMouseEvent*) override { m_owner->tapStar(m_n); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath star = starShape(QRectF(3, 0, 28, 28));
        // With hover 3, stars 1 to 3 are filled and 4 and 5 outlined; hover 0 fills none.
        if (m_n <= m_owner->hover()) {
            p.fillPath(star, QColor::fromRgba(CompletionRatingPopover::kStarGold));
        } else {
            p.setPen(QPen(QColor::fromRgba(outline), 1.6));
            p.drawPath(star);
        }
    }

private:
    int m_n;
    CompletionRatingPopover* m_owner;
};

} // namespace

// Picks the title and body by priority, then by outcome: low priority and not completed gives
// "Skipping this one?".
CompletionCopy completionCopy(models::TaskPriority priority, bool completed)
{
    using P = models::TaskPriority;
    switch (priority) {
    case P::none:
        return completed ? CompletionCopy{u("Nice — that's done"), u("What's next?")}
                         : CompletionCopy{u("Not today?"), u("That's alright — how did it go?")};
    case P::low:
        return completed ? CompletionCopy{u("Small win, still a win"), u("Rate how it went.")}
                         : CompletionCopy{u("Skipping this one?"), u("No big deal — rate it and move on.")};
    case P::medium:
        return completed ? CompletionCopy{u("Solid — real progress"), u("That's another one handled.")}
                         : CompletionCopy{u("Slipping a bit?"), u("Rate it honestly and reset for next time.")};
    case P::high:
        return completed ? CompletionCopy{u("That's a big one down"), u("Well done — rate how it went.")}
                         : CompletionCopy{u("This one mattered"), u("Are you sure you want to let it go?")};
    case P::anyhow:
        return completed ? CompletionCopy{u("You said it had to happen"),
                                          u("And it did. That's the difference between planning and doing.")}
                         : CompletionCopy{u("Are you giving up?"), u("You said this had to happen — anyhow.")};
    }
    // Reached only by a value outside the cases above, which gets empty texts. Without a default
    // label, compilers can warn when an enumerator is added.
    return {};
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once it suspends.
Task<void> rateAndFinish(std::shared_ptr<state::TaskRepository> repo, QString id, int rating, bool completed)
{
    // Awaited before the state changes: an exception here leaves the coroutine, so neither
    // complete nor markMissed is called.
    co_await repo->setRating(id, rating);
    if (completed)
        co_await repo->complete(id);
    else
        co_await repo->markMissed(id);
}

CompletionRatingPopover::CompletionRatingPopover(CompletionCopy copy, std::function<void(int)> onRate,
                                                 QWidget* parent)
    : ConsumerWidget(parent), m_onRate(std::move(onRate))
{
    setObjectName(QStringLiteral("CompletionRatingPopover"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The popover's frame pads it.
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto* title = new QLabel(copy.title, this);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    title->setFont(bold);
    auto* body = new QLabel(copy.body, this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    QFont small = body->font();
    small.setPixelSize(13);
    body->setFont(small);
    column->addWidget(title);
    column->addSpacing(4);
    column->addWidget(body);
    column->addSpacing(14);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch();
    for (int n = 1; n <= 5; ++n) {
        auto* star = new StarButton(n, this);
        // rebuild casts every entry of this list to StarButton, so nothing else may be added to
        // it.
        m_stars.append(star);
        row->addWidget(star);
    }
    row->addStretch();
    column->addLayout(row);
    m_title = title;
    m_body = body;
}

// All stars repaint, not just star n, since each one's fill depends on the shared hover value.
void CompletionRatingPopover::enterStar(int n)
{
    m_hover = n;
    for (QWidget* star : m_stars)
        star->update();
}

void CompletionRatingPopover::leaveStar(int n)
{
    // If the pointer's arrival on star 4 is handled before its departure from star 3, hover is
    // already 4 and the late departure must not clear it.
    if (m_hover == n)
        enterStar(0);
}

// The callback goes first, so the rating is under way before the close. window() is the top-level
// window around the popover, so that whole window closes.
void CompletionRatingPopover::tapStar(int n)
{
    if (m_onRate)
        m_onRate(n);
    window()->close();
}

// Runs again when the watched colours change. Each palette is read, altered in one role and set
// back, so its other roles are kept.
void CompletionRatingPopover::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colors.surfaceRaised));
    setPalette(pal);
    setAutoFillBackground(true);
    QPalette titlePal = m_title->palette();
    titlePal.setColor(QPalette::WindowText, QColor::fromRgba(colors.text));
    m_title->setPalette(titlePal);
    QPalette bodyPal = m_body->palette();
    bodyPal.setColor(QPalette::WindowText, QColor::fromRgba(colors.textMuted));
    m_body->setPalette(bodyPal);
    for (QWidget* star : m_stars)
        static_cast<StarButton*>(star)->outline = colors.textFaint;
}

// The container is a reference and is used only before the first suspension; keep it that way, as
// the caller's object may be gone after the wait.
Task<void> showCompletionRatingDialog(QWidget* anchor, ProviderContainer& container, data::TaskBlock block,
                                      bool completed)
{
    auto repo = container.read(state::taskRepositoryProvider);
    const CompletionCopy copy = completionCopy(models::TaskBlockX::taskPriority(block), completed);
    // Captures the repository as a shared pointer and the id by value, so the write doesn't depend
    // on the popover or on this coroutine's frame. Closing without a star never calls it.
    auto* popover = new CompletionRatingPopover(copy, [repo, id = block.id, completed](int rating) {
        fireAndLog(QStringLiteral("could not store the rating"), rateAndFinish(repo, id, rating, completed));
    });
    co_await showAbovePopover(anchor, popover, 170);
}

} // namespace tavrin::widgets

#include "completion_rating_dialog.moc"
