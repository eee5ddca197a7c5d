/*
 * Shows a task's custom fields, its links in both directions and its history log as painted
 * inspector sections. A new context enters through setContext, which rereads or rebuilds only what
 * it has to. For fields and links, shared geometry helpers give painting, hit testing and height
 * the same rectangles. Colours come from a watched provider, and its changes are handled on a
 * later turn of the event loop, behind a QPointer guard. Field edits go out through the task
 * repository without changing the held task, so the rows follow once a new context arrives.
 * registerNotesSections supplies the makers that create the sections.
 */
#include "widgets/inspector/notes_sections.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/common/sheets.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/view_cells.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The spacing is absolute, in pixels per letter, so 0.6 widens a heading by the same amount per
// letter at any font size.
QFont spaced(double size, int weight, double spacing)
{
    QFont f = px(size, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

QFont mono(double size)
{
    QFont f = px(size);
    // The families are tried in this order, and the style hint steers Qt towards a fixed-pitch
    // face when none of them is installed.
    f.setFamilies({s("JetBrainsMono"), s("JetBrains Mono"), s("DejaVu Sans Mono"), s("monospace")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Qt 6.4 cannot switch a face's tabular figures on; these faces have digits
// of one width already.
QFont tabularPx(double size, int weight = QFont::Normal)
{
    QFont f = px(size, weight);
    f.setFamilies({s("DejaVu Sans"), s("JetBrains Mono")});
    return f;
}

// Returns null once the provider container is disposed, which can happen while a view is still
// being torn down. Callers test the result and skip the write in that case.
std::shared_ptr<state::TaskRepository> repoOf(WidgetRef& ref)
{
    if (ref.container().isDisposed())
        return nullptr;
    return ref.read(state::taskRepositoryProvider);
}

// Rebuilds on the next turn when a watched value changes.
template <typename W>
void rebuildOnChange(WidgetRef& ref, W* self, void (W::*rebuild)())
{
    // The guard is tested twice: when the change is reported, and again when the queued call runs,
    // because the widget can be destroyed between the two. Queuing also keeps the rebuild out of
    // the provider's own notification. A class may pass a private method here, since the pointer
    // is formed inside the class.
    QPointer<W> guard(self);
    ref.setOnChange([guard, rebuild](WidgetRef::Phase) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(guard, [guard, rebuild] {
            if (guard)
                (guard.data()->*rebuild)();
        }, Qt::QueuedConnection);
    });
}

// ---- properties ----

constexpr double kLabelH = 18;
// The row height, label height and name width are shared by heightForWidth, closeRect, layOut and
// paintEvent. Changing a measure here moves all four together; a number changed in just one of
// them would part the text boxes from the painted names and crosses.
constexpr double kRowH = 30;
constexpr double kNameW = 96;

// ---- links ----

constexpr double kFrame = 10;
constexpr double kHeadingH = 20;
constexpr double kLinkRowH = 26;
constexpr double kChipH = 26;

// ---- history ----

constexpr double kPocketH = 24;
// The line height is 1.35 times the 11 pixel log font, 14.85. heightForWidth and paintEvent both
// use it unrounded, so rounding errors do not add up over a long log.
constexpr double kLogLine = 11 * 1.35;

// The colours read now and again on the next turn after each change, then
// a repaint; ref and colors are members of view.
void followColours(QWidget* view, WidgetRef& ref, theme::TavrixColors& colors)
{
    {
        // The inner block ends this pass before the change handler is set. The handler opens a
        // pass of its own and watches the provider again on each change.
        WidgetRef::Pass pass(ref, WidgetRef::Phase::Build);
        colors = ref.watch(theme::appColorsProvider);
    }
    QPointer<QWidget> self(view);
    // ref and colors are captured by reference, which holds only because they are members of view:
    // the guard on view therefore covers them too. Passing objects with another lifetime would
    // leave these references dangling.
    ref.setOnChange([self, &ref, &colors](WidgetRef::Phase) {
        if (!self)
            return;
        QMetaObject::invokeMethod(self, [self, &ref, &colors] {
            if (!self)
                return;
            WidgetRef::Pass pass(ref, WidgetRef::Phase::Build);
            colors = ref.watch(theme::appColorsProvider);
            self->update();
        }, Qt::QueuedConnection);
    });
}

} // namespace

// The conversion uses the C locale whatever the user's settings, so "1e3" and "-4.5" count as
// numbers, while "1,5" does not. PropertiesRow uses the answer only to choose the font, so it
// never changes what is stored.
bool readsAsNumber(const QString& value)
{
    bool ok = false;
    const QString t = value.trimmed();
    t.toDouble(&ok);
    return ok && !t.isEmpty();
}

// ======== PropertiesRow ========

PropertiesRow::PropertiesRow(const SectionContext& context, QWidget* parent) : SectionView(parent)
{
    setObjectName(s("PropertiesRow"));
    // The colours have to be read first, because setContext writes the text colour into each
    // field's style sheet.
    followColours(this, m_ref, m_colors);
    setContext(context);
}

// Takes the application-wide filter off if a field still had the focus when the section is
// destroyed.
PropertiesRow::~PropertiesRow() { watchOutside(false); }

void PropertiesRow::watchOutside(bool on)
{
    // The flag makes repeated calls harmless: focus events can reach eventFilter twice, once
    // through the field's filter and once through the application's. qApp is null when the
    // application object is already gone, and then there is nothing to install on or remove from.
    if (on == m_watchingOutside || !qApp)
        return;
    m_watchingOutside = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Matches the task's properties with the existing rows by name, so a field that stays keeps its
// widget, focus and cursor. Rows are moved one by one from m_rows to next, in the order the task
// stores them.
void PropertiesRow::setContext(const SectionContext& context)
{
    m_context = context;
    QList<models::TaskProperty> props;
    try {
        // props is assigned only if the read succeeds. After a FormatError it stays empty, so the
        // existing rows are removed below and the section shows no fields.
        props = X::properties(context.task);
    } catch (const FormatError&) {
        // Unreadable fields are left as stored: nothing here offers to write them.
    }
    QList<Row> next;
    for (const models::TaskProperty& prop : std::as_const(props)) {
        const int at = rowIndex(prop.name);
        Row row;
        if (at >= 0) {
            // Taking the row out matters as much as reusing it: whatever is left in m_rows after
            // the loop is a field the task no longer has.
            row = m_rows.takeAt(at);
            // An unfocused row takes a value changed elsewhere; a focused one
            // keeps what is being typed.
            if (row.taken != prop.value.trimmed() && !row.field->hasFocus()) {
                // text and taken change together. If only the text changed, commit would see a
                // difference and write the outside value back as though it had been typed.
                row.field->setText(prop.value.trimmed());
                row.taken = prop.value.trimmed();
            }
        } else {
            row.name = prop.name;
            row.taken = prop.value.trimmed();
            row.field = new QLineEdit(row.taken, this);
            row.field->setObjectName(s("PropertyValue"));
            row.field->setFrame(false);
            row.field->installEventFilter(this);
            // The handler captures the name rather than a row index, since a later setContext can
            // reorder the rows or remove some.
            const QString name = prop.name;
            connect(row.field, &QLineEdit::returnPressed, this, [this, name] { commit(name); });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            row.field->show();
        }
        row.tabular = readsAsNumber(prop.value);
        row.field->setFont(row.tabular ? tabularPx(13) : px(13));
        // The style draws its own field box over a palette's base; only a
        // sheet leaves the value on the section's surface.
        const QString sheet = s("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                                  .arg(theme::color(m_colors.text).name(QColor::HexArgb));
        // Setting a style sheet makes Qt restyle the widget even when the text is identical, so an
        // unchanged sheet is left alone.
        if (row.field->styleSheet() != sheet)
            row.field->setStyleSheet(sheet);
        next.append(row);
    }
    // Only rows without a matching property remain here, and their text fields go with them.
    for (Row& gone : m_rows)
        delete gone.field;
    const bool resized = next.size() != m_rows.size();
    m_rows = std::move(next);
    layOut();
    if (resized)
        updateGeometry();
    update();
}

// Names are compared exactly, case included. The result is -1 when no row matches, and the callers
// turn that into null, false, an empty rectangle or no action.
int PropertiesRow::rowIndex(const QString& name) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].name == name)
            return i;
    }
    return -1;
}

QStringList PropertiesRow::names() const
{
    QStringList out;
    for (const Row& r : m_rows)
        out.append(r.name);
    return out;
}

QLineEdit* PropertiesRow::valueField(const QString& name) const
{
    const int i = rowIndex(name);
    return i < 0 ? nullptr : m_rows[i].field;
}

bool PropertiesRow::tabular(const QString& name) const
{
    const int i = rowIndex(name);
    return i >= 0 && m_rows[i].tabular;
}

// Without fields the section takes no height, not even for its label. Two fields give 18 + 2 * 30
// = 78.
int PropertiesRow::heightForWidth(int) const { return m_rows.isEmpty() ? 0 : int(kLabelH + m_rows.size() * kRowH); }
QSize PropertiesRow::sizeHint() const { return {320, heightForWidth(width())}; }

// The 20 pixel square is centred in its row and ends 2 pixels from the right edge: for the second
// row the top is 18 + 30 + 5 = 53. An unknown name gives an empty rectangle, which contains no
// point, so it can never be hit.
QRectF PropertiesRow::closeRect(const QString& name) const
{
    const int i = rowIndex(name);
    if (i < 0)
        return {};
    return QRectF(width() - 22, kLabelH + i * kRowH + (kRowH - 20) / 2, 20, 20);
}

// The value starts at 96 + 8 + 1 + 8 = 113, past the name, a gap, the divider and another gap. At
// a width of 320 it is 320 - 113 - 28 = 179 wide and ends at 292, short of the cross at 298. The
// minimum of 20 keeps the width from going negative in a narrow panel.
void PropertiesRow::layOut()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const double top = kLabelH + i * kRowH;
        const double x = kNameW + 8 + 1 + 8;
        m_rows[i].field->setGeometry(int(x), int(top + 3), std::max(20, int(width() - x - 28)), int(kRowH - 6));
    }
}

void PropertiesRow::resizeEvent(QResizeEvent*) { layOut(); }

// Reached from Enter, from a press outside the field and from a focus change made by the mouse. It
// looks the row up again by name and does nothing if the row has gone.
void PropertiesRow::commit(const QString& name)
{
    const int i = rowIndex(name);
    if (i < 0)
        return;
    Row& row = m_rows[i];
    const QString text = row.field->text();
    // Text of spaces alone is written as a null string. Other text is written as typed, with its
    // outer spaces, although the comparison below uses the trimmed form.
    const QString value = text.trimmed().isEmpty() ? QString() : text;
    // A focus change by keyboard, or a press with the text as it was taken,
    // writes nothing: a stale value never lands over a newer one.
    if (value.trimmed() == row.taken)
        return;
    // taken is updated before the write starts, so a second call for the same press finds no
    // difference and stops above.
    row.taken = value.trimmed();
    if (auto repo = repoOf(m_ref))
        fireAndLog(s("setting a field"), repo->setProperty(m_context.task.id, name, value));
}

// Only the repository is told. The row stays in place until setContext brings a task without this
// property.
void PropertiesRow::remove(const QString& name)
{
    if (auto repo = repoOf(m_ref))
        fireAndLog(s("removing a field"), repo->removeProperty(m_context.task.id, name));
}

// Serves two filters: the one on each field, for focus, and the one on the application, installed
// while a field has the focus, for presses elsewhere. Nothing is swallowed; events go on to the
// base class after the commit.
bool PropertiesRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const Row& row : std::as_const(m_rows)) {
            if (row.field != watched)
                continue;
            // A press that gives the focus to another field is a press
            // outside too; it comes before the press itself is seen.
            if (event->type() == QEvent::FocusOut
                && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                // The name is copied and the loop is left after the commit, so m_rows is not read
                // again here if the write leads to a new setContext.
                const QString name = row.name;
                watchOutside(false);
                commit(name);
                break;
            }
            // Leaving by Tab ends the watch without saving. If the focus goes to another field,
            // that field's FocusIn starts the watch again.
            watchOutside(event->type() == QEvent::FocusIn);
        }
    }
    // The application filter also sees events for objects that are not widgets, such as the native
    // window, and those are passed over.
    if (event->type() == QEvent::MouseButtonPress && m_watchingOutside && watched->isWidgetType()) {
        // A press anywhere outside the focused field saves it; a press is
        // seen once per widget it passes, and saving twice writes once.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        for (const Row& row : std::as_const(m_rows)) {
            // The global position is mapped into the field before the test, because the press may
            // belong to a widget with other coordinates.
            if (row.field->hasFocus() && !row.field->rect().contains(row.field->mapFromGlobal(at))) {
                commit(row.name);
                break;
            }
        }
    }
    return SectionView::eventFilter(watched, event);
}

// Only the crosses react here; the text fields are child widgets and take their own mouse events.
// The return straight after remove ends the walk over m_rows.
void PropertiesRow::mouseReleaseEvent(QMouseEvent* event)
{
    for (const Row& row : std::as_const(m_rows)) {
        if (closeRect(row.name).contains(event->position())) {
            remove(row.name);
            return;
        }
    }
}

void PropertiesRow::paintEvent(QPaintEvent*)
{
    if (m_rows.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    views::drawLine(p, QRectF(0, 0, width(), kLabelH), s("FIELDS"), spaced(10, QFont::DemiBold, 0.6),
                    theme::color(m_colors.textFaint));
    for (int i = 0; i < m_rows.size(); ++i) {
        const double top = kLabelH + i * kRowH;
        views::drawLine(p, QRectF(0, top, kNameW, kRowH), m_rows[i].name, px(12, QFont::DemiBold),
                        theme::color(m_colors.textFaint));
        // The divider is 14 pixels high and centred in the row, at 96 + 8 = 104, just left of
        // where layOut starts the field.
        p.fillRect(QRectF(kNameW + 8, top + (kRowH - 14) / 2, 1, 14), theme::color(m_colors.border));
        const QRectF close = closeRect(m_rows[i].name);
        paintGlyph(p, QRectF(close.center().x() - 6.5, close.center().y() - 6.5, 13, 13), Glyph::close,
                   theme::color(m_colors.textFaint));
    }
}

// ======== LinksSection ========

LinksSection::LinksSection(const SectionContext& context, QWidget* parent) : SectionView(parent), m_context(context)
{
    setObjectName(s("LinksSection"));
    // The handler is set before the first rebuild, so a change that arrives after its first watch
    // already has somewhere to go.
    rebuildOnChange(m_ref, this, &LinksSection::rebuild);
    rebuild();
}

// The links depend on the task's id alone, so an edit to the same task only replaces the context.
// Changes to the links themselves arrive through the watched providers.
void LinksSection::setContext(const SectionContext& context)
{
    const bool other = context.task.id != m_context.task.id;
    m_context = context;
    if (other)
        rebuild();
}

// Reads the colours and both link lists in one pass, which makes all three watched: a change to
// any of them brings the code back here through rebuildOnChange.
void LinksSection::rebuild()
{
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    m_colors = m_ref.watch(theme::appColorsProvider);
    const QString id = m_context.task.id;
    const AsyncValue<state::TaskList> out = m_ref.watch(state::outboundLinksProvider(id));
    const AsyncValue<state::TaskList> in = m_ref.watch(state::backlinksProvider(id));
    const qsizetype before = m_out.size() + m_in.size();
    const bool hadAny = before > 0;
    // A list that has no value yet, or failed without one, is treated as empty, so the section can
    // take no height until links arrive.
    m_out = out.hasValue() ? out.value() : state::TaskList();
    m_in = in.hasValue() ? in.value() : state::TaskList();
    // A task never references itself: its own links are outgoing only.
    m_in.removeIf([&id](const data::TaskBlock& t) { return t.id == id; });
    if (hadAny != (m_out.size() + m_in.size() > 0) || before != m_out.size() + m_in.size())
        updateGeometry();
    update();
}

// Gives the place of a row by adding up what lies above it. With two outgoing links, their rows
// start at 10 + 20 = 30 and 56; the first incoming row starts at 10 + 20 + 52 + 6 + 20 = 108. With
// no outgoing links, the first incoming row moves up to 30.
QRectF LinksSection::rowRect(bool incoming, int row) const
{
    double y = kFrame;
    if (!m_out.isEmpty()) {
        y += kHeadingH;
        if (!incoming)
            return QRectF(kFrame, y + row * kLinkRowH, width() - 2 * kFrame, kLinkRowH);
        y += m_out.size() * kLinkRowH;
        if (!m_in.isEmpty())
            y += 6;
    }
    y += kHeadingH;
    return QRectF(kFrame, y + row * kLinkRowH, width() - 2 * kFrame, kLinkRowH);
}

// Asking for the row one past the last gives the bottom of the list. With two outgoing links and
// one incoming, that is 108 + 26 = 134, so the chip starts at 140.
QRectF LinksSection::graphChipRect() const
{
    const double bottom = m_in.isEmpty() ? rowRect(false, int(m_out.size())).top() : rowRect(true, int(m_in.size())).top();
    return QRectF(kFrame, bottom + 6, 170, kChipH);
}

// The height follows from the chip, the lowest thing drawn: 140 + 26 + 10 = 176 for two outgoing
// links and one incoming. With no links at all the section, chip included, takes no height.
int LinksSection::heightForWidth(int) const
{
    if (m_out.isEmpty() && m_in.isEmpty())
        return 0;
    return int(graphChipRect().bottom() + kFrame);
}

QSize LinksSection::sizeHint() const { return {320, heightForWidth(width())}; }

// Selects the linked task and scrolls the timeline to it. A row outside the list is ignored, so
// callers need not check it.
void LinksSection::tapRow(bool incoming, int row)
{
    const QList<data::TaskBlock>& list = incoming ? m_in : m_out;
    if (row < 0 || row >= list.size())
        return;
    // The task is copied, so it stays valid for the second call even if the selection change
    // replaces the lists.
    const data::TaskBlock task = list[row];
    ProviderContainer& c = m_ref.container();
    c.read(state::selectionProvider.notifier()).selectOnly(task.id);
    // The view is centred on the middle of the task rather than its start: a block from 9:00 to
    // 11:00 is centred on 10:00.
    c.read(state::timelineViewportProvider.notifier()).centerOn(task.start + (task.end - task.start) / 2);
}

void LinksSection::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    for (int i = 0; i < m_out.size(); ++i) {
        if (rowRect(false, i).contains(at))
            return tapRow(false, i);
    }
    for (int i = 0; i < m_in.size(); ++i) {
        if (rowRect(true, i).contains(at))
            return tapRow(true, i);
    }
    if (graphChipRect().contains(at))
        showSheet(Sheet::linkGraph, this);
}

void LinksSection::paintEvent(QPaintEvent*)
{
    if (m_out.isEmpty() && m_in.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_colors;
    p.setPen(QPen(theme::color(c.border), 1));
    p.setBrush(theme::color(c.surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QFont heading = spaced(10, QFont::Bold, 0.6);
    const auto drawList = [&](bool incoming, const QList<data::TaskBlock>& list) {
        const QRectF first = rowRect(incoming, 0);
        views::drawLine(p, QRectF(first.left(), first.top() - kHeadingH, first.width(), kHeadingH),
                        incoming ? s("REFERENCED BY") : s("LINKS TO"), heading, theme::color(c.textFaint));
        for (int i = 0; i < list.size(); ++i) {
            const QRectF r = rowRect(incoming, i);
            // Rows outside the clip are skipped. An empty clip rectangle means the painter has no
            // clip set, and then every row is drawn.
            if (!r.intersects(p.clipBoundingRect()) && !p.clipBoundingRect().isEmpty())
                continue;
            const data::TaskBlock& t = list[i];
            p.fillRect(QRectF(r.left(), r.center().y() - 7, 3, 14), QColor::fromRgba(quint32(t.colorValue)));
            paintGlyph(p, QRectF(r.left() + 9, r.center().y() - 7, 14, 14),
                       incoming ? Glyph::callReceived : Glyph::callMade, theme::color(c.textMuted));
            const QString date = models::formatDate(t.start);
            const QFont dateFont = tabularPx(11);
            // The date is measured first and the title gets what is left. In a row 300 wide with a
            // date 60 wide, dateW is 64 and the title has 300 - 28 - 64 - 8 = 200.
            const double dateW = QFontMetricsF(dateFont).horizontalAdvance(date) + 4;
            views::drawLine(p, QRectF(r.left() + 28, r.top(), r.width() - 28 - dateW - 8, r.height()),
                            views::shownTitle(t, s("Untitled block")), px(13), theme::color(c.text));
            views::drawLine(p, QRectF(r.right() - dateW, r.top(), dateW, r.height()), date, dateFont,
                            theme::color(c.textFaint), Qt::AlignRight | Qt::AlignVCenter);
        }
    };
    if (!m_out.isEmpty())
        drawList(false, m_out);
    if (!m_in.isEmpty())
        drawList(true, m_in);
    const QRectF chip = graphChipRect();
    // The chip is dimmed while no opener is registered for the link graph sheet. The opacity is
    // set back afterwards so that it covers the chip alone.
    const bool can = hasSheetOpener(Sheet::linkGraph);
    p.setOpacity(can ? 1.0 : 0.45);
    p.setPen(QPen(theme::color(c.border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    paintGlyph(p, QRectF(chip.left() + 10, chip.center().y() - 7, 14, 14), Glyph::hub, theme::color(c.textMuted));
    views::drawLine(p, chip.adjusted(30, 0, -8, 0), s("Open knowledge graph"), px(12), theme::color(c.textMuted));
    p.setOpacity(1.0);
}

// ======== HistoryPocket ========

QString historyLabel(models::HistoryEventType type)
{
    using T = models::HistoryEventType;
    switch (type) {
    case T::created: return s("Created");
    case T::moved: return s("Moved");
    case T::resized: return s("Resized");
    case T::split: return s("Split");
    case T::duplicated: return s("Duplicated");
    case T::completed: return s("Completed");
    case T::missed: return s("Missed");
    case T::ratingSet: return s("Rated");
    case T::colorChanged: return s("Recolored");
    case T::titleChanged: return s("Renamed to");
    case T::reopened: return s("Reopened");
    case T::cancelled: return s("Cancelled");
    case T::resurfaced: return s("Resurfaced");
    }
    // Reached only by a value that matches no case above, so the log still has a word to show.
    return s("Created");
}

HistoryPocket::HistoryPocket(const SectionContext& context, QWidget* parent) : SectionView(parent)
{
    setObjectName(s("HistoryPocket"));
    followColours(this, m_ref, m_colors);
    setContext(context);
}

void HistoryPocket::setContext(const SectionContext& context)
{
    // The stored text is compared, so an edit that leaves the history alone costs no parsing. The
    // id test forces the first read: during construction the held context is still blank and could
    // otherwise match a task with an empty history.
    const bool same = context.task.historyJson == m_context.task.historyJson && !m_context.task.id.isEmpty();
    m_context = context;
    if (same)
        return;
    try {
        m_events = X::history(context.task);
    } catch (const FormatError&) {
        m_events.clear(); // an unreadable history shows as none; it stays as stored
    }
    // The closed height is the same whatever the events are, so only an open pocket needs a new
    // layout.
    if (m_open)
        updateGeometry();
    update();
}

void HistoryPocket::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    updateGeometry();
    update();
}

QString HistoryPocket::lineText() const
{
    return s("HISTORY ") + (m_events.isEmpty() ? s("empty") : QString::number(m_events.size()));
}

// paintEvent builds the same text piece by piece to colour it, so a change of format has to be
// made in both places.
QStringList HistoryPocket::logLines() const
{
    if (m_events.isEmpty())
        return {s("nothing recorded yet")};
    QStringList out;
    for (qsizetype i = m_events.size() - 1; i >= 0; --i) {
        const models::HistoryEvent& e = m_events[i];
        QString line = models::formatDateTime(e.timestamp) + s("  ") + historyLabel(e.type).toLower();
        if (!e.detail.isEmpty())
            line += s("  ") + e.detail;
        out.append(line);
    }
    return out;
}

// Closed, the pocket is 24 high; open without events, 24 + 4 + 18 = 46. With three events it is 24
// + 4 + 16 + 3 * 14.85 = 88.55, rounded up to 89 so the last line is not cut. The 16 is the 8
// pixel padding above and below the lines.
int HistoryPocket::heightForWidth(int) const
{
    if (!m_open)
        return int(kPocketH);
    if (m_events.isEmpty())
        return int(kPocketH + 4 + 18);
    return int(std::ceil(kPocketH + 4 + 16 + m_events.size() * kLogLine));
}

QSize HistoryPocket::sizeHint() const { return {320, heightForWidth(width())}; }

// Only the header strip toggles the pocket, so a click in the open log does not close it.
void HistoryPocket::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->position().y() <= kPocketH)
        setOpen(!m_open);
}

void HistoryPocket::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_colors;
    const QColor faint = theme::color(c.textFaint);
    paintGlyph(p, QRectF(4, (kPocketH - 14) / 2, 14, 14), m_open ? Glyph::expandMore : Glyph::chevronRight, faint);
    const QFont title = spaced(10, QFont::Bold, 0.6);
    views::drawLine(p, QRectF(24, 0, 80, kPocketH), s("HISTORY"), title, faint);
    // The count is placed after the measured width of the heading, since that width varies with
    // the font in use.
    const double countX = 24 + QFontMetricsF(title).horizontalAdvance(s("HISTORY")) + 8;
    views::drawLine(p, QRectF(countX, 0, 120, kPocketH),
                    m_events.isEmpty() ? s("empty") : QString::number(m_events.size()), mono(10), faint);
    if (!m_open)
        return;
    const double top = kPocketH + 4;
    if (m_events.isEmpty()) {
        views::drawLine(p, QRectF(16, top, width() - 16, 18), s("nothing recorded yet"), mono(11),
                        theme::color(c.textMuted));
        return;
    }
    const QRectF box(0.5, top + 0.5, width() - 1.0, height() - top - 1.0);
    p.setPen(QPen(theme::color(c.border), 1));
    p.setBrush(theme::color(c.background));
    p.drawRoundedRect(box, 8, 8);
    const QFont font = mono(11);
    const QFontMetricsF fm(font);
    // Only the lines in the exposed part are drawn: a long history costs
    // what shows.
    const QRect exposed = event->rect();
    const qsizetype n = m_events.size();
    // The text starts at top + 8 = 36. For an exposed part from 100 to 150, first is 64 / 14.85 =
    // 4 and last is 114 / 14.85 = 7, plus 1, so rows 4 to 7 are drawn. The added 1 keeps a partly
    // visible last line, and the clamp covers areas above or below the text.
    const qsizetype first = std::clamp<qsizetype>(qsizetype((exposed.top() - top - 8) / kLogLine), 0, n);
    const qsizetype last = std::clamp<qsizetype>(qsizetype((exposed.bottom() - top - 8) / kLogLine) + 1, 0, n);
    p.setFont(font);
    for (qsizetype row = first; row < last; ++row) {
        // Events are stored oldest first and shown newest first: with 20 events, row 4 is
        // m_events[15].
        const models::HistoryEvent& e = m_events[n - 1 - row];
        const double y = top + 8 + row * kLogLine;
        double x = 10;
        // Each piece starts where the one before it ended, so the calls have to run in reading
        // order.
        const auto piece = [&](const QString& text, quint32 color) {
            p.setPen(theme::color(color));
            p.drawText(QRectF(x, y, width() - x - 10, kLogLine), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += fm.horizontalAdvance(text);
        };
        piece(models::formatDateTime(e.timestamp) + s("  "), c.textFaint);
        piece(historyLabel(e.type).toLower(), c.text);
        if (!e.detail.isEmpty())
            piece(s("  ") + e.detail, c.textMuted);
    }
}

// ======== registration ========

void registerNotesSections()
{
    using IS = InspectorSection;
    // Each maker returns a new widget under the given parent, which then owns it in the usual Qt
    // way.
    setSectionMaker(IS::properties, [](const SectionContext& c, QWidget* parent) -> SectionView* {
        return new PropertiesRow(c, parent);
    });
    setSectionMaker(IS::description, [](const SectionContext& c, QWidget* parent) -> SectionView* {
        return new DescriptionEditor(c, parent);
    });
    setSectionMaker(IS::links, [](const SectionContext& c, QWidget* parent) -> SectionView* {
        return new LinksSection(c, parent);
    });
    setSectionMaker(IS::history, [](const SectionContext& c, QWidget* parent) -> SectionView* {
        return new HistoryPocket(c, parent);
    });
}

} // namespace tavrin::widgets::inspector
