/*
 * Shows the pinned notes as cards in centred rows above an add button and writes each edit to the
 * task repository. PinBoard::rebuild() reads the pins, reuses or makes a PinCard for each and sets
 * the sizes; typing, folding and removal go from the card to the repository, and the outcome
 * arrives with a later rebuild(). A card whose height changes asks the board to rebuild, since
 * flow() places cards by their size hints.
 */
#include "widgets/hero/pin_board.h"

#include "platform/base/quit_steps.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "widgets/hero/hero_grid.h"
#include "widgets/hero/stat_pill.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kLeft = 10;
constexpr double kTop = 7;
constexpr double kRight = 6;
constexpr double kBottom = 8;
constexpr double kAction = 20;
constexpr Glyph kPushPin = Glyph(0xf10d);
constexpr Glyph kFoldUp = Glyph(0xe5d6);
constexpr Glyph kUnfold = Glyph(0xe5d7);

double lineHeight() { return std::ceil(12 * 1.35); }

std::shared_ptr<state::TaskRepository> repoOf(QWidget* w)
{
    return ProviderScope::of(w).container().read(state::taskRepositoryProvider);
}

// The nearest enclosing widget of type T, or null. The search starts at the parent, so w itself
// does not match.
template <typename T>
T* ancestor(QWidget* w)
{
    for (QWidget* up = w ? w->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* found = qobject_cast<T*>(up))
            return found;
    return nullptr;
}

} // namespace

// ---- a card ----

PinCard::PinCard(const data::Pin& pin, QWidget* parent)
    : HeroPaintedTile(parent), m_pin(pin), m_field(bareNoteField(this, s("pinField"), s("Note to self…")))
{
    setObjectName(s("PinCard"));
    setFixedWidth(kWidth);
    // On the card's own colour: white ink whatever the theme.
    inkField(m_field, Qt::white, QColor(255, 255, 255, 70));
    m_field->setPlainText(pin.body);
    m_field->setVisible(!pin.collapsed);
    // Connected after the first setPlainText, so filling a new card does not count as typing and
    // writes nothing back.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { typed(); });
    fitField();
}

// Scales each channel by 0.68: red 200, green 100, blue 50 become 136, 68, 34. The colour's own
// alpha is replaced by 0.92.
QColor PinCard::fillOf(quint32 color)
{
    const QColor c = QColor::fromRgba(color);
    QColor out(int(std::lround(c.red() * 0.68)), int(std::lround(c.green() * 0.68)), int(std::lround(c.blue() * 0.68)));
    out.setAlphaF(0.92f);
    return out;
}

void PinCard::setPin(const data::Pin& pin)
{
    const bool collapsedChanged = pin.collapsed != m_pin.collapsed;
    m_pin = pin;
    // The echo of the card's own writes, and changes made elsewhere while it
    // is being typed in, leave the field alone.
    if (!m_field->hasFocus() && m_field->toPlainText() != pin.body) {
        // setPlainText emits textChanged, which runs typed(); the flag lets it refit the card
        // without writing the row back.
        m_syncing = true;
        m_field->setPlainText(pin.body);
        m_syncing = false;
    }
    if (collapsedChanged) {
        m_field->setVisible(!pin.collapsed);
        if (!pin.collapsed)
            m_field->setPlainText(pin.body);
    }
    fitField();
    relayout();
}

QString PinCard::collapsedText() const { return m_pin.body.isEmpty() ? s("Empty note") : m_pin.body; }

void PinCard::typed()
{
    fitField();
    if (m_syncing)
        return;
    m_pin.body = m_field->toPlainText();
    holdUntilQuit(s("writing a pin"), repoOf(this)->setPinText(m_pin.id, m_pin.body));
}

// Leaves m_pin as it is: the field, the glyph and the height change when the stored row comes back
// through setPin().
void PinCard::toggleCollapsed()
{
    holdUntilQuit(s("rolling a pin"), repoOf(this)->setPinCollapsed(m_pin.id, !m_pin.collapsed));
}

void PinCard::remove() { holdUntilQuit(s("removing a pin"), repoOf(this)->deletePin(m_pin.id)); }

void PinCard::fitField()
{
    // The width left of the two buttons: 168 - 10 - 6 - 40 - 2 = 110 px. Text is wrapped to it to
    // count the lines; a note longer than four still gets four.
    const double fieldWidth = kWidth - kLeft - kRight - 2 * kAction - 2;
    const int lines =
        m_pin.collapsed ? 1 : std::clamp(wrappedLines(m_field->toPlainText(), m_field->font(), fieldWidth), 1, 4);
    // Taken before m_lines changes, since sizeHint() is computed from it. Asking for a rebuild
    // just when the size differs also ends the circle of rebuild(), setPin() and fitField().
    const QSize before = sizeHint();
    m_lines = lines;
    m_field->setGeometry(QRectF(kLeft, kTop, fieldWidth, m_lines * lineHeight()).toRect());
    if (sizeHint() != before) {
        setFixedHeight(sizeHint().height());
        // The board lays its rows out again for the new height.
        if (PinBoard* board = ancestor<PinBoard>(this))
            board->requestRebuild();
    }
}

// One line gives 7 + 17 + 8 = 32 px, four give 7 + 68 + 8 = 83.
QSize PinCard::sizeHint() const { return {kWidth, int(std::ceil(kTop + std::max<double>(m_lines * lineHeight(), 16) + kBottom))}; }

// Puts the buttons at x 142 (remove) and 122 (fold), right of the field's end at 120. The fold
// tooltip is taken as text here, so a changed state needs another layOut().
void PinCard::layOut()
{
    const double x = kWidth - kRight - kAction;
    addHit(s("remove"), QRectF(x, kTop - 3, kAction, kAction), s("Remove pin"), [this] { remove(); });
    addHit(s("fold"), QRectF(x - kAction, kTop - 3, kAction, kAction), foldTooltip(), [this] { toggleCollapsed(); });
}

void PinCard::paintEvent(QPaintEvent* event)
{
    HeroPaintedTile::paintEvent(event);
    // A new, empty pin is ready for typing once it shows.
    if (!m_focusAsked) {
        // Asked once per card, so a note emptied later does not pull the focus back. The focus is
        // set from the event loop, not inside painting, and visibility is checked then because the
        // card may have been hidden meanwhile.
        m_focusAsked = true;
        if (m_pin.body.isEmpty() && !m_pin.collapsed)
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && m_field->isVisible())
                    m_field->setFocus(Qt::OtherFocusReason);
            });
    }
}

void PinCard::paintContent(QPainter& p)
{
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = QColor::fromRgba(quint32(m_pin.colorValue));
    border.setAlphaF(0.7f);
    p.setPen(QPen(border, 1));
    p.setBrush(fillOf(quint32(m_pin.colorValue)));
    p.drawRoundedRect(box, 10, 10);
    if (m_pin.collapsed)
        drawLine(p, QRectF(kLeft, kTop, kWidth - kLeft - kRight - 2 * kAction - 2, 16), collapsedText(),
                 pill_font::body(12), QColor(255, 255, 255, m_pin.body.isEmpty() ? 140 : 235));
    for (const Hit& h : hits()) {
        if (hovered() == h.key) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawEllipse(h.rect.center(), 13, 13);
        }
        const Glyph glyph = h.key == s("remove") ? Glyph::close : (m_pin.collapsed ? kUnfold : kFoldUp);
        paintGlyph(p, QRectF(h.rect.center().x() - 6.5, h.rect.center().y() - 6.5, 13, 13), glyph,
                   QColor(255, 255, 255, int(255 * 0.7)));
    }
}

// ---- the board ----

PinBoard::PinBoard(QWidget* parent) : ConsumerWidget(parent), m_region(new QWidget(this)), m_content(new QWidget(m_region))
{
    setObjectName(s("PinBoard"));
    setMaximumWidth(kMaxWidth);
    m_region->setObjectName(s("pinRegion"));
    // The region clips its child, the content widget, to the visible height. Until rebuild() finds
    // pins the board is just the 28 px add button.
    m_region->hide();
    setFixedHeight(sizeHint().height());
}

QList<PinCard*> PinBoard::cards() const
{
    QList<PinCard*> out;
    for (const QString& id : m_order)
        out.append(m_cards.value(id));
    return out;
}

QString PinBoard::addLabel() const { return m_order.isEmpty() ? s("Pin a note") : s("Pin another"); }

void PinBoard::addPin()
{
    // The repository is a parameter, not a capture: a coroutine keeps its parameters in its own
    // frame, while captures would go with the temporary lambda.
    holdUntilQuit(s("adding a pin"), [](std::shared_ptr<state::TaskRepository> repo) -> Task<void> {
        co_await repo->addPin();
    }(container().read(state::taskRepositoryProvider)));
}

double PinBoard::regionHeight() const { return m_order.isEmpty() ? 0 : std::min(m_flowHeight, kRegionMaxHeight); }

// Two rows of 83 px cards flow to 83 + 8 + 83 = 174 px, which leaves 174 - 132 = 42 px to scroll.
double PinBoard::maxScroll() const { return std::max(0.0, m_flowHeight - kRegionMaxHeight); }

// Centred under the region, or at the very top without pins. The width is a 13 px glyph, a 6 px
// gap, the label and 12 px on both sides. Painting and both mouse handlers use this rectangle, so
// they agree on where the button is.
QRectF PinBoard::addRect() const
{
    const double top = m_order.isEmpty() ? 0 : regionHeight() + 10;
    const QFont font = pill_font::body(12, QFont::DemiBold);
    const double w = 13 + 6 + QFontMetricsF(font).horizontalAdvance(addLabel()) + 24;
    return {(width() - w) / 2, top, w, kAddHeight};
}

// The height ends at the add button: 32 + 10 + 28 = 70 px with a single one-line card, at most 132
// + 10 + 28 = 170. Two or more pins ask for 420 px, enough for two cards side by side.
QSize PinBoard::sizeHint() const
{
    const double w = m_order.size() > 1 ? kMaxWidth : std::max<double>(PinCard::kWidth, 200);
    return {int(w), int(std::ceil(addRect().bottom()))};
}

void PinBoard::rebuild()
{
    const QList<data::Pin> pins = watch(state::pinsProvider).valueOr({});
    ++m_pulls;
    QHash<QString, PinCard*> kept;
    m_order.clear();
    for (const data::Pin& pin : pins) {
        // Taken out of the map, so what is left after the loop is the cards whose pins are gone. A
        // reused card keeps its field, with its focus and cursor.
        PinCard* card = m_cards.take(pin.id);
        if (card) {
            card->setPin(pin);
        } else {
            card = new PinCard(pin, m_content);
            card->show();
        }
        kept.insert(pin.id, card);
        m_order.append(pin.id);
    }
    for (PinCard* gone : std::as_const(m_cards))
        delete gone;
    m_cards = kept;
    // Comes after setPin(), which may change card heights, and before the clamp, since maxScroll()
    // depends on the new flow height.
    m_flowHeight = flow();
    m_scroll = std::clamp(m_scroll, 0.0, maxScroll());
    m_region->setVisible(!m_order.isEmpty());
    const QSize hint = sizeHint();
    if (minimumWidth() != hint.width() || height() != hint.height()) {
        setMinimumWidth(std::min(hint.width(), kMaxWidth));
        setFixedHeight(hint.height());
        updateGeometry();
        if (HeroPlacedTile* placed = ancestor<HeroPlacedTile>(this))
            placed->refit();
    }
    m_region->setGeometry(0, 0, width(), int(std::ceil(regionHeight())));
    m_content->setGeometry(0, int(-m_scroll), width(), int(std::ceil(m_flowHeight)));
    update();
}

// Fills a row, then centres it; its tallest card sets the row's height. At 420 px two cards take
// 168 + 8 + 168 = 344 and a third would need 520, so the two start at x 38 and 214.
double PinBoard::flow()
{
    const double w = std::max(width(), PinCard::kWidth);
    double top = 0;
    qsizetype i = 0;
    while (i < m_order.size()) {
        // As many cards as fit in the row, centred.
        qsizetype n = 0;
        double rowWidth = 0;
        double rowHeight = 0;
        while (i + n < m_order.size()) {
            const double next = rowWidth + (n > 0 ? kGap : 0) + PinCard::kWidth;
            if (n > 0 && next > w)
                break;
            rowWidth = next;
            rowHeight = std::max<double>(rowHeight, m_cards.value(m_order.at(i + n))->sizeHint().height());
            ++n;
        }
        double x = (w - rowWidth) / 2;
        for (qsizetype k = 0; k < n; ++k) {
            PinCard* card = m_cards.value(m_order.at(i + k));
            card->setGeometry(QRectF(x, top, PinCard::kWidth, card->sizeHint().height()).toRect());
            x += PinCard::kWidth + kGap;
        }
        top += rowHeight + kGap;
        i += n;
    }
    return m_order.isEmpty() ? 0 : top - kGap;
}

void PinBoard::resizeEvent(QResizeEvent*)
{
    m_flowHeight = flow();
    m_region->setGeometry(0, 0, width(), int(std::ceil(regionHeight())));
    m_content->setGeometry(0, int(-m_scroll), width(), int(std::ceil(m_flowHeight)));
}

void PinBoard::wheelEvent(QWheelEvent* event)
{
    // Without anything to scroll the event is left to the parent. Otherwise the board keeps it,
    // even at either end, and moves 30 px per notch of 120.
    if (maxScroll() <= 0)
        return event->ignore();
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 120.0 * 30, 0.0, maxScroll());
    m_content->move(0, int(-m_scroll));
    event->accept();
}

void PinBoard::mousePressEvent(QMouseEvent* event)
{
    // A press elsewhere is passed on to the parent. The pin is added on release, and just if both
    // press and release fall on the button, so sliding off cancels it.
    m_pressed = event->button() == Qt::LeftButton && addRect().contains(event->position());
    if (!m_pressed)
        return event->ignore();
    event->accept();
}

void PinBoard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = m_pressed && addRect().contains(event->position());
    m_pressed = false;
    if (!tapped)
        return event->ignore();
    event->accept();
    addPin();
}

void PinBoard::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors colors = read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF add = addRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::withOpacity(colors.glassInk, 0.12), 1));
    p.setBrush(QColor(0, 0, 0, int(255 * 0.20)));
    p.drawRoundedRect(add, 8, 8);
    paintGlyph(p, QRectF(add.left() + 12, add.center().y() - 6.5, 13, 13), kPushPin,
               theme::withOpacity(colors.glassInk, 0.85));
    drawLine(p, QRectF(add.left() + 12 + 13 + 6, add.top(), add.width() - 12 - 13 - 6, add.height()), addLabel(),
             pill_font::body(12, QFont::DemiBold), theme::withOpacity(colors.glassInk, 0.9));
}

} // namespace tavrin::widgets
