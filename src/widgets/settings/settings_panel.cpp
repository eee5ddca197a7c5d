/*
 * Builds the settings panel, a fixed header over a scrolled column of centred cards, and decides
 * when Escape closes it. Card bodies come from a static table of makers, which the constructor
 * reads once, so setSettingsCardBody has to run before a panel is made. Heights travel upwards: a
 * card asks for a layout, CardColumn places its items again and prompts the scroll area to resize
 * the column. The close cross and Escape both turn off settingsOpenProvider, the state that stands
 * for the panel being open.
 */
#include "widgets/settings/settings_panel.h"

#include "platform/reactive/provider_scope.h"
#include "state/workspace/shell_flags.h"
#include "state/workspace/shell_state.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/ui_metrics.h"
#include "widgets/common/named_views.h"
#include "widgets/common/sheets.h"
#include "widgets/common/shortcuts.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/settings/local_data_actions.h"
#include "widgets/settings/local_data_card.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/theme/themed_surfaces.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <array>
#include <cmath>

namespace tavrin::widgets::settings {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kHeaderHeight = 52;
constexpr int kInset = 16;
constexpr double kCloseSize = 32;

// The table is built on first use, so a maker can be registered however early the call comes.
// Slots are indexed by the SettingsCard value and start empty.
std::array<CardBodyMaker, 5>& cardMakers()
{
    static std::array<CardBodyMaker, 5> makers;
    return makers;
}

// The title "Settings" in the heading face and the close cross.
class PanelHeader : public ConsumerWidget {
    Q_OBJECT

public:
    explicit PanelHeader(std::function<void()> onClose, QWidget* parent)
        : ConsumerWidget(parent), m_onClose(std::move(onClose)), m_colors(theme::TavrixColors::dark())
    {
        setMouseTracking(true);
    }

    // Painting, hovering, clicking, the tooltip and SettingsPanel::closeRect all use this rect, so
    // the cross can be moved here alone. In a header 52 high it starts at y = 10.
    QRectF closeRect() const
    {
        return QRectF(width() - kCloseSize, (height() - kCloseSize) / 2.0, kCloseSize, kCloseSize);
    }

protected:
    void rebuild() override
    {
        m_colors = watch(theme::appColorsProvider);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont title = theme::AppTheme::bodyFont(20);
        // The body font is the fallback: its family is replaced only if a display family is set.
        // The scaled pixel size and the weight are applied afterwards.
        if (const auto family = theme::AppTheme::currentDisplayFamily())
            title.setFamily(*family);
        title.setPixelSize(int(std::lround(theme::textScaleOf(this).px(20))));
        title.setBold(true);
        const QRectF close = closeRect();
        // Ends 12 px before the cross, so a long title is elided and doesn't run under it.
        const QRectF text(0, 0, std::max(0.0, close.left() - 12), height());
        p.setFont(title);
        p.setPen(theme::color(m_colors.text));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(title).elidedText(s("Settings"), Qt::ElideRight, text.width()));
        if (m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(m_colors.text, 0.08));
            p.drawEllipse(close);
        }
        paintGlyph(p, close.adjusted(7, 7, -7, -7), Glyph::close, theme::color(m_colors.textMuted));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const bool over = closeRect().contains(event->position());
        // Repaints only when the pointer crosses the edge of the cross, not on each move.
        if (over != m_hover) {
            m_hover = over;
            setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (closeRect().contains(event->position()) && m_onClose)
            m_onClose();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (closeRect().contains(help->pos()))
                QToolTip::showText(help->globalPos(), s("Close (Esc)"), this, closeRect().toAlignedRect());
            else
                QToolTip::hideText();
            return true;
        }
        return ConsumerWidget::event(event);
    }

private:
    std::function<void()> m_onClose;
    theme::TavrixColors m_colors;
    bool m_hover = false;
};

// The cards and the footer, each at most kMaxCardWidth wide and centred,
// kCardGap apart.
class CardColumn : public QWidget {
    Q_OBJECT

public:
    explicit CardColumn(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The order of the calls is the order from top to bottom. The item becomes a child of the
    // column and is deleted with it.
    void add(QWidget* item)
    {
        item->setParent(this);
        m_items.append(item);
        place();
    }
    const QList<QWidget*>& items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    // Each item adds its height and a gap, and the last gap is then taken off for the bottom
    // inset. Items of 100 and 200 give 16 + 100 + gap + 200 + 16. place has to add up the same
    // way, or the column would end too early or too late.
    int heightForWidth(int width) const override
    {
        const int w = itemWidth(width);
        int h = kInset;
        for (QWidget* item : m_items)
            h += heightOf(item, w) + SettingsPanel::kCardGap;
        return h - SettingsPanel::kCardGap + kInset;
    }
    QSize sizeHint() const override { return {SettingsPanel::kMaxCardWidth, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
            // A card grew or shrank: the scroll area sizes the column anew.
            for (QWidget* up = parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    // The column's direct parent is the viewport, hence the walk up to the nearest
                    // scroll area. The event is posted, so the area resizes the column after this
                    // event has been handled.
                    QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
                    break;
                }
        }
        return QWidget::event(event);
    }

private:
    // Leaves an inset on both sides: a column 300 wide gives items 268, or the maximum card width
    // if that is less. A column narrower than the insets gives 0.
    static int itemWidth(int width) { return std::max(0, std::min(SettingsPanel::kMaxCardWidth, width - 2 * kInset)); }
    static int heightOf(QWidget* item, int width)
    {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    void place()
    {
        const int w = itemWidth(width());
        const int x = (width() - w) / 2;
        int y = kInset;
        for (QWidget* item : std::as_const(m_items)) {
            const int h = heightOf(item, w);
            item->setGeometry(x, y, w, h);
            y += h + SettingsPanel::kCardGap;
        }
    }

    QList<QWidget*> m_items;
};

// The panel's contents on the popup surface.
class PanelBody : public QWidget {
    Q_OBJECT

public:
    PanelBody(QWidget* header, QScrollArea* scroll, QWidget* parent) : QWidget(parent), m_header(header), m_scroll(scroll)
    {
        header->setParent(this);
        scroll->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The same width rule as CardColumn::itemWidth, which keeps the title in line with the
        // cards. In a panel 600 high the scroll area starts at 60 and is 540 high.
        const int w = std::min(SettingsPanel::kMaxCardWidth, std::max(0, width() - 2 * kInset));
        m_header->setGeometry((width() - w) / 2, 8, w, kHeaderHeight);
        m_scroll->setGeometry(0, 8 + kHeaderHeight, width(), std::max(0, height() - 8 - kHeaderHeight));
    }

private:
    QWidget* m_header;
    QScrollArea* m_scroll;
};

} // namespace

QString cardTitle(SettingsCard card)
{
    switch (card) {
    case SettingsCard::account: return s("Account");
    case SettingsCard::appearance: return s("Appearance");
    case SettingsCard::focusSound: return s("Focus & Sound");
    case SettingsCard::notifications: return s("Notifications");
    case SettingsCard::integrations: return s("Integrations (MCP & API)");
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return {};
}

// Returns the maker it replaces, so a caller can put it back later. An empty maker leaves the card
// out of panels built afterwards; a panel that already exists keeps its cards.
CardBodyMaker setSettingsCardBody(SettingsCard card, CardBodyMaker maker)
{
    return std::exchange(cardMakers()[std::size_t(card)], std::move(maker));
}

SettingsPanel::SettingsPanel(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(s("SettingsPanel"));
    // Made without a parent, as is the scroll area; PanelBody adopts both below.
    m_header = new PanelHeader([this] { close(); }, nullptr);
    m_scroll = new QScrollArea;
    // A press on the column leaves the focus where it is.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The area sets the column's width to the viewport's and takes the height from its
    // heightForWidth.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new CardColumn(nullptr);
    m_column = column;
    m_scroll->setWidget(column);
    // Must follow setWidget, which turns the background fill on; set earlier, it would be undone
    // and the column would cover the popup surface.
    column->setAutoFillBackground(false);

    // Cards appear in the order of the enumeration. A slot without a maker, or a maker that
    // returns null, adds no card and leaves no space.
    for (int i = 0; i < 5; ++i) {
        const auto card = SettingsCard(i);
        if (const CardBodyMaker& make = cardMakers()[std::size_t(i)])
            if (QWidget* body = make(column))
                column->add(new SettingsSectionCard(cardTitle(card), body, column));
    }
    column->add(new SettingsSectionCard(s("Local Data"), new LocalDataCard(column), column));

    // Goes into the column without a card frame, so cards() passes over it.
    m_footer = new ControlColumn(column);
    m_footer->setObjectName(s("SettingsFooter"));
    // The button actions are kept in copies, so they hold a guarded pointer that turns null once
    // the panel is deleted.
    QPointer<SettingsPanel> self(this);
    m_footer->setRows({SpreadRow{s("Tavrin"),
                                 {{settings_glyph::school, s("Take the tour"),
                                   [self] {
                                       if (!self)
                                           return;
                                       // Taken while the panel is sure to exist. Turning the flag
                                       // off may take the panel away, so nothing after that line
                                       // uses self.
                                       ProviderContainer& c = self->container();
                                       c.read(state::settingsOpenProvider.notifier()).set(false);
                                       state::startProTour(c);
                                   }},
                                  {settings_glyph::keyboard, s("Shortcuts (F1)"), [self] {
                                       if (self)
                                           showSheet(Sheet::shortcutSheet, self);
                                   }}}}});
    column->add(m_footer);

    auto* body = new PanelBody(m_header, m_scroll, nullptr);
    m_surface = new ThemedPopupSurface(body, 18, this);
    // Watching the whole application lets Escape work wherever the focus is in the window; onKey
    // then sorts out the presses meant for something else.
    qApp->installEventFilter(this);
}

SettingsPanel::~SettingsPanel()
{
    qApp->removeEventFilter(this);
}

QList<SettingsSectionCard*> SettingsPanel::cards() const
{
    QList<SettingsSectionCard*> out;
    // The cast holds because the constructor stores a CardColumn in m_column.
    for (QWidget* item : static_cast<CardColumn*>(m_column)->items())
        if (auto* card = qobject_cast<SettingsSectionCard*>(item))
            out.append(card);
    return out;
}

QRect SettingsPanel::headerRect() const
{
    return QRect(m_header->mapTo(this, QPoint(0, 0)), m_header->size());
}

QRect SettingsPanel::closeRect() const
{
    const QRectF r = static_cast<PanelHeader*>(m_header)->closeRect();
    return QRect(m_header->mapTo(this, r.topLeft().toPoint()), r.size().toSize());
}

// Changes only the state; the widget is neither hidden nor deleted here.
void SettingsPanel::close()
{
    container().read(state::settingsOpenProvider.notifier()).set(false);
}

void SettingsPanel::rebuild()
{
    update();
}

void SettingsPanel::resizeEvent(QResizeEvent*)
{
    m_surface->setGeometry(rect());
}

bool SettingsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    return onKey(watched, *static_cast<QKeyEvent*>(event));
}

// Returning false lets the key travel on as usual. The tests go from the cheapest to those that
// ask about the window, and only an Escape that passes them all closes the panel.
bool SettingsPanel::onKey(QObject* watched, const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Escape)
        return false;
    // Escape stays with a field the user is typing in.
    if (inEditableText(QApplication::focusWidget()))
        return false;
    // The filter stays installed while the panel is hidden, when Escape must not be taken from
    // others.
    if (!isVisible())
        return false;
    // A dialog or sheet over the panel is a window of its own: its Escape
    // is its own.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window())
        return false;
    // So is a sheet over it in the same window (the shortcut sheet).
    if (palette::paletteOverlayOf(window()))
        return false;
    close();
    // Stops the event here, so the same press doesn't also act on the widget it was sent to.
    return true;
}

// Has to run before anything asks for the view or the two import sheets. Each opener finds the
// provider scope from the widget it is called with, at the time it opens and not at registration.
void registerSettingsViews()
{
    registerView(s("SettingsPanel"), [](const ViewArgs&, QWidget* parent) { return new SettingsPanel(parent); });
    setSheetOpener(Sheet::calendarImport, [](QWidget* context) {
        fireAndLog(s("importing a calendar"), importCalendar(View(context), Scope(&ProviderScope::of(context))));
    });
    setSheetOpener(Sheet::notesImport, [](QWidget* context) {
        fireAndLog(s("importing notes"), importFromAnotherApp(View(context), Scope(&ProviderScope::of(context))));
    });
}

} // namespace tavrin::widgets::settings

#include "settings_panel.moc"
