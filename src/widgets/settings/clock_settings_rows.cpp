/*
 * Paints the clock settings as two widgets on one base, which holds the hit rects, the selected
 * keys, a cached height and the kept drawing, while each subclass supplies its values and its
 * layout. A change in a watched provider runs rebuild, which copies the values into members and
 * calls relayout. That lays out without a painter to collect hits and place the seconds field;
 * painting runs the same layOut again with a painter. Taps store a setting and leave the members
 * alone, so the rows change once the watched value does.
 */
#include "widgets/settings/clock_settings_rows.h"

#include "platform/base/async.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/atmosphere_providers.h"
#include "state/settings/companion_settings_provider.h"
#include "state/workspace/idle_clock.h"
#include "theme/app_colors.h"
#include "widgets/settings/card_parts.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/toolbar/toolbar_parts.h"
#include "widgets/settings/settings_panel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// paintSwitch takes its shape from the rect it is given, so these alone set the switch's size
// here, also for the smaller one scaled from them.
constexpr double kSwitchWidth = 34, kSwitchHeight = 20;

struct Fonts {
    QFont title, detail, small;
};
// Title and small text share the control font and differ in weight; detail is the text font at its
// own scaled size, held at 1 px or more because Qt refuses zero.
Fonts fonts(const theme::TextScale& scale)
{
    const ControlFonts c = controlFonts(scale);
    Fonts f;
    f.title = c.control;
    f.title.setWeight(QFont::DemiBold);
    f.detail = c.text;
    f.detail.setPixelSize(std::max(1, int(std::lround(scale.px(11.5)))));
    f.small = c.control;
    return f;
}

// A small choice: a faint accent fill when selected, else the line colour.
void paintChoice(QPainter& p, const QRectF& r, const QString& label, bool selected, const theme::TavrixColors& c,
                 const QFont& font)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(selected ? theme::color(c.accent) : theme::color(c.border), 1));
    p.setBrush(selected ? theme::withOpacity(c.accent, 0.18) : QColor(Qt::transparent));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.setFont(font);
    p.setPen(theme::color(selected ? c.text : c.textMuted));
    p.drawText(r, Qt::AlignCenter, label);
    p.restore();
}

// Reads the current tuning, lets `change` edit that copy and stores the whole struct, so untouched
// fields go back as they were read. The change runs before this returns; only the storing is left
// unawaited.
void storeTuning(ProviderContainer& c, const std::function<void(models::AmbientTuning&)>& change)
{
    models::AmbientTuning t = c.read(state::ambientTuningProvider);
    change(t);
    fireAndLog(s("storing the clock settings"), c.read(state::taskRepositoryProvider)->setAmbientTuning(std::move(t)));
}

QString presetLabel(int seconds)
{
    // 30 reads "30s" and 300 reads "5m". The division drops the remainder, so 90 would read "1m":
    // presets from a minute up need to be whole minutes.
    return seconds < 60 ? QString::number(seconds) + u's' : QString::number(seconds / 60) + u'm';
}

} // namespace

// ---- the painted body ----

ClockRows::ClockRows(QWidget* parent) : ConsumerWidget(parent)
{
    // The vertical Minimum policy makes the hinted height the least a layout should give, so the
    // lower rows aren't squeezed out.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Answers for widths the widget may not have, by running layOut without a painter and keeping the
// last answer. relayout sets the cached width to -1 when the content changes.
int ClockRows::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedWidth = width;
        auto* self = const_cast<ClockRows*>(this);
        // The trial layout adds its own hits and selected keys. Both are put back afterwards, or
        // taps would be tested against rects of a width that isn't on screen.
        const HitRectInput hits = m_hits;
        const QStringList selected = m_selected;
        // Rounded up so that a fraction of a pixel doesn't cut the last row: 47.2 becomes 48.
        m_cachedHeight = int(std::ceil(self->layOut(width, nullptr)));
        self->m_hits = hits;
        self->m_selected = selected;
    }
    return m_cachedHeight;
}

QSize ClockRows::sizeHint() const { return QSize(420, heightForWidth(std::max(width(), 420))); }

void ClockRows::addHit(QString key, QRectF rect, std::function<void()> onTap, bool selected, QString tooltip)
{
    // The key is copied here before the next statement moves it into the hit; the other way round
    // an empty key could be recorded.
    if (selected)
        m_selected << key;
    m_hits.add({std::move(key), rect, std::move(tooltip), std::move(onTap)});
}

bool ClockRows::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit* h = m_hits.at(help->pos());
        // A place without a hit, or a hit without a tip, also takes down a tip still showing from
        // a neighbour.
        if (h && !h->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), plainToolTip(h->tooltip), this, h->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return ConsumerWidget::event(event);
}

// To be called after any change of value or width. The cached height and the drawing are dropped
// first, since both come from the old state, and at the end the parent is told that the height may
// differ.
void ClockRows::relayout()
{
    m_hits.clear();
    m_selected.clear();
    m_cachedWidth = -1;
    m_drawn.forget();
    // Set for this pass alone, the one at the real width, so that height trials and paints leave
    // the child field where it is.
    m_placing = true;
    layOut(width(), nullptr);
    m_placing = false;
    updateGeometry();
    update();
}

void ClockRows::paintEvent(QPaintEvent* event)
{
    m_drawn.paint(*this, event->region(), [this](QPainter& p, const QRect& part) {
        m_paintedPart = QRectF(part);
        // layOut appends, so the lists are emptied before it runs again; otherwise each paint
        // would add the same hits once more.
        m_hits.clear();
        m_selected.clear();
        layOut(width(), &p);
        m_paintedPart = QRectF();
    });
}

// For changes of look only: the drawing is made anew, but hits and the cached height stay, unlike
// in relayout.
void ClockRows::redraw()
{
    m_drawn.forget();
    update();
}

void ClockRows::changeEvent(QEvent* event)
{
    ConsumerWidget::changeEvent(event);
    // Drawn with the widget's font and colours: drawn again with new ones.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange)
        redraw();
}

void ClockRows::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    // Switches and choices are placed from the right edge and text wraps to the width, so the hit
    // rects are stale after a resize.
    relayout();
}

void ClockRows::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void ClockRows::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

// ---- time format ----

ClockStyleToggle::ClockStyleToggle(QWidget* parent) : ClockRows(parent)
{
    setObjectName(s("ClockStyleToggle"));
}

QString ClockStyleToggle::subtitle() const
{
    return m_clock12 ? s("Clocks read 1:30, 9:00.") : s("Clocks read 13:30, 09:00.");
}

void ClockStyleToggle::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_clock12 = watch(state::companionSettingsProvider).clock12;
    // Comes last because layOut reads the members set above.
    relayout();
}

double ClockStyleToggle::layOut(double width, QPainter* p)
{
    const Fonts f = fonts(theme::textScaleOf(this));
    const QFontMetricsF tm(f.title), dm(f.detail), cm(f.small);
    // Both boxes take the width of the wider label, so they match whichever is selected.
    const double choiceW = std::max(cm.horizontalAdvance(s("12h")), cm.horizontalAdvance(s("24h"))) + 18;
    const double choiceH = cm.height() + 8;
    // Leaves 6 px between the boxes and 12 before them. At width 400 with boxes of 40, the text
    // ends at 302, 12h spans 314 to 354 and 24h 360 to 400.
    const double textW = std::max(40.0, width - 2 * choiceW - 6 - 12);
    if (p) {
        p->setFont(f.title);
        p->setPen(theme::color(m_colors.text));
        p->drawText(QPointF(0, tm.ascent()), s("Time format"));
    }
    const double sub = paintWrapped(p, QRectF(0, tm.height() + 2, textW, 0), subtitle(), f.detail,
                                 theme::color(m_colors.textMuted));
    // A short subtitle can't make the row lower than the boxes, which are centred in it.
    const double height = std::max(tm.height() + 2 + sub, choiceH);
    const QRectF twelve(width - 2 * choiceW - 6, (height - choiceH) / 2, choiceW, choiceH);
    const QRectF twentyFour(width - choiceW, twelve.top(), choiceW, choiceH);
    // Each box stores its own fixed value rather than flipping the current one, so tapping the
    // selected box again changes nothing. The value is captured by copy because the tap comes long
    // after this layout.
    auto choose = [this](bool twelveHours) {
        return [this, twelveHours] {
            fireAndLog(s("storing the time format"),
                       container().read(state::taskRepositoryProvider)->updateCompanionSettings(
                           [twelveHours](models::CompanionSettings& settings) { settings.clock12 = twelveHours; }));
        };
    };
    addHit(s("12h"), twelve, choose(true), m_clock12);
    addHit(s("24h"), twentyFour, choose(false), !m_clock12);
    if (p) {
        paintChoice(*p, twelve, s("12h"), m_clock12, m_colors, f.small);
        paintChoice(*p, twentyFour, s("24h"), !m_clock12, m_colors, f.small);
    }
    return height;
}

// ---- the top-panel clock ----

ClockWidgetSettings::ClockWidgetSettings(QWidget* parent) : ClockRows(parent)
{
    setObjectName(s("ClockWidgetSettings"));
    m_customSecCtrl = new QLineEdit(this);
    m_customSecCtrl->setObjectName(s("ClockCustomSeconds"));
    m_customSecCtrl->setMaxLength(4);
    m_customSecCtrl->setAlignment(Qt::AlignCenter);
    // The pattern accepts empty text on purpose: QLineEdit reports editingFinished only for
    // acceptable input, and an emptied field must still reach the commit, which puts the delay
    // back.
    m_customSecCtrl->setValidator(new QRegularExpressionValidator(QRegularExpression(s("[0-9]{0,4}")), m_customSecCtrl));
    m_customSecCtrl->setFrame(false);
    // Enter, or the focus leaving the field (a tap anywhere outside it).
    connect(m_customSecCtrl, &QLineEdit::editingFinished, this, [this] { _commitCustomSeconds(); });
    // Watches the field's own focus changes, which switch the application-wide filter on and off.
    m_customSecCtrl->installEventFilter(this);
    m_customSecCtrl->hide();
}

// While the field has the focus this filter also sits on the application, so a press on any of its
// widgets passes through here. Losing the focus takes it off again, so other events aren't
// filtered the rest of the time.
bool ClockWidgetSettings::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_customSecCtrl && type == QEvent::FocusIn) {
        qApp->installEventFilter(this);
    } else if (watched == m_customSecCtrl && type == QEvent::FocusOut) {
        qApp->removeEventFilter(this);
    } else if ((type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) && watched->isWidgetType() &&
               m_customSecCtrl->hasFocus()) {
        // Most of the panel takes no focus: a press there would leave it in
        // the field, and an emptied field empty.
        auto* on = static_cast<QWidget*>(watched);
        // Presses on the field or its children keep the focus. Elsewhere, clearing it makes the
        // field finish editing and commit, and the press still goes on to its target.
        if (on != m_customSecCtrl && !m_customSecCtrl->isAncestorOf(on))
            m_customSecCtrl->clearFocus();
    }
    return ClockRows::eventFilter(watched, event);
}

bool ClockWidgetSettings::customHighlighted() const
{
    // A typed delay equal to a preset lights that preset's chip and not the custom box.
    return std::find(std::begin(kPresets), std::end(kPresets), m_delay) == std::end(kPresets);
}

void ClockWidgetSettings::_commitCustomSeconds()
{
    const QString text = m_customSecCtrl->text().trimmed();
    bool ok = false;
    const qint64 typed = text.toLongLong(&ok);
    // Empty text isn't a number, so the field goes back to the delay in use and nothing is stored.
    if (!ok) {
        m_customSecCtrl->setText(QString::number(m_delay));
        return;
    }
    // Typing 5 gives 10 and typing 7200 gives 3600.
    const qint64 value = std::clamp<qint64>(typed, 10, 3600);
    // Written here and not left to rebuild, which sets the text only when the delay changes: with
    // a delay of 10, typing 5 is raised to 10, stores nothing, and would leave the 5 standing.
    m_customSecCtrl->setText(QString::number(value));
    // Enter and a later loss of focus can both commit the same number; the second then stores
    // nothing.
    if (value != m_delay)
        storeTuning(container(), [value](models::AmbientTuning& t) { t.idleClockTimeoutSeconds = value; });
}

void ClockWidgetSettings::switchClock(bool on)
{
    ProviderContainer& c = container();
    // An idle clock is left before the off value is stored. Switching on only stores the setting
    // and opens nothing here.
    if (!on)
        state::exitIdleClock(c);
    storeTuning(c, [on](models::AmbientTuning& t) { t.clockWidgetEnabled = on; });
}

void ClockWidgetSettings::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const models::AmbientTuning t = watch(state::ambientTuningProvider);
    m_enabled = t.clockWidgetEnabled;
    m_auto = t.idleClockAutoFullscreen;
    m_delay = t.idleClockTimeoutSeconds;
    m_style = t.clockStyle;
    m_24h = t.clock24h;
    m_seconds = t.clockShowSeconds;
    // The text is replaced only when the delay itself has changed, so a rebuild for a colour or
    // another setting doesn't wipe digits being typed.
    if (m_lastSeenDelay != m_delay) {
        m_lastSeenDelay = m_delay;
        m_customSecCtrl->setText(QString::number(m_delay));
    }
    // The field is a real child widget, so the painter's colours don't reach it. The ARGB form of
    // the name keeps the text colour's alpha.
    m_customSecCtrl->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
            .arg(theme::color(m_colors.text).name(QColor::HexArgb)));
    relayout();
}

// Runs down the card with y as the top of the next part and returns the full height. Parts that
// are switched off add neither height nor hits. Geometry must not depend on whether there is a
// painter, or taps would miss what is drawn.
double ClockWidgetSettings::layOut(double width, QPainter* p)
{
    const Fonts f = fonts(theme::textScaleOf(this));
    const ControlFonts cf = controlFonts(theme::textScaleOf(this));
    const QFontMetricsF tm(f.title), cm(f.small);
    const QColor muted = theme::color(m_colors.textMuted);
    double y = 0;

    // The header with its switch.
    const double textW = std::max(40.0, width - kSwitchWidth - 12);
    if (p) {
        p->setFont(f.title);
        p->setPen(theme::color(m_colors.text));
        p->drawText(QPointF(0, tm.ascent()), s("Top-panel aesthetic clock"));
    }
    const QString about =
        m_enabled ? s("Shows a compact clock in the top bar and smoothly turns the top canvas into an ambient timepiece "
                      "when idle \u2014 keeping your timeline visible below.")
                  : s("Top-panel aesthetic clock is turned off.");
    const double headerH = tm.height() + 2 + paintWrapped(p, QRectF(0, tm.height() + 2, textW, 0), about, f.detail, muted);
    const QRectF sw(width - kSwitchWidth, (headerH - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
    // Copied so that a tap asks for the opposite of what this layout showed, even if the member
    // has changed by then.
    const bool enabled = m_enabled;
    addHit(s("enabled"), sw, [this, enabled] { switchClock(!enabled); }, m_enabled);
    if (p)
        paintSwitch(*p, sw, m_enabled, m_colors);
    y = headerH;
    // Only the layout of the present width places the field.
    const bool place = placing();
    // Must come before the early return below, or the field would stay visible on a card that is
    // switched off.
    if (place)
        m_customSecCtrl->setVisible(m_enabled && m_auto);
    if (!m_enabled)
        return y;

    // Showing by itself.
    y += 12;
    const double small = 0.85;
    // The small switch is 28.9 by 17, with its right edge in line with the one in the header.
    const QRectF autoSw(width - kSwitchWidth * small, y, kSwitchWidth * small, kSwitchHeight * small);
    if (p) {
        p->setFont(f.small);
        p->setPen(theme::color(m_colors.text));
        p->drawText(QRectF(0, y, textW, autoSw.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    s("Auto-show on top panel when idle"));
        paintSwitch(*p, autoSw, m_auto, m_colors);
    }
    const bool autoOn = m_auto;
    addHit(s("auto"), autoSw,
           [this, autoOn] { storeTuning(container(), [autoOn](models::AmbientTuning& t) { t.idleClockAutoFullscreen = !autoOn; }); },
           m_auto);
    y += autoSw.height();

    // The delay.
    if (m_auto) {
        y += 10;
        QList<PolicyChip> chips;
        // Gets one entry more than the chips: the custom box is added last, so it wraps along with
        // them as one more item and its rect is the last one.
        QList<QSizeF> sizes;
        for (int seconds : kPresets) {
            chips.push_back({presetLabel(seconds), m_delay == seconds, [this, seconds] {
                                 storeTuning(container(), [seconds](models::AmbientTuning& t) {
                                     t.idleClockTimeoutSeconds = seconds;
                                 });
                             }});
            sizes.push_back(sizeOf(chips.back(), cf));
        }
        const double fieldW = 42;
        // The 20 is 10 px of padding at either end. With "Custom" 45 wide and "sec" 20, the box is
        // 141: the field runs from 63 to 105 and "sec" from 111 to 131.
        const QSizeF boxSize(cm.horizontalAdvance(s("Custom")) + 8 + fieldW + 6 + cm.horizontalAdvance(s("sec")) + 20,
                             sizes.isEmpty() ? 28 : sizes.first().height());
        sizes.push_back(boxSize);
        const QList<QRectF> rects = wrapRow(sizes, width);
        double bottom = 0;
        for (qsizetype i = 0; i < chips.size(); ++i) {
            const QRectF r = rects[i].translated(0, y);
            addHit(chips[i].label, r, chips[i].action, chips[i].selected);
            if (p)
                paintPolicyChip(*p, r, chips[i], m_colors, cf);
            bottom = std::max(bottom, r.bottom());
        }
        const QRectF box = rects.last().translated(0, y);
        bottom = std::max(bottom, box.bottom());
        const QRectF field(box.left() + 10 + cm.horizontalAdvance(s("Custom")) + 8, box.top() + 3, fieldW,
                           box.height() - 6);
        m_fieldRect = field;
        if (p) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(customHighlighted() ? theme::withOpacity(m_colors.accent, 0.75) : theme::color(m_colors.border), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
            p->setFont(f.small);
            p->setPen(muted);
            p->drawText(QRectF(box.left() + 10, box.top(), box.width(), box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        s("Custom"));
            p->drawText(QRectF(field.right() + 6, box.top(), box.right() - field.right() - 6, box.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, s("sec"));
            p->setPen(QPen(theme::color(m_colors.border), 1));
            p->drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p->restore();
        } else if (place) {
            // Done only without a painter, as moving a child while painting would ask for another
            // paint. The inset leaves the painted outline visible around the field.
            m_customSecCtrl->setGeometry(field.toAlignedRect().adjusted(2, 1, -2, -1));
            m_customSecCtrl->setFont(f.small);
        }
        y = bottom + 6;
        y += paintWrapped(p, QRectF(0, y, width, 0), s("Set any delay from 10s up to 3600s (1 hour)."), f.detail,
                       theme::color(m_colors.textFaint));
    }

    // Faces, hour display and seconds.
    y += 12;
    // The label is what the chip shows and the id is what is stored, and the two needn't match:
    // "Studio" stores "bold". Changing an id would leave settings stored under the old one with no
    // face selected.
    struct Face {
        const char* label;
        const char* id;
    };
    static const Face faces[] = {{"Editorial serif", "editorial"}, {"Minimal", "minimal"}, {"Glass flip", "glass"},
                                 {"Studio", "bold"}};
    QList<PolicyChip> chips;
    // Hit keys in step with the chips. They are kept apart because the hour chip's label changes
    // with its state while its key stays "hourMode".
    QList<QString> keys;
    for (const Face& face : faces) {
        const QString id = s(face.id);
        chips.push_back({s(face.label), m_style == id, [this, id] {
                             storeTuning(container(), [id](models::AmbientTuning& t) { t.clockStyle = id; });
                         }});
        keys.push_back(chips.back().label);
    }
    // Local copies for the taps, so each chip stores the opposite of what it showed when laid out.
    const bool h24 = m_24h, secs = m_seconds;
    chips.push_back({m_24h ? s("24-hour") : s("12-hour"), m_24h, [this, h24] {
                         storeTuning(container(), [h24](models::AmbientTuning& t) { t.clock24h = !h24; });
                     }});
    keys.push_back(s("hourMode"));
    chips.push_back({s("Seconds"), m_seconds, [this, secs] {
                         storeTuning(container(), [secs](models::AmbientTuning& t) { t.clockShowSeconds = !secs; });
                     }});
    keys.push_back(s("Seconds"));
    QList<QSizeF> sizes;
    for (const PolicyChip& chip : chips)
        sizes.push_back(sizeOf(chip, cf, width));
    const QList<QRectF> rects = wrapRow(sizes, width);
    double bottom = y;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        const QRectF r = rects[i].translated(0, y);
        addHit(keys[i], r, chips[i].action, chips[i].selected);
        if (p)
            paintPolicyChip(*p, r, chips[i], m_colors, cf);
        bottom = std::max(bottom, r.bottom());
    }
    y = bottom + 12;

    // Open it now.
    const Btn show{Glyph(0xe8b5), s("Show clock in top panel"), [this] { state::showTopPanelClock(container()); }};
    const QRectF br(QPointF(0, y), sizeOf(show, cf, width));
    addHit(show.label, br, show.action);
    if (p)
        paintBtn(*p, br, show, m_colors, cf);
    // The button is the last part, so its bottom is the card's height, with no margin added.
    return br.bottom();
}

// ---- the Appearance card ----

void registerClockSettingsRows()
{
    // Run once for each card built; the column stacks the time format above the clock settings, 16
    // px apart, and the body owns both. Setting a maker hands back the one it replaces, so an
    // earlier maker is found by swapping this one in and is then put back. This body is therefore
    // used only when none was set before.
    CardBodyMaker mine = [](QWidget* parent) -> QWidget* {
        auto* body = new QWidget(parent);
        body->setObjectName(s("ClockSettingsRows"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(new ClockStyleToggle(body));
        column->addWidget(new ClockWidgetSettings(body));
        return body;
    };
    // The Appearance card's own body, when it is there, holds the rows.
    if (CardBodyMaker earlier = setSettingsCardBody(SettingsCard::appearance, mine))
        setSettingsCardBody(SettingsCard::appearance, std::move(earlier));
}

} // namespace tavrin::widgets::settings
