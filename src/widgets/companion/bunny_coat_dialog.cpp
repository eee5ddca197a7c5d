/*
 * Builds the coat dialog around two hand-painted controls and treats its settings in two ways. A
 * colour goes through pick(), which updates the bunny, wheel, swatches and preview provider at
 * once and restarts a timer that ends in commit(). A tap on the edge or chat level goes straight
 * to the repository, and those controls change when the settings provider reports back through
 * showStored(). Closing runs the body of wrapUp() once, from done() or the destructor, to store a
 * pending colour and queue the clearing of the preview.
 */
#include "widgets/companion/bunny_coat_dialog.h"

#include "state/repository/task_repository.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/bunny_coat.h"
#include "widgets/companion/companion_view.h"
#include "widgets/controls/color_wheel.h"
#include "widgets/share/sheet_chrome.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::companion {

namespace {

using models::CompanionEdge;
using models::CompanionSettings;

QString s(const char* text) { return QString::fromUtf8(text); }

QColor argb(quint32 value) { return QColor::fromRgba(value); }

constexpr quint32 kMuted = 0xFF6E5B47;
constexpr int kMargin = 12;

QLabel* label(const QString& text, const QFont& font, quint32 colour, QWidget* parent)
{
    auto* out = new QLabel(text, parent);
    // Plain text keeps Qt from detecting and rendering markup in the string.
    out->setTextFormat(Qt::PlainText);
    out->setFont(font);
    out->setStyleSheet(s("color: %1; background: transparent;").arg(argb(colour).name()));
    return out;
}

// The order of the cells on screen, kept apart from the enum's numeric values.
constexpr std::array<CompanionEdge, 4> kEdgeOrder{CompanionEdge::gentle, CompanionEdge::spicy,
                                                   CompanionEdge::unfiltered, CompanionEdge::unhinged};

} // namespace

const std::array<CoatSwatch, 10> kCoatSwatches{{
    {"ivory", 0xFFF6ECD4},
    {"snow", 0xFFFFFFFF},
    {"ash", 0xFFD7D4CE},
    {"sand", 0xFFEFD9AE},
    {"clay", 0xFFE0B49A},
    {"rose", 0xFFF2C4CB},
    {"sage", 0xFFC9D8C0},
    {"sky", 0xFFC2D4E8},
    {"lilac", 0xFFD5C8E4},
    {"cocoa", 0xFFBE9A82},
}};

QString edgeLine(CompanionEdge edge)
{
    switch (edge) {
    case CompanionEdge::gentle: return s("tiny evil. mostly adorable.");
    case CompanionEdge::spicy: return s("scheming and sassy. no swearing.");
    case CompanionEdge::unfiltered: return s("swears at you, lovingly. 17+ vibes.");
    case CompanionEdge::unhinged: return s("chaotic gremlin. R+. you asked for this.");
    }
    // Reached by a value outside the enum, for instance one cast from an integer; it reads like
    // spicy.
    return s("scheming and sassy. no swearing.");
}

QString chatLine(qint64 level)
{
    switch (level) {
    case 0: return s("only speaks when poked or praised.");
    case 2: return s("says something every half a minute or so.");
    // Any level other than 0 and 2 gets the text for Normal.
    default: return s("speaks up every minute or two.");
    }
}

// ---- swatches ----

CoatSwatchRow::CoatSwatchRow(quint32 chosen, std::function<void(quint32)> onPick, QWidget* parent)
    : QWidget(parent), m_chosen(chosen), m_onPick(std::move(onPick))
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets a layout ask heightForWidth(), so a narrow row gets the height its wrapped lines need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    layOut();
}

void CoatSwatchRow::setChosen(quint32 chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QRectF CoatSwatchRow::swatchRect(int index) const
{
    const int count = int(kCoatSwatches.size());
    // n swatches need n * 29 - 7 px, hence the extra gap in the division. A width of 200 gives 207
    // / 29 = 7 per row; the second row then holds 3, is 80 px wide and starts at 60. At least one
    // per row avoids a division by zero below.
    const int perRow = std::max(1, (width() + kGap) / (kSide + kGap));
    const int row = index / perRow;
    const int inRow = std::min(perRow, count - row * perRow);
    const double rowWidth = inRow * kSide + (inRow - 1) * kGap;
    const double left = (width() - rowWidth) / 2;
    return QRectF(left + (index % perRow) * (kSide + kGap), row * (kSide + kGap), kSide, kSide);
}

int CoatSwatchRow::heightForWidth(int width) const
{
    const int perRow = std::max(1, (width + kGap) / (kSide + kGap));
    // Rounds up, so a part-filled row counts: 10 swatches at 7 per row make 2 rows, and 2 * 22 + 7
    // + 2 = 53 px.
    const int rows = (int(kCoatSwatches.size()) + perRow - 1) / perRow;
    return rows * kSide + (rows - 1) * kGap + 2;
}

QSize CoatSwatchRow::sizeHint() const
{
    const int count = int(kCoatSwatches.size());
    return {count * kSide + (count - 1) * kGap, kSide + 2};
}

// The hit areas hold rectangles computed for the present width, so they must be rebuilt after
// every resize or taps would land on the old positions.
void CoatSwatchRow::layOut()
{
    m_hits.clear();
    for (int i = 0; i < int(kCoatSwatches.size()); ++i) {
        const CoatSwatch& swatch = kCoatSwatches[std::size_t(i)];
        const quint32 colour = swatch.colour;
        m_hits.add({s(swatch.name), swatchRect(i), s(swatch.name), [this, colour] {
                        if (m_onPick)
                            m_onPick(colour);
                    }});
    }
}

bool CoatSwatchRow::event(QEvent* event)
{
    // The swatches are painted areas and not child widgets, so the tooltip is looked up by
    // position. The rectangle passed along makes Qt hide the tip once the pointer leaves that
    // swatch.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const HitRect* hit = m_hits.at(help->pos()))
            QToolTip::showText(help->globalPos(), hit->tooltip, this, hit->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void CoatSwatchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(kCoatSwatches.size()); ++i) {
        const CoatSwatch& swatch = kCoatSwatches[std::size_t(i)];
        // Compares the full ARGB value, so a wheel colour that equals no swatch leaves all of them
        // with the faint ring.
        const bool chosen = swatch.colour == m_chosen;
        const double ring = chosen ? 2 : 1;
        QColor edge = argb(BunnyCoatDialog::kInk);
        if (!chosen)
            edge.setAlphaF(0.18f);
        p.setPen(QPen(edge, ring));
        p.setBrush(argb(swatch.colour));
        // A pen is centred on its outline; moving in by half its width keeps the whole ring inside
        // the swatch's rectangle.
        const double inset = ring / 2;
        p.drawEllipse(swatchRect(i).adjusted(inset, inset, -inset, -inset));
    }
}

void CoatSwatchRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void CoatSwatchRow::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void CoatSwatchRow::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

// ---- segmented choice ----

SegmentedChoice::SegmentedChoice(QList<Option> options, int current, std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_current(current), m_onPick(std::move(onPick))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(28);
    layOut();
}

// Repaints without calling m_onPick, so showing a stored value cannot trigger another write.
void SegmentedChoice::setCurrent(int value)
{
    if (value == m_current)
        return;
    m_current = value;
    update();
}

QRectF SegmentedChoice::cellRect(int index) const
{
    constexpr double kGap = 3;
    const auto n = double(m_options.size());
    // The gaps come off first and the rest is shared: 286 px with 4 options gives (286 - 9) / 4 =
    // 69.25 px a cell, and the third starts at 144.5. With no options the width is 0 and nothing
    // is divided.
    const double cell = n > 0 ? (width() - kGap * (n - 1)) / n : 0;
    return QRectF(index * (cell + kGap), 0, cell, height());
}

QSize SegmentedChoice::sizeHint() const { return {240, 28}; }

void SegmentedChoice::layOut()
{
    m_hits.clear();
    for (int i = 0; i < m_options.size(); ++i) {
        const int value = m_options[i].value;
        // A tap reports the value and leaves m_current alone; the highlight moves when the owner
        // calls setCurrent().
        m_hits.add({m_options[i].label, cellRect(i), QString(), [this, value] {
                        if (m_onPick)
                            m_onPick(value);
                    }});
    }
}

void SegmentedChoice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QColor ink = argb(BunnyCoatDialog::kInk);
    const QColor cream = argb(BunnyCoatDialog::kCream);
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF r = cellRect(i).adjusted(0.6, 0.6, -0.6, -0.6);
        const bool current = m_options[i].value == m_current;
        p.setPen(QPen(ink, 1.2));
        p.setBrush(current ? QBrush(ink) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(r, 6, 6);
        p.setPen(current ? cream : ink);
        p.drawText(r, Qt::AlignCenter, m_options[i].label);
    }
}

void SegmentedChoice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void SegmentedChoice::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void SegmentedChoice::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

// ---- the dialog ----

BunnyCoatDialog::BunnyCoatDialog(QWidget* parent)
    : DialogFrame(parent, 8), m_ref(this), m_scope(&ProviderScope::of(parent)),
      m_chosen(container().read(state::companionSettingsProvider).colour)
{
    setObjectName(s("BunnyCoatDialog"));
    // The dialog deletes itself when closed, so whoever opens it must not delete it or keep a bare
    // pointer past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal by its barrier: the window beneath must still see the press
    // that closes the dialog.
    setModal(false);
    setWindowModality(Qt::NonModal);
    setFixedWidth(kWidth);

    // Each start() restarts the single shot, so a drag across the wheel leads to one write after
    // it pauses, not one per step.
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { commit(); });

    const CompanionSettings stored = container().read(state::companionSettingsProvider);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, 14, kMargin, 10);
    column->setSpacing(0);

    m_bunny = new CompanionView(s("happy"), 72, this);
    m_bunny->setAnimation(s("happy"), s("idle"));
    m_bunny->setCoat(m_chosen);
    column->addWidget(m_bunny, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto* title = label(s("dress the overlord"), m_look.font(15, QFont::Bold), kInk, this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* under = label(s("the scene shifts toward its colour"), m_look.font(11), kMuted, this);
    under->setAlignment(Qt::AlignHCenter);
    column->addWidget(under);
    column->addSpacing(10);

    // The wheel and the swatches share pick(), which keeps both showing the same colour whichever
    // was used.
    m_wheel = new ColorWheel(m_chosen, [this](quint32 colour) { pick(colour); }, 150, this);
    column->addWidget(m_wheel, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    m_swatches = new CoatSwatchRow(m_chosen, [this](quint32 colour) { pick(colour); }, this);
    column->addWidget(m_swatches);
    column->addSpacing(14);

    const QFont heading = m_look.font(12, QFont::DemiBold);
    column->addWidget(label(s("how evil?"), heading, kInk, this));
    column->addSpacing(6);
    QList<SegmentedChoice::Option> edges;
    for (const CompanionEdge edge : kEdgeOrder)
        edges.append({int(edge), models::labelOf(edge)});
    // The option values are the enum's integers, cast back on a tap. The update changes just the
    // edge field, so this dialog's older copy of the other settings is not written over them.
    m_edges = new SegmentedChoice(
        edges, int(stored.edge),
        [this](int value) {
            const auto edge = CompanionEdge(value);
            fireAndLog(s("storing the bunny's edge"),
                       repository()->updateCompanionSettings([edge](CompanionSettings& settings) { settings.edge = edge; }));
        },
        this);
    column->addWidget(m_edges);
    column->addSpacing(5);
    m_edgeText = label(edgeLine(stored.edge), m_look.font(11), kMuted, this);
    column->addWidget(m_edgeText);
    column->addSpacing(12);

    column->addWidget(label(s("how chatty?"), heading, kInk, this));
    column->addSpacing(6);
    m_chats = new SegmentedChoice(
        {{0, s("Quiet")}, {1, s("Normal")}, {2, s("Chatty")}}, int(stored.bunnyChat),
        [this](int value) {
            const qint64 level = value;
            fireAndLog(s("storing how chatty the bunny is"),
                       repository()->updateCompanionSettings(
                           [level](CompanionSettings& settings) { settings.bunnyChat = level; }));
        },
        this);
    column->addWidget(m_chats);
    column->addSpacing(5);
    m_chatText = label(chatLine(stored.bunnyChat), m_look.font(11), kMuted, this);
    column->addWidget(m_chatText);
    column->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_done = new QPushButton(s("done"), this);
    m_done->setObjectName(s("BunnyCoatDone"));
    m_done->setFont(m_look.font(13, QFont::DemiBold));
    m_done->setStyleSheet(views::flatButtonStyle(kInk));
    m_done->setCursor(Qt::PointingHandCursor);
    connect(m_done, &QPushButton::clicked, this, [this] { accept(); });
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    // The choices show what is stored: a write that fails leaves them as
    // they were.
    m_ref.listen(state::companionSettingsProvider, [this](const CompanionSettings& settings) { showStored(settings); });
}

// Covers a dialog destroyed without done(), such as along with its parent; after done() the call
// to wrapUp() does nothing. The barrier is deleted directly because wrapUp() merely queues its
// deletion, and the QPointer is null if it has already gone.
BunnyCoatDialog::~BunnyCoatDialog()
{
    wrapUp();
    if (m_barrier)
        delete m_barrier.data();
}

// Leaves the colour out on purpose of the pick: a settings change from a tap must not replace a
// coat that is still waiting to be stored.
void BunnyCoatDialog::showStored(const CompanionSettings& settings)
{
    m_edges->setCurrent(int(settings.edge));
    m_edgeText->setText(edgeLine(settings.edge));
    m_chats->setCurrent(int(settings.bunnyChat));
    m_chatText->setText(chatLine(settings.bunnyChat));
}

void BunnyCoatDialog::pick(quint32 colour)
{
    m_chosen = colour;
    m_bunny->setCoat(colour);
    m_wheel->setColor(colour);
    m_swatches->setChosen(colour);
    container().read(theme::bunnyCoatPreviewProvider.notifier()).set(colour);
    // Restarts the wait: picks at 0, 200 and 400 ms lead to one commit at about 750 ms, with the
    // last colour.
    m_debounce.start();
}

void BunnyCoatDialog::commit()
{
    const quint32 colour = m_chosen;
    // Picking a colour and returning to the stored one, or closing with no pick, writes nothing.
    if (container().read(state::companionSettingsProvider).colour == colour)
        return;
    // The lambda takes the colour by value, so it does not depend on the dialog still existing.
    fireAndLog(s("storing the bunny's coat"), repository()->updateCompanionSettings(
                                                   [colour](CompanionSettings& settings) { settings.colour = colour; }));
}

void BunnyCoatDialog::wrapUp()
{
    // Both done() and the destructor come here; the flag is set in the same step as it is tested,
    // so the second call returns at once.
    if (std::exchange(m_closed, true))
        return;
    if (m_barrier)
        m_barrier->deleteLater();
    // Without a scope there are no providers left to read or to clear.
    if (!m_scope)
        return;
    // The pending pick is stored directly below, so the timer must not fire for it as well.
    m_debounce.stop();
    // This can run inside the destructor, where an escaping exception would end the program.
    try {
        commit();
    } catch (...) {
        debugLine(s("storing the bunny's coat"), std::current_exception());
    }
    // After the current frame, so that nothing that still draws this
    // frame's coat flickers back to the stored one first.
    QTimer::singleShot(0, m_scope.data(), [scope = m_scope] {
        try {
            scope->container().read(theme::bunnyCoatPreviewProvider.notifier()).set(std::nullopt);
        } catch (...) {
        }
    });
}

void BunnyCoatDialog::done(int result)
{
    // Runs before the base class closes the dialog, while its members and the scope are still
    // there to store the colour. The "done" button arrives here through accept().
    wrapUp();
    DialogFrame::done(result);
}

void BunnyCoatDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(argb(kInk), 1.8));
    p.setBrush(argb(kCream));
    // The inset is half the 1.8 px pen, so the border is not clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.9, 0.9, -0.9, -0.9), 8, 8);
}

void BunnyCoatDialog::place()
{
    // The size has to be settled first, since the position is the window's centre less half the
    // dialog. Without a parent window the dialog stays where it is.
    adjustSize();
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window)
        move(window->mapToGlobal(window->rect().center()) - rect().center());
}

void BunnyCoatDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // A repeated show keeps the barrier that exists, and a dialog already wrapped up gets none, as
    // nothing would remove it before destruction.
    if (window && !m_barrier && !m_closed)
        m_barrier = new SheetBarrier(window, this, argb(0x44000000)); // its press closes like "done"
    place();
}

Task<void> showBunnyCoatDialog(QPointer<QWidget> context)
{
    // The widget may be gone by the time the coroutine runs, in which case it ends with no dialog.
    if (!context)
        co_return;
    // The parent is the top-level window, so the dialog does not vanish if the widget that asked
    // for it is deleted.
    auto* dialog = new BunnyCoatDialog(context->window());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    co_await views::DialogAnswer(dialog);
}

} // namespace tavrin::widgets::companion
