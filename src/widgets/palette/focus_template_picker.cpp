/*
 * Builds the sheet that starts a focus session and lays the session onto the timeline. One layout
 * pass fills the sheet's body with paint steps and hit areas, for the ready-made templates and for
 * the user's own numbers. A hit leads through start to run, which has the repository create the
 * blocks, closes the sheet, selects the first block and centres the timeline on the session. The
 * steppers write straight into the three counts and lay the body out again, so the numbers, their
 * limits and the total stay in step.
 */
#include "widgets/palette/focus_template_picker.h"

#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kSide = 16;
constexpr double kRowHeight = 50;
constexpr double kGroupHeight = 28;
constexpr Glyph kMinusGlyph = Glyph::remove;
constexpr Glyph kPlusGlyph = Glyph::add;

// The division comes before the conversion, so an integer count drops part minutes: 90 seconds
// give 1.
double minutesOf(Duration d) { return double(d.inMicroseconds() / 60000000); }

} // namespace

// ---- the session bar ----

QList<SessionBar::Segment> SessionBar::segments(const models::FocusTemplate& focus, const QRectF& rect)
{
    // A count of zero or less is drawn as one round, so there is at least one segment.
    const int rounds = std::max(1, focus.rounds);
    const double work = std::max(0.0, minutesOf(focus.work));
    const double rest = std::max(0.0, minutesOf(focus.rest));
    // A break stands between rounds, so a single round has none, whatever its rest length.
    const bool breaks = rounds > 1 && rest > 0;
    // A break has a gap on both sides: 4 rounds give 3 breaks and 6 gaps.
    const int gaps = breaks ? 2 * (rounds - 1) : 0;
    const double minutes = rounds * work + (breaks ? (rounds - 1) * rest : 0);
    // The gaps come off the width before the minutes share it. For 4 rounds of 25 and 5 in 108 px:
    // 115 minutes, 6 gaps taking 9 px, 99 px left, so about 0.86 px a minute, a sprint about 21.5
    // px wide and a break about 4.3.
    const double room = std::max(0.0, rect.width() - gaps * kGap);
    // With no minutes at all the segments get zero width instead of a division by zero.
    const double perMinute = minutes > 0 ? room / minutes : 0;
    QList<Segment> out;
    double x = rect.left();
    for (int i = 0; i < rounds; ++i) {
        out.append({QRectF(x, rect.top(), work * perMinute, rect.height()), false});
        x += work * perMinute;
        if (breaks && i + 1 < rounds) {
            x += kGap;
            out.append({QRectF(x, rect.top(), rest * perMinute, rect.height()), true});
            x += rest * perMinute + kGap;
        }
    }
    return out;
}

// Save and restore give the caller its pen, brush and render hint back.
void SessionBar::paint(QPainter& p, const QRectF& rect, const models::FocusTemplate& focus, const views::Look& look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const Segment& segment : segments(focus, rect)) {
        p.setBrush(segment.rest ? theme::withOpacity(look.colors.accentAlt, 0.45) : theme::color(look.colors.accent));
        p.drawRoundedRect(segment.rect, 2, 2);
    }
    p.restore();
}

// ---- the sheet ----

const FocusStepper& FocusTemplatePicker::workStepper()
{
    // A static, so its address stays good for the closures of layOut, which keep a pointer to it.
    // The step is added to the value and then clamped: from 5 a minus gives 1, and the next plus
    // gives 6, not 5.
    static const FocusStepper stepper{s("work"), s("m"), 1, 180, 5};
    return stepper;
}

const FocusStepper& FocusTemplatePicker::breakStepper()
{
    // Zero is allowed here and means no breaks: the bar then draws the sprints alone.
    static const FocusStepper stepper{s("break"), s("m"), 0, 60, 1};
    return stepper;
}

const FocusStepper& FocusTemplatePicker::roundsStepper()
{
    static const FocusStepper stepper{s("rounds"), QString(), 1, 12, 1};
    return stepper;
}

FocusTemplatePicker::FocusTemplatePicker(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("FocusTemplatePicker"));
    QVBoxLayout* layout = sheetColumn(this);
    // Enter starts nothing: a session starts only from a row or "Start".
    m_topic = new PaletteField(s("What are you working on? (optional)"), Glyph::flame,
                               {[](const QString&) {}, [] {}, [] {}, [] {}}, look(), this);
    m_topic->setIconColor(theme::color(look().colors.accent));
    layout->addWidget(m_topic);
    layout->addWidget(makePaletteDivider(look(), this));
    m_body = new SheetBody(look(), [this](SheetBody& body, double width) { return layOut(body, width); }, this);
    layout->addWidget(new SheetScroll(m_body, kPanelMaxHeight, this), 1);
    layout->addWidget(new PaletteFooter(
        s("Sprints and breaks land as normal blocks \u2014 drag, split or delete them like anything else"), look(), this));
    m_body->relayout();
}

// Cuts the time down to its minute and adds one. 10:15:20 gives 10:16:00, and so does 10:15:00
// exactly, so the start lies after now in both cases.
DateTime FocusTemplatePicker::sessionStart(const DateTime& now)
{
    const std::int64_t minute = 60LL * 1000000;
    const std::int64_t us = now.microsecondsSinceEpoch();
    // The remainder is brought into 0 to one minute less a microsecond, because % follows the sign
    // of the time. One microsecond before the epoch gives 59999999 and so floors to a full minute
    // before it, not to the epoch.
    const std::int64_t floored = us - ((us % minute) + minute) % minute;
    return DateTime::fromMicrosecondsSinceEpoch(floored + minute, now.isUtc());
}

// Made anew from the three counts at each call, so the total shown and the session started agree.
models::FocusTemplate FocusTemplatePicker::custom() const
{
    return models::customFocusTemplate(Duration::fromMinutes(m_work), Duration::fromMinutes(m_rest), m_rounds);
}

QString FocusTemplatePicker::customTotalText() const
{
    return s("Total ") + models::formatDuration(custom().total());
}

void FocusTemplatePicker::start(const models::FocusTemplate& focus)
{
    // The rows and the custom button share one key, so a second tap on another template is held
    // off as well. The template is copied, since the caller's reference may end before the work
    // does.
    m_body->once(s("start"), s("starting a focus session"), [this, focus]() { return run(focus); })();
}

// The template comes by value because the coroutine outlives the call that began it.
Task<void> FocusTemplatePicker::run(models::FocusTemplate focus)
{
    // The sheet can be destroyed while the blocks are being written, so it is looked at through a
    // guarded pointer afterwards.
    QPointer<FocusTemplatePicker> self(this);
    ProviderContainer* c = &container();
    // Taken once before the wait: the blocks and the centring below use the same start, however
    // long the write takes.
    const DateTime start = sessionStart(DateTime::now());
    const QString topic = m_topic->text();
    const std::shared_ptr<state::TaskRepository> repo = c->read(state::taskRepositoryProvider);
    const QList<data::TaskBlock> made = co_await repo->createFocusSession(start, focus, topic);
    // If the sheet is gone or closed by now, or nothing was made, the selection and the view stay
    // as they are.
    if (!self || !self->isOpen() || made.isEmpty())
        co_return;
    // After this no member is touched: the rest goes through the container pointer and locals.
    self->close();
    c->read(state::selectionProvider.notifier()).selectOnly(made.first().id);
    // The middle of the session: 115 minutes from 10:00 centre on 10:57:30.
    c->read(state::timelineViewportProvider.notifier()).centerOn(start + focus.total() / 2);
}

// Works down the sheet with y as the running top edge and returns the height used. The paint steps
// run after this returns, so they capture copies and not references to locals.
double FocusTemplatePicker::layOut(SheetBody& body, double width)
{
    const views::Look& l = look();
    const auto& c = l.colors;
    double y = 6;
    const auto group = [&](const QString& text) {
        const QRectF r(kSide, y, width - 2 * kSide, kGroupHeight);
        body.paintWith([r, text, font = sectionFont(l), ink = c.textFaint](QPainter& p) {
            views::drawLine(p, r.adjusted(0, 8, 0, 0), text.toUpper(), font, theme::color(ink));
        });
        y += kGroupHeight;
    };
    const auto row = [&](const models::FocusTemplate& focus) {
        const QRectF r(8, y, width - 16, kRowHeight);
        body.paintWith([r, focus, l](QPainter& p) {
            const auto& c = l.colors;
            const QRectF inner = r.adjusted(10, 7, -10, -7);
            const QRectF bar(inner.right() - SessionBar::kWidth, inner.center().y() - SessionBar::kHeight / 2,
                             SessionBar::kWidth, SessionBar::kHeight);
            const double textRight = bar.left() - 14;
            const QFont nameFont = l.font(14, QFont::DemiBold);
            // A long name is cut short of the bar, and the total starts 8 px after the name's end.
            const double nameWidth = std::min(textWidth(focus.name, nameFont) + 1, textRight - inner.left());
            const QRectF first(inner.left(), inner.top(), inner.width(), inner.height() / 2);
            views::drawLine(p, QRectF(first.left(), first.top(), nameWidth, first.height()), focus.name, nameFont,
                            theme::color(c.text));
            views::drawLine(p, QRectF(first.left() + nameWidth + 8, first.top(), textRight - nameWidth - 8 - inner.left(),
                                      first.height()),
                            models::formatDuration(focus.total()), l.font(12, QFont::DemiBold), theme::color(c.accentAlt));
            views::drawLine(p, QRectF(inner.left(), inner.center().y(), textRight - inner.left(), inner.height() / 2),
                            focus.blurb + s(" \u00b7 ") + focus.rhythm(), l.font(11), theme::color(c.textFaint));
            SessionBar::paint(p, bar, focus, l);
        });
        body.addHit(s("template:") + focus.id, r, [this, focus] { start(focus); });
        y += kRowHeight;
    };
    const QList<models::FocusTemplate>& all = models::builtInFocusTemplates();
    group(s("How long have you got?"));
    // The order of the built-in list decides the group: its first four are the lengths, whatever
    // follows goes under the rhythms. A shorter list just ends early.
    for (int i = 0; i < 4 && i < all.size(); ++i)
        row(all.at(i));
    y += 6;
    group(s("Or pick a rhythm"));
    for (int i = 4; i < all.size(); ++i)
        row(all.at(i));
    y += 6;
    group(s("Your own"));

    // The three steppers, wrapping onto a second line when narrow.
    struct Entry {
        const FocusStepper* stepper;
        int* value;
    };
    const Entry entries[] = {{&workStepper(), &m_work}, {&breakStepper(), &m_rest}, {&roundsStepper(), &m_rounds}};
    const QFont labelFont = l.font(11);
    const QFont valueFont = l.font(12, QFont::DemiBold);
    double x = kSide;
    const double lineHeight = 28;
    y += 4;
    for (const Entry& entry : entries) {
        const FocusStepper& st = *entry.stepper;
        const double labelWidth = std::ceil(textWidth(st.label, labelFont)) + 6;
        // The label, then 18 for minus, 34 for the number and 18 for plus.
        const double total = labelWidth + 18 + 34 + 18;
        // A stepper that does not fit goes to the next line, unless it is already first on its
        // line, where wrapping would gain nothing.
        if (x + total > width - kSide && x > kSide) {
            x = kSide;
            y += lineHeight;
        }
        const double mid = y + lineHeight / 2;
        const int value = *entry.value;
        const QString shown = QString::number(value) + st.unit;
        const QRectF minus(x + labelWidth, mid - 9, 18, 18);
        const QRectF slot(minus.right(), mid - 10, 34, 20);
        const QRectF plus(slot.right(), mid - 9, 18, 18);
        const bool canMinus = st.canMinus(value);
        const bool canPlus = st.canPlus(value);
        body.paintWith([=, label = st.label](QPainter& p) {
            views::drawLine(p, QRectF(x, mid - 10, labelWidth, 20), label, labelFont, theme::color(c.textFaint));
            const auto tap = [&](const QRectF& r, Glyph glyph, bool on) {
                paintGlyph(p, QRectF(r.center().x() - 7.5, r.center().y() - 7.5, 15, 15), glyph,
                           on ? theme::color(c.textMuted) : theme::withOpacity(c.textFaint, 0.35));
            };
            tap(minus, kMinusGlyph, canMinus);
            views::drawLine(p, slot, shown, valueFont, theme::color(c.text), Qt::AlignCenter);
            tap(plus, kPlusGlyph, canPlus);
        });
        int* target = entry.value;
        const FocusStepper* stepper = entry.stepper;
        // Writes the count and lays out again, which refreshes the number, both buttons' limits
        // and the total.
        const auto change = [this, target](int next) {
            *target = next;
            m_body->relayout();
        };
        // At a limit the area is still registered, but with an empty function. The value is read
        // through the pointer when tapped, not when laid out.
        body.addHit(st.label + s(":minus"), minus,
                    canMinus ? std::function<void()>([change, stepper, target] { change(stepper->minus(*target)); })
                             : std::function<void()>());
        body.addHit(st.label + s(":plus"), plus,
                    canPlus ? std::function<void()>([change, stepper, target] { change(stepper->plus(*target)); })
                            : std::function<void()>());
        x += total + 18;
    }
    // y still stands at the top of the last stepper line, so that line's height is added here.
    y += lineHeight + 4;
    const QString totalText = customTotalText();
    const QString startLabel = s("Start");
    const double startWidth = miniButtonWidth(l, startLabel) + 8;
    const QRectF startRect(width - kSide - startWidth, y, startWidth, 26);
    body.paintWith([=](QPainter& p) {
        views::drawLine(p, QRectF(kSide, y, startRect.left() - kSide - 8, 26), totalText, l.font(12, QFont::DemiBold),
                        theme::color(c.textMuted));
        paintMiniButton(p, startRect, l, startLabel, c.accent, true, 0.12);
    });
    // The custom template is built at the tap, from the counts of that moment.
    body.addHit(s("custom:start"), startRect, [this] { start(custom()); });
    y += 26 + 12;
    return y;
}

Task<void> showFocusTemplates(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new FocusTemplatePicker(context));
}

} // namespace tavrin::widgets::palette
