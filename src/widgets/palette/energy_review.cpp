/*
 * Builds a sheet of suggestions and carries out those the user accepts. The constructor starts a
 * spinner and load(), which asks the task repository for an energy plan and for lapsed tasks,
 * stores both and has the body laid out again. layOut() turns that stored state into paint
 * closures, button areas and the matching text lines. The buttons run apply(), bringBack() or
 * letGo(), which change tasks through the repository and then call load() again. The sheet may
 * close while one of these coroutines is suspended, so they hold a QPointer and test it before
 * touching members again.
 */
#include "widgets/palette/energy_review.h"

#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace tavrin::widgets::palette {

namespace {

// The literals here hold characters outside ASCII, such as the middle dot and the arrow, so they
// are decoded as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kFlaskGlyph = Glyph(0xea4b); // science
constexpr Glyph kArrowGlyph = Glyph(0xe5c8); // arrow_forward
constexpr double kSide = 16;

// A title of nothing but spaces counts as empty: "  " gives "Untitled", and " Draft " gives
// "Draft".
QString titleOf(const QString& title) { return title.trimmed().isEmpty() ? s("Untitled") : title.trimmed(); }

} // namespace

// The switch has no default, and none breaks out of it, so none and a value outside the enum both
// end at the faint dot below. The letter is also the first part of a move's text in m_lines.
EffortLook EffortLook::of(models::TaskEffort effort, const theme::TavrixColors& c)
{
    switch (effort) {
    case models::TaskEffort::low: return {s("L"), c.success};
    case models::TaskEffort::medium: return {s("M"), c.accentAlt};
    case models::TaskEffort::high: return {s("H"), c.danger};
    case models::TaskEffort::none: break;
    }
    return {s("\u00b7"), c.textFaint};
}

std::optional<int> EnergyReview::bestHour(const QList<int>& profile)
{
    int best = -1;
    int count = 0;
    // Hours past 23 are ignored and a shorter profile is fine. The strict comparison against a
    // count that starts at 0 keeps the earlier hour on a tie and lets no empty hour win: 0, 2, 5,
    // 5 gives hour 2.
    for (int hour = 0; hour < profile.size() && hour < 24; ++hour) {
        if (profile.at(hour) > count) {
            count = profile.at(hour);
            best = hour;
        }
    }
    if (best < 0)
        return std::nullopt;
    return best;
}

EnergyReview::EnergyReview(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("EnergyReview"));
    setFocusPolicy(Qt::StrongFocus);
    const views::Look& l = look();
    QVBoxLayout* layout = sheetColumn(this);
    auto* header = new SheetBody(l, [](SheetBody& body, double width) {
        const views::Look& l = body.look();
        const auto& c = l.colors;
        // Capturing by value copies the look and the colours, although l and c are references, so
        // the closure can paint long after this layout call has returned.
        body.paintWith([=](QPainter& p) {
            paintGlyph(p, QRectF(16, 18, 18, 18), kFlaskGlyph, theme::color(c.accent));
            views::drawLine(p, QRectF(44, 10, width - 60, 24), s("Suggestions"), l.font(15, QFont::DemiBold),
                            theme::color(c.text));
            views::drawLine(p, QRectF(44, 34, width - 60, 16), s("Nothing here happens unless you say so"),
                            l.font(11), theme::color(c.textFaint));
        });
        return 60.0;
    }, this);
    layout->addWidget(header);
    layout->addWidget(makePaletteDivider(l, this));
    m_body = new SheetBody(l, [this](SheetBody& body, double width) { return layOut(body, width); }, this);
    layout->addWidget(new SheetScroll(m_body, kPanelMaxHeight, this), 1);
    layout->addWidget(
        new PaletteFooter(s("Experimental \u00b7 everything here is local, and reversible with Ctrl+Z"), l, this));
    // A step of 30 degrees every 60 ms makes a full turn in 12 ticks, about 0.7 seconds. The
    // spinner's closure reads m_spinAngle through this when it paints, so a redraw is enough and
    // no new layout is needed.
    m_spin.setInterval(60);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        m_body->redraw();
    });
    m_spin.start();
    // The first layout runs while m_loading is still true, so the spinner stands there until
    // load() has its results.
    m_body->relayout();
    fireAndLog(s("reading suggestions"), load());
}

Task<void> EnergyReview::load()
{
    QPointer<EnergyReview> self(this);
    // The local shared_ptr keeps the repository alive across both awaits, even if the sheet goes
    // away in between.
    const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
    models::EnergyPlan plan = co_await repo->suggestEnergyOrder();
    QList<data::TaskBlock> candidates = co_await repo->timeCapsuleCandidates();
    // Both answers are in locals by now, and no member has been written since the first await. The
    // plan and the capsules therefore change together, or not at all if the sheet is gone or
    // closed.
    if (!self || !self->isOpen())
        co_return;
    if (candidates.size() > kCapsules)
        candidates.resize(kCapsules);
    self->m_plan = std::move(plan);
    self->m_capsules = std::move(candidates);
    // Nothing sets this back to true, so a reload after an action keeps the old content on show
    // until the new results arrive, without a spinner.
    self->m_loading = false;
    self->m_spin.stop();
    self->m_body->relayout();
}

// The plan is taken by value, so the coroutine owns it and a reload that replaces m_plan cannot
// change it midway.
Task<void> EnergyReview::apply(models::EnergyPlan plan)
{
    QPointer<EnergyReview> self(this);
    co_await container().read(state::taskRepositoryProvider)->applyEnergyPlan(std::move(plan));
    if (self && self->isOpen())
        co_await self->load();
}

Task<void> EnergyReview::bringBack(QString id)
{
    QPointer<EnergyReview> self(this);
    ProviderContainer* c = &container();
    const data::TaskBlock copy = co_await c->read(state::taskRepositoryProvider)->reviveFromCapsule(id);
    if (!self || !self->isOpen())
        co_return;
    // Selection and viewport follow the task that the repository returned, with its own id and
    // start, not the capsule row that was pressed.
    c->read(state::selectionProvider.notifier()).selectOnly(copy.id);
    c->read(state::timelineViewportProvider.notifier()).centerOn(copy.start);
    co_await self->load();
}

// The row is not taken out of m_capsules here. load() asks for the candidates afresh, and the list
// shows what comes back.
Task<void> EnergyReview::letGo(QString id)
{
    QPointer<EnergyReview> self(this);
    co_await container().read(state::taskRepositoryProvider)->markResurfaced(id);
    if (self && self->isOpen())
        co_await self->load();
}

// Works from the top down with y as the cursor and returns the height used. Every relayout runs it
// from scratch, so m_lines is cleared first and then filled in the same order as the rows are
// painted.
double EnergyReview::layOut(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    m_lines.clear();
    if (m_loading) {
        const QRectF r(width / 2 - 10, 30, 20, 20);
        body.paintWith([this, r, ink = c.accent](QPainter& p) {
            p.setPen(QPen(theme::color(ink), 2, Qt::SolidLine, Qt::RoundCap));
            // QPainter counts arcs in sixteenths of a degree, anticlockwise. The negative start
            // angle therefore makes the three-quarter ring turn clockwise as m_spinAngle grows.
            p.drawArc(r, -m_spinAngle * 16, 270 * 16);
        });
        return 80;
    }
    double y = 10;
    // The outer lambda holds y by reference and moves it on, while the paint closure inside copies
    // its value before that. With y at 10 the title sits at 10, the line at 28 and the next row
    // starts at 54.
    const auto heading = [&](const QString& title, const QString& line) {
        m_lines << title.toUpper() << line;
        body.paintWith([=, font = sectionFont(l)](QPainter& p) {
            views::drawLine(p, QRectF(kSide, y, width - 2 * kSide, 16), title.toUpper(), font, theme::color(c.textFaint));
            views::drawLine(p, QRectF(kSide, y + 18, width - 2 * kSide, 18), line, l.font(12),
                            theme::color(c.textMuted));
        });
        y += 44;
    };
    const bool changes = m_plan && m_plan->hasSuggestions();
    if (changes) {
        const std::optional<int> hour = bestHour(m_plan->profile);
        // The hour is padded to two digits, so 9 reads "09:00".
        heading(s("Reorder the rest of today"),
                s("You finish most around ") + QStringLiteral("%1:00").arg(hour.value_or(0), 2, 10, QLatin1Char('0')));
        const QFont titleFont = l.font(13);
        const QFont fromFont = [&] {
            QFont f = l.font(11);
            f.setStrikeOut(true);
            return f;
        }();
        const QFont toFont = l.font(11, QFont::Bold);
        // Moves that change nothing get no row and take no height, but they stay in the plan that
        // is handed to apply().
        for (const models::EnergyMove& move : m_plan->moves) {
            if (!move.isChange())
                continue;
            const EffortLook effort = EffortLook::of(move.effort, c);
            const QString from = models::formatClock(move.from);
            const QString to = models::formatClock(move.to);
            const QString title = titleOf(move.title);
            m_lines << effort.letter + s(" ") + title + s(" ") + from + s(" \u2192 ") + to;
            const QRectF r(kSide, y, width - 2 * kSide, 30);
            const double toWidth = textWidth(to, toFont) + 2;
            const double fromWidth = textWidth(from, fromFont) + 2;
            body.paintWith([=](QPainter& p) {
                const QRectF dot(r.left(), r.center().y() - 7, 14, 14);
                p.setBrush(theme::withOpacity(effort.ink, 0.16));
                p.setPen(QPen(theme::withOpacity(effort.ink, 0.5), 1));
                p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
                views::drawLine(p, dot, effort.letter, l.font(8, QFont::Bold), theme::color(effort.ink), Qt::AlignCenter);
                // The row is measured from the right, so the times keep their full width and the
                // title gets the rest. With a width of 400 and both times 40 wide, the new time
                // starts at 344, the arrow at 324 and the old time at 278. The title then runs
                // from 40 to 268, which leaves 10 before the old time.
                const double right = r.right();
                const QRectF toRect(right - toWidth, r.top(), toWidth, r.height());
                const QRectF arrow(toRect.left() - 20, r.center().y() - 7, 14, 14);
                const QRectF fromRect(arrow.left() - 6 - fromWidth, r.top(), fromWidth, r.height());
                views::drawLine(p, QRectF(dot.right() + 10, r.top(), fromRect.left() - dot.right() - 20, r.height()), title,
                                titleFont, theme::color(c.text));
                views::drawLine(p, fromRect, from, fromFont, theme::color(c.textFaint));
                paintGlyph(p, arrow, kArrowGlyph, theme::color(c.textFaint));
                views::drawLine(p, toRect, to, toFont, theme::color(c.accentAlt));
            });
            y += 30;
        }
        const QString label = s("Apply this order");
        const QRectF button(kSide, y + 8, miniButtonWidth(l, label) + 16, 28);
        m_lines << label;
        body.paintWith([=](QPainter& p) { paintMiniButton(p, button, l, label, c.accent, true, 0.12); });
        // The closure owns a copy of the plan laid out here, so a press applies the order the user
        // saw even if m_plan has been replaced.
        body.addHit(s("apply"), button,
                    body.once(s("apply"), s("reordering by energy"), [this, plan = *m_plan]() { return apply(plan); }));
        y = button.bottom() + 16;
    }
    if (!m_capsules.isEmpty()) {
        heading(s("From a while back"), s("Lapsed over a month ago \u2014 still want these?"));
        for (const data::TaskBlock& task : m_capsules) {
            const QRectF r(kSide, y, width - 2 * kSide, 40);
            const QString title = titleOf(task.title);
            const QString ended = models::formatDate(task.end);
            const QString back = s("Bring back");
            const QString go = s("Let it go");
            const double goWidth = miniButtonWidth(l, go);
            const double backWidth = miniButtonWidth(l, back);
            // Both buttons are placed from the right edge, 24 high and centred in the 40 high row.
            // The texts then end 10 short of the left one.
            const QRectF goRect(r.right() - goWidth, r.center().y() - 12, goWidth, 24);
            const QRectF backRect(goRect.left() - 8 - backWidth, goRect.top(), backWidth, 24);
            m_lines << title + s(" ") + ended;
            // Just the colour is taken from the task. The texts were worked out above, so the
            // closure does not carry a copy of the whole row.
            body.paintWith([=, ink = quint32(task.colorValue)](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::color(ink));
                p.drawEllipse(QRectF(r.left(), r.top() + 9, 8, 8));
                const double textRight = backRect.left() - 10;
                views::drawLine(p, QRectF(r.left() + 18, r.top() + 2, textRight - r.left() - 18, 20), title, l.font(13),
                                theme::color(c.text));
                views::drawLine(p, QRectF(r.left() + 18, r.top() + 21, textRight - r.left() - 18, 16), ended, l.font(11),
                                theme::color(c.textFaint));
                paintMiniButton(p, backRect, l, back, c.accent);
                paintMiniButton(p, goRect, l, go, c.textFaint);
            });
            // Both buttons of a row hand this same key to once(), so they count as one action
            // there, while their hit ids stay apart.
            const QString key = s("capsule:") + task.id;
            // The id is captured by value because task refers into m_capsules, which load()
            // replaces.
            body.addHit(s("back:") + task.id, backRect,
                        body.once(key, s("bringing a task back"), [this, id = task.id]() { return bringBack(id); }));
            body.addHit(s("letGo:") + task.id, goRect,
                        body.once(key, s("letting a task go"), [this, id = task.id]() { return letGo(id); }));
            y += 40 + 12;
        }
    }
    if (!changes && m_capsules.isEmpty()) {
        const QString message = s("Nothing to suggest right now. This gets more useful once there's a bit more history "
                                  "to read \u2014 it only ever looks at when you've actually finished things.");
        m_lines << message;
        const QFont font = l.font(13);
        constexpr int kFlags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;
        // The message is measured with the font, flags and width it is drawn with, so the box fits
        // its wrapped lines. Taking 56 off the width leaves 28 on either side.
        const QRectF fits = QFontMetricsF(font).boundingRect(QRectF(0, 0, width - 56, 1000), kFlags, message);
        const QRectF r(28, y + 14, width - 56, fits.height());
        body.paintWith([=](QPainter& p) {
            p.setFont(font);
            p.setPen(theme::color(c.textFaint));
            p.drawText(r, kFlags, message);
        });
        y = r.bottom() + 14;
    }
    return y;
}

// Without a context nothing opens. Otherwise this task goes on until openPalette() has finished.
Task<void> showEnergyReview(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new EnergyReview(context));
}

} // namespace tavrin::widgets::palette
