/*
 * Shows a task's title with four grade buttons and a link that turns spacing off, all drawn and
 * hit-tested by one SheetBody. layOut() registers the painters and the hit areas for a given width
 * and returns the height used. A hit calls grade() or turnOff(), which start the matching
 * coroutine through the body's once(); that coroutine waits for the repository and then closes the
 * sheet.
 */
#include "widgets/palette/adaptive_review_sheet.h"

#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/views/view_cells.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kCardsGlyph = Glyph(0xe41d); // style: stacked cards

} // namespace

AdaptiveReviewSheet::AdaptiveReviewSheet(QWidget* context, data::TaskBlock task)
    : PaletteSheet(context), m_task(std::move(task))
{
    setObjectName(s("AdaptiveReviewSheet"));
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* layout = sheetColumn(this);
    m_body = new SheetBody(look(), [this](SheetBody& body, double width) { return layOut(body, width); }, this);
    layout->addWidget(m_body);
    layout->addWidget(new PaletteFooter(
        s("Grading completes this one and spawns the next occurrence \u00b7 Esc to cancel"), look(), this));
    m_body->relayout();
}

double AdaptiveReviewSheet::layOut(SheetBody& body, double width)
{
    const views::Look l = look();
    const auto& c = l.colors;
    const QString title = views::shownTitle(m_task, s("Untitled task"));
    // Captured by value, including the colours behind the reference c, so the painter does not
    // depend on locals of layOut() that are gone after it returns.
    body.paintWith([=](QPainter& p) {
        paintGlyph(p, QRectF(16, 16, 18, 18), kCardsGlyph, theme::color(c.accentAlt));
        // Starting at 44 with a width of width - 60, the line ends 16 short of the right edge,
        // matching the margin of the buttons below.
        views::drawLine(p, QRectF(44, 12, width - 60, 24), title, l.font(15, QFont::DemiBold), theme::color(c.text));
        views::drawLine(p, QRectF(44, 36, width - 60, 18), s("How did it go?"), l.font(12), theme::color(c.textMuted));
        p.fillRect(QRectF(0, 64, width, 1), theme::color(c.borderSoft));
    });
    struct Grade {
        const char* key;
        const char* label;
        quint32 ink;
        models::AdaptiveGrade grade;
    };
    const Grade grades[] = {{"again", "Again", c.danger, models::AdaptiveGrade::again},
                            {"hard", "Hard", c.accent, models::AdaptiveGrade::hard},
                            {"good", "Good", c.accentAlt, models::AdaptiveGrade::good},
                            {"easy", "Easy", c.success, models::AdaptiveGrade::easy}};
    const double top = 80;
    const double gap = 8;
    // Two outer margins of 16 and three gaps are taken off first. At width 480 that leaves (480 -
    // 32 - 24) / 4 = 106 per button, at x = 16, 130, 244 and 358, and the last ends at 464.
    const double each = (width - 32 - 3 * gap) / 4;
    for (int i = 0; i < 4; ++i) {
        const Grade& g = grades[i];
        const QRectF r(16 + i * (each + gap), top, each, 56);
        body.paintWith([r, l, label = s(g.label), ink = g.ink](QPainter& p) {
            p.setBrush(theme::withOpacity(ink, 0.12));
            p.setPen(QPen(theme::withOpacity(ink, 0.45), 1));
            // Half a pixel of inset keeps the 1-pixel outline inside r, because a pen is centred
            // on its path.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            views::drawLine(p, r, label, l.font(14, QFont::Bold), theme::color(ink), Qt::AlignCenter);
        });
        // The grade is copied into the callback since the grades array is local to this call.
        body.addHit(s("grade:") + s(g.key), r, [this, grade = g.grade] { this->grade(grade); });
    }
    const QString off = s("Turn off adaptive spacing for this task");
    const QFont offFont = l.font(12);
    const double offWidth = textWidth(off, offFont) + 16;
    const QRectF offRect((width - offWidth) / 2, top + 56 + 12, offWidth, 26);
    body.paintWith([=](QPainter& p) {
        views::drawLine(p, offRect, off, offFont, theme::color(c.textFaint), Qt::AlignCenter);
    });
    body.addHit(s("turnOff"), offRect, [this] { turnOff(); });
    // The link spans 148 to 174, so the height is 186 whatever the width.
    return offRect.bottom() + 12;
}

// One call at a time for the whole sheet: a second press while the first
// grade is written would complete the task again and make another copy.
void AdaptiveReviewSheet::grade(models::AdaptiveGrade grade)
{
    m_body->once(s("answer"), s("grading a review"), [this, grade]() { return runGrade(grade); })();
}

void AdaptiveReviewSheet::turnOff()
{
    // The key is the same "answer" that grade() uses, so a grade being written also holds off this
    // action, and the reverse.
    m_body->once(s("answer"), s("turning off spaced review"), [this]() { return runTurnOff(); })();
}

Task<void> AdaptiveReviewSheet::runGrade(models::AdaptiveGrade grade)
{
    QPointer<AdaptiveReviewSheet> self(this);
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    co_await repo->reviewAdaptive(m_task.id, grade);
    // The sheet may have been closed or destroyed during the await, so it is reached through self
    // from here on. If the repository throws, this is skipped and the sheet is not closed here.
    if (self && self->isOpen())
        self->close();
}

Task<void> AdaptiveReviewSheet::runTurnOff()
{
    QPointer<AdaptiveReviewSheet> self(this);
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    co_await repo->disableAdaptiveSpacing(m_task.id);
    if (self && self->isOpen())
        self->close();
}

Task<void> showAdaptiveReview(QWidget* context, data::TaskBlock task)
{
    if (!context)
        co_return;
    // The task is a by-value parameter, so it lives in the coroutine frame until it is moved into
    // the sheet.
    co_await openPalette(context, new AdaptiveReviewSheet(context, std::move(task)));
}

} // namespace tavrin::widgets::palette
