/*
 * Builds the palette sheet that lists the stored files, with a search field, kind and lane chips,
 * and a tray of unscheduled tasks above. Two paths feed it: follow() watches lanes and tray tasks
 * and works out which lanes count, while reload() fetches the files once per call. Both end in
 * refilter(), which turns the loaded entries into the visible rows and picks between the gap, a
 * note and the list. Taps come back from the painted lists as row numbers, which the sheet looks
 * up in m_shown. Work that waits on the repository or database checks that the sheet still exists
 * and is open before touching it again.
 */
#include "widgets/palette/files_sheet.h"

#include "models/time/formatting.h"
#include "platform/files/attachment_store.h"
#include "state/online/cospaces.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/palette/file_viewer.h"
#include "widgets/inspector/painted_section.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/timeline/timeline_painters.h"
#include "widgets/views/painted_area.h"

#include <QHBoxLayout>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::widgets::palette {

namespace {

// The literals here hold characters such as the middle dot and the ellipsis, so they are read as
// UTF-8 rather than Latin-1.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kMic = Glyph(0xe029);
constexpr Glyph kPicture = Glyph(0xe3f4);
constexpr Glyph kPdf = Glyph(0xe415);
constexpr Glyph kTable = Glyph(0xe265);
constexpr Glyph kTextDoc = Glyph(0xe873);
constexpr Glyph kFile = Glyph(0xe24d);
constexpr Glyph kFolder = Glyph(0xe2c7);
constexpr Glyph kArrow = Glyph(0xf1e1);
constexpr Glyph kUnlink = Glyph(0xe16f);
constexpr Glyph kInbox = Glyph(0xe156);
constexpr Glyph kSchedule = Glyph(0xe8b5);

constexpr double kRowHeight = 52;
constexpr double kListPadding = 8;
constexpr double kButton = 28;
// Negative on purpose: 10 - (28 - 15) = -3, so neighbouring 28-pixel circles overlap by 3 pixels
// while the 15-pixel glyphs inside them stay 10 apart. Changing kButton keeps that visible
// spacing, since the gap follows from it.
constexpr double kButtonGap = 10 - (kButton - 15);
constexpr double kTrayRow = 36;
constexpr double kTrayMost = 140;
constexpr int kPendingGap = 120;

const char* const kNoFiles = "No files yet.\n\nAnything you attach to a task, and every voice note, shows up here.";
const char* const kNoMatch = "Nothing matches that.";

// The trailing buttons of a row, right to left.
enum class RowButton { none, remove, task, folder };

// Buttons are placed from the right edge, 25 pixels from one to the next (28 - 3). In a row ending
// at x = 600 they start at 566, 541 and 516 for fromRight 0, 1 and 2. Painting and hit testing
// both use this, so what is drawn and what reacts stay together.
QRectF buttonRect(const QRectF& row, int fromRight)
{
    const double x = row.right() - 6 - kButton - fromRight * (kButton + kButtonGap);
    return {x, row.center().y() - kButton / 2, kButton, kButton};
}

void paintSplash(QPainter& p, const QRectF& box, bool hover, const views::Look& look)
{
    if (!hover)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(look.colors.text, 0.08));
    p.drawEllipse(box);
}

} // namespace

// The voice note check comes first, so a recording gets the microphone whatever its extension. The
// lists hold lower-case extensions and are compared exactly; anything unlisted, including an empty
// extension, falls through to the plain file icon.
Glyph fileIcon(const models::StoredFile& file)
{
    if (file.kind == models::StoredFileKind::voiceNote)
        return kMic;
    const QString ext = file.extension();
    if (QStringList{s("png"), s("jpg"), s("jpeg"), s("gif"), s("webp")}.contains(ext))
        return kPicture;
    if (ext == s("pdf"))
        return kPdf;
    if (QStringList{s("xls"), s("xlsx"), s("csv")}.contains(ext))
        return kTable;
    if (QStringList{s("doc"), s("docx"), s("txt"), s("md")}.contains(ext))
        return kTextDoc;
    return kFile;
}

FileRowParts fileRowParts(const models::StoredFile& file, const views::Look& look)
{
    const auto& c = look.colors;
    FileRowParts out;
    out.icon = fileIcon(file);
    out.title = file.name();
    out.subtitle = (file.kind == models::StoredFileKind::voiceNote ? s("Voice note") : s("File")) + s(" \u00b7 ") +
                   file.sizeLabel() + s(" \u00b7 ") + file.taskTitle + s(" \u00b7 ") + models::formatDate(file.time);
    // A missing size stands for a file that is not on disk. This flag then drives the rest: the
    // danger and faint inks below, the folder button, and whether a tap on the row opens anything.
    out.present = file.sizeBytes.has_value();
    out.iconInk = out.present ? c.textMuted : c.danger;
    out.titleInk = out.present ? c.text : c.textFaint;
    out.subtitleInk = out.present ? c.textFaint : c.danger;
    return out;
}

// ---- the list of files ----

class FileList : public views::PaintedArea {
    Q_OBJECT

public:
    // The sheet fills this by position, so the order open, reveal, task, remove must match the
    // list of lambdas in its constructor. All four have the same type, and a swap would still
    // compile.
    struct Actions {
        std::function<void(int)> open, reveal, task, remove;
    };

    FileList(const views::Look& look, Actions actions, QWidget* parent)
        : views::PaintedArea(parent), m_look(look), m_actions(std::move(actions))
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stylePaletteScrollBar(verticalScrollBar(), look);
        viewport()->setAutoFillBackground(false);
        // Without tracking, move events arrive only while a mouse button is held, and the hover
        // highlight and the cursor would not follow the pointer.
        viewport()->setMouseTracking(true);
        paintContent = [this](QPainter& p, const QRectF& visible) { paintRows(p, visible); };
        tapAt = [this](QPointF at) { tap(at); };
        tooltipAt = [this](QPointF at) { return tooltip(at); };
    }

    // Replaces all rows at once. The scrollable size, the size hint and the picture each depend on
    // the row count, so all three are renewed here.
    void setRows(QList<FileRowParts> rows)
    {
        m_rows = std::move(rows);
        setContentSize(QSize(viewport()->width(), int(contentHeight())));
        updateGeometry();
        refresh();
    }
    const QList<FileRowParts>& rows() const { return m_rows; }
    // Three rows give 3 × 52 + 2 × 8 = 172. An empty list is 0 rather than just its padding, so it
    // asks for no room.
    double contentHeight() const { return m_rows.isEmpty() ? 0 : m_rows.size() * kRowHeight + 2 * kListPadding; }
    // In content coordinates, not viewport ones: pointer positions must go through toContent()
    // before they are compared with it.
    QRectF rowRect(int row) const
    {
        return {kListPadding, kListPadding + row * kRowHeight, viewport()->width() - 2 * kListPadding, kRowHeight};
    }
    // The buttons a row has, right to left.
    QList<RowButton> buttonsOf(int row) const
    {
        // The folder button is last, hence leftmost, so the other two keep their places when the
        // file is missing. The index in this list is the fromRight that buttonRect() takes.
        QList<RowButton> out{RowButton::remove, RowButton::task};
        if (m_rows[row].present)
            out.append(RowButton::folder);
        return out;
    }
    // Gives the row and the button under a content point, with row -1 when it is on no row.
    // Buttons are tested as circles of radius 14; where two overlap, the one further right wins
    // because it is tried first.
    std::pair<int, RowButton> hit(QPointF at) const
    {
        for (int row = 0; row < m_rows.size(); ++row) {
            const QRectF box = rowRect(row);
            if (!box.contains(at))
                continue;
            const QList<RowButton> buttons = buttonsOf(row);
            for (int i = 0; i < buttons.size(); ++i)
                if (QLineF(at, buttonRect(box, i).center()).length() <= kButton / 2)
                    return {row, buttons[i]};
            return {row, RowButton::none};
        }
        return {-1, RowButton::none};
    }

    QSize sizeHint() const override { return {kPanelMaxWidth, int(contentHeight())}; }
    // Lets the layout squeeze the list down to two rows' height, 104 pixels, and scroll the rest.
    // A single row needs 68 and an empty list 0, so those are not inflated.
    QSize minimumSizeHint() const override { return {0, int(std::min(contentHeight(), kRowHeight * 2))}; }

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const auto at = hit(toContent(move->position()));
            // Repaints only when the row or button under the pointer changes, not on each pixel of
            // movement.
            if (at != m_hover) {
                m_hover = at;
                // The hand shows only where a tap does something: on a button, or on the body of a
                // row whose file is present. The test for first >= 0 must come first, as -1 is no
                // index into m_rows.
                viewport()->setCursor(at.first >= 0 && (at.second != RowButton::none || m_rows[at.first].present)
                                          ? Qt::PointingHandCursor
                                          : Qt::ArrowCursor);
                refresh();
            }
        } else if (event->type() == QEvent::Leave) {
            m_hover = {-1, RowButton::none};
            refresh();
        } else if (event->type() == QEvent::Resize) {
            // Row widths come from the viewport, so the content has to be fitted again whenever
            // its width changes.
            setContentSize(QSize(viewport()->width(), int(contentHeight())));
        }
        return views::PaintedArea::viewportEvent(event);
    }

private:
    void paintRows(QPainter& p, const QRectF& visible)
    {
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = m_look.colors;
        for (int row = 0; row < m_rows.size(); ++row) {
            const QRectF box = rowRect(row);
            // Rows outside the exposed area are skipped, so a long list costs little to scroll.
            if (!box.intersects(visible))
                continue;
            const FileRowParts& parts = m_rows[row];
            if (m_hover.first == row && parts.present && m_hover.second == RowButton::none) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withOpacity(c.text, 0.04));
                p.drawRoundedRect(box, 8, 8);
            }
            if (row > 0)
                p.fillRect(QRectF(box.left(), box.top(), box.width(), 1), theme::color(c.borderSoft));
            paintGlyph(p, QRectF(box.left() + 12, box.center().y() - 8.5, 17, 17), parts.icon,
                       theme::color(parts.iconInk));
            const QList<RowButton> buttons = buttonsOf(row);
            const double textLeft = box.left() + 12 + 17 + 14;
            // The text stops 8 pixels before the leftmost button the row really has. With the
            // row's right edge at 600 that is 508 for three buttons and 533 for two, so a missing
            // file's title gets the space of the absent folder button.
            const double textRight = buttonRect(box, int(buttons.size()) - 1).left() - 8;
            views::drawLine(p, QRectF(textLeft, box.top() + 8, textRight - textLeft, 20), parts.title,
                            m_look.font(13), theme::color(parts.titleInk));
            views::drawLine(p, QRectF(textLeft, box.top() + 27, textRight - textLeft, 17), parts.subtitle,
                            m_look.font(11), theme::color(parts.subtitleInk));
            for (int i = 0; i < buttons.size(); ++i) {
                const QRectF at = buttonRect(box, i);
                paintSplash(p, at, m_hover.first == row && m_hover.second == buttons[i], m_look);
                const Glyph glyph = buttons[i] == RowButton::remove ? kUnlink
                                    : buttons[i] == RowButton::task ? kArrow
                                                                    : kFolder;
                const quint32 ink = buttons[i] == RowButton::task ? c.accentAlt : c.textMuted;
                inspector::paintGlyphAt(p, at.center(), 15, glyph, theme::color(ink));
            }
        }
    }

    void tap(QPointF at)
    {
        const auto [row, button] = hit(at);
        if (row < 0)
            return;
        // An action may close the sheet and take this list with it. The local copy keeps the
        // running callback alive, and nothing of the list is touched after the call.
        const Actions actions = m_actions;
        switch (button) {
        case RowButton::remove: actions.remove(row); break;
        case RowButton::task: actions.task(row); break;
        case RowButton::folder: actions.reveal(row); break;
        case RowButton::none:
            if (m_rows[row].present)
                actions.open(row);
            break;
        }
    }

    QString tooltip(QPointF at) const
    {
        switch (hit(at).second) {
        case RowButton::remove: return s("Remove from the task \u2014 the file itself is left alone");
        case RowButton::task: return s("Go to the task");
        case RowButton::folder: return s("Show in file manager");
        case RowButton::none: break;
        }
        return QString();
    }

    views::Look m_look;
    Actions m_actions;
    QList<FileRowParts> m_rows;
    std::pair<int, RowButton> m_hover{-1, RowButton::none};
};

// ---- the tray's tasks ----

class TraySection : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString id;
        QString title;
        quint32 color = 0;
    };

    TraySection(const views::Look& look, std::function<void(QString)> select, std::function<void(QString)> schedule,
                QWidget* parent)
        : QWidget(parent), m_look(look), m_select(std::move(select)), m_schedule(std::move(schedule))
    {
        setObjectName(s("TraySection"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* head = new QWidget(this);
        auto* headLayout = new QHBoxLayout(head);
        headLayout->setContentsMargins(16, 10, 16, 4);
        headLayout->setSpacing(6);
        m_inbox = new QWidget(head);
        m_inbox->setFixedSize(13, 13);
        // The icon is a bare widget without a class of its own; eventFilter() below paints it.
        m_inbox->installEventFilter(this);
        headLayout->addWidget(m_inbox);
        QFont font = look.font(10, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        m_header = makePlainLabel(font, look.colors.textFaint, head);
        headLayout->addWidget(m_header, 1);
        layout->addWidget(head);
        m_list = new views::PaintedArea(this);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stylePaletteScrollBar(m_list->verticalScrollBar(), look);
        m_list->viewport()->setAutoFillBackground(false);
        m_list->paintContent = [this](QPainter& p, const QRectF& visible) { paintRows(p, visible); };
        m_list->tapAt = [this](QPointF at) { tap(at); };
        m_list->tooltipAt = [this](QPointF at) {
            const int row = int(at.y() / kTrayRow);
            return row >= 0 && row < m_rows.size() && buttonRect(row).contains(at) ? s("Put this on the timeline")
                                                                                   : QString();
        };
        layout->addWidget(m_list);
        layout->addWidget(makePaletteDivider(look, this));
        // Starts with no rows, which hides the section until the tray's tasks arrive.
        setRows({});
    }

    // The list is as tall as its rows up to 140 pixels: three rows take 108, four would need 144
    // and so scroll. With no rows the whole section hides, header and divider included.
    void setRows(QList<Row> rows)
    {
        m_rows = std::move(rows);
        setVisible(!m_rows.isEmpty());
        m_header->setText(s("UNSCHEDULED \u00b7 ") + QString::number(m_rows.size()));
        const double height = m_rows.size() * kTrayRow;
        m_list->setFixedHeight(int(std::min(height, kTrayMost)));
        m_list->setContentSize(QSize(kPanelMaxWidth, int(height)));
        m_list->refresh();
    }
    const QList<Row>& rows() const { return m_rows; }
    QString headerText() const { return m_header->text(); }
    int listHeight() const { return m_list->height(); }
    void tapRow(int row, bool button)
    {
        if (row < 0 || row >= m_rows.size())
            return;
        // The id is copied out before the call, so it stays valid even if the callback leads to
        // new rows.
        const QString id = m_rows[row].id;
        (button ? m_schedule : m_select)(id);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_inbox && event->type() == QEvent::Paint) {
            QPainter p(m_inbox);
            paintGlyph(p, QRectF(0, 0, 13, 13), kInbox, theme::color(m_look.colors.textFaint));
            // Returning true ends the paint event here, so the widget's own handler does not run
            // after the icon is drawn.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QRectF buttonRect(int row) const
    {
        const double right = m_list->viewport()->width() - 12.0;
        return {right - 28, row * kTrayRow + (kTrayRow - 28) / 2, 28, 28};
    }
    void paintRows(QPainter& p, const QRectF& visible)
    {
        p.setRenderHint(QPainter::Antialiasing);
        for (int row = 0; row < m_rows.size(); ++row) {
            const QRectF box(0, row * kTrayRow, m_list->viewport()->width(), kTrayRow);
            if (!box.intersects(visible))
                continue;
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(m_rows[row].color));
            p.drawEllipse(QRectF(16, box.center().y() - 4, 8, 8));
            const QRectF button = buttonRect(row);
            // The third value is a width, not a right edge: taking off the text's left edge of 36
            // as well as the 8 pixel margin makes the title end 8 pixels before the button.
            views::drawLine(p, QRectF(16 + 8 + 12, box.top(), button.left() - 8 - 36, kTrayRow), m_rows[row].title,
                            m_look.font(13), theme::color(m_look.colors.text));
            inspector::paintGlyphAt(p, button.center(), 16, kSchedule, theme::color(m_look.colors.accent));
        }
    }
    void tap(QPointF at)
    {
        const int row = int(at.y() / kTrayRow);
        // A tap in the button's box schedules the task; anywhere else on the row selects it. The
        // range is checked before buttonRect() is used, and tapRow() drops rows that do not exist,
        // such as the space under the last one.
        tapRow(row, row >= 0 && row < m_rows.size() && buttonRect(row).contains(at));
    }

    views::Look m_look;
    std::function<void(QString)> m_select;
    std::function<void(QString)> m_schedule;
    QWidget* m_inbox;
    QLabel* m_header;
    views::PaintedArea* m_list;
    QList<Row> m_rows;
};

namespace {

// A free function holding a QPointer, because the sheet may be closed or destroyed while the
// repository works. The task is then still scheduled; only the selection, the scrolling and the
// closing are skipped. The container is passed in so that nothing is asked of the sheet after the
// wait.
Task<void> scheduleFromTray(QPointer<FilesSheet> sheet, ProviderContainer* c, QString id)
{
    const std::shared_ptr<state::TaskRepository> repo = c->read(state::taskRepositoryProvider);
    const std::optional<data::TaskBlock> placed = co_await repo->scheduleBlock(id);
    if (!placed || !sheet || !sheet->isOpen())
        co_return;
    c->read(state::selectionProvider.notifier()).selectOnly(placed->id);
    // The view is centred on the middle of the block, not its start: one placed from 09:00 to
    // 10:00 is centred on 09:30.
    const Duration half = Duration::fromMicroseconds((placed->end - placed->start).inMicroseconds() / 2);
    c->read(state::timelineViewportProvider.notifier()).centerOn(placed->start + half);
    sheet->close();
}

} // namespace

// ---- the sheet ----

// The streams are watched through the context: the sheet has no scope of
// its own until the overlay takes it.
FilesSheet::FilesSheet(QWidget* context) : PaletteSheet(context), m_ref(context)
{
    setObjectName(s("FilesSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Read once rather than watched, so the field's wording stays as it was when the sheet opened.
    const bool clan = container().read(state::inClanModeProvider);
    m_field = new PaletteField(clan ? s("Search this clan's files\u2026") : s("Search your files\u2026"), kFolder,
                               {[this](const QString& text) { setQuery(text); }, [] {}, [] {}, [] {}}, look(), this);
    layout->addWidget(m_field);
    layout->addWidget(makePaletteDivider(look(), this));
    QPointer<FilesSheet> self(this);
    m_tray = new TraySection(
        look(), [this](QString id) { selectTrayTask(id); }, [this](QString id) { scheduleTrayTask(id); }, this);
    layout->addWidget(m_tray);

    auto* filters = new QWidget(this);
    auto* filterLayout = new QVBoxLayout(filters);
    filterLayout->setContentsMargins(16, 10, 16, 4);
    filterLayout->setSpacing(8);
    m_kinds = new ChipRow(look(), filters);
    filterLayout->addWidget(m_kinds);
    m_lanes = new ChipRow(look(), filters);
    filterLayout->addWidget(m_lanes);
    layout->addWidget(filters);

    // Holds some height while the files are still being listed; refilter() hides it as soon as
    // m_files has a value.
    m_gap = new QWidget(this);
    m_gap->setFixedHeight(kPendingGap);
    layout->addWidget(m_gap);
    m_empty = makeSheetNote(look(), 13, look().colors.textFaint, QMargins(24, 34, 24, 34), this);
    layout->addWidget(m_empty);
    m_list = new FileList(look(),
                          {[this](int row) { openRow(row); }, [this](int row) { revealRow(row); },
                           [this](int row) { goToTask(row); }, [this](int row) { removeRow(row); }},
                          this);
    layout->addWidget(m_list, 1);
    layout->addWidget(new PaletteFooter(s("Click a file to look at it \u00b7 the folder icon shows it on disk"), look(), this));

    // The change is handled from the event loop instead of inside the notification itself. With
    // the sheet as the timer's context the call is dropped if the sheet is destroyed first, and a
    // closed sheet no longer follows.
    m_ref.setOnChange([self](WidgetRef::Phase) {
        QTimer::singleShot(0, self, [self] {
            if (self && self->isOpen())
                self->follow();
        });
    });
    // Must stay after the widgets are built, since it fills the chips, the tray and the list.
    // Running it before reload() means the lane limits are already known when the files arrive.
    follow();
    fireAndLog(s("listing the stored files"), reload());
}

FilesSheet::~FilesSheet() = default;

// The lanes and the tray follow their streams live; the files do not.
void FilesSheet::follow()
{
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    const auto tracks = m_ref.watch(state::tracksProvider);
    const bool clan = m_ref.watch(state::inClanModeProvider);
    const std::optional<QString> cospace = clan ? m_ref.watch(state::activeCospaceIdProvider) : std::nullopt;
    const QList<data::Track> lanes = tracks.hasValue() ? tracks.value() : QList<data::Track>();
    QList<data::Track> shown;
    for (const data::Track& lane : lanes) {
        // A lane whose link is blank or only spaces counts as unlinked. Outside clan mode cospace
        // is empty too, and two empty optionals compare equal, so exactly the unlinked lanes are
        // shown there.
        const QString link = lane.cospaceId.value_or(QString()).trimmed();
        const std::optional<QString> linked = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
        if (linked == cospace)
            shown.append(lane);
    }
    // An unset m_allowed means no limit by lane, while an empty set lets no file through. In clan
    // mode nothing is shown until the lanes have loaded, so files of other lanes do not flash up
    // first.
    if (clan && !tracks.hasValue()) {
        m_allowed = QSet<QString>();
    } else if (lanes.isEmpty()) {
        m_allowed.reset();
    } else {
        QSet<QString> ids;
        for (const data::Track& lane : shown)
            ids.insert(lane.id);
        m_allowed = ids;
    }

    QList<ChipRow::Chip> laneChips;
    // With a single lane there is nothing to choose between, so the chips appear from two lanes
    // on, led by the one that clears the filter.
    if (shown.size() > 1) {
        laneChips.append({s("All lanes"), !m_lane, [this] { setLaneFilter(std::nullopt); }});
        for (const data::Track& lane : shown) {
            const QString id = lane.id;
            laneChips.append({lane.name, m_lane == id, [this, id] { setLaneFilter(id); }});
        }
    }
    m_lanes->setChips(laneChips);
    m_lanes->setVisible(!laneChips.isEmpty());

    const auto tray = m_ref.watch(state::unscheduledProvider);
    QList<TraySection::Row> rows;
    if (tray.hasValue()) {
        // Only the low 32 bits of the stored colour are kept, so a negative number gives its bit
        // pattern: -1 becomes 0xFFFFFFFF.
        for (const data::TaskBlock& task : tray.value())
            rows.append({task.id, views::shownTitle(task, s("Untitled")), quint32(quint64(task.colorValue) & 0xFFFFFFFFu)});
    }
    m_tray->setRows(rows);
    refilter();
}

// An entry must pass every filter that is set. The query has to be trimmed and lower-cased
// already, as refilter() does, because the entry's name and title are stored in lower case.
bool FilesSheet::passes(const Entry& entry, const QString& query) const
{
    if (m_allowed && !m_allowed->contains(entry.file.trackId))
        return false;
    if (m_kind && entry.kind != *m_kind)
        return false;
    if (m_lane && entry.file.trackId != *m_lane)
        return false;
    return query.isEmpty() || entry.name.contains(query) || entry.title.contains(query);
}

void FilesSheet::refilter()
{
    using models::PreviewKind;
    // Each kind is an optional, so the unset one serves both as the first chip's value and as the
    // state in which no kind is filtered out.
    const std::pair<const char*, std::optional<PreviewKind>> kinds[] = {
        {"Everything", std::nullopt},         {"Pictures", PreviewKind::image}, {"PDFs", PreviewKind::pdfText},
        {"Text & code", PreviewKind::text},   {"Audio", PreviewKind::audio},    {"Video", PreviewKind::video},
        {"Other", PreviewKind::none}};
    QList<ChipRow::Chip> chips;
    for (const auto& [label, kind] : kinds)
        chips.append({s(label), m_kind == kind, [this, kind] { setKindFilter(kind); }});
    m_kinds->setChips(chips);

    // The repository lists them latest task start first already.
    m_shown.clear();
    QList<FileRowParts> rows;
    const QString query = m_query.trimmed().toLower();
    for (const Entry& entry : m_entries) {
        if (!passes(entry, query))
            continue;
        // m_shown and the rows grow in step: row n on screen is m_shown[n], and the open, reveal,
        // task and remove handlers rely on that.
        m_shown.append(entry.file);
        rows.append(entry.parts);
    }
    m_list->setRows(rows);
    const QString message = emptyMessage();
    m_gap->setVisible(!m_files);
    m_empty->setVisible(!message.isEmpty());
    m_empty->setText(message);
    // Wrapped text: the panel's height must come from the wrapped lines.
    m_empty->setMinimumHeight(message.isEmpty() ? 0 : m_empty->heightForWidth(kPanelMaxWidth));
    m_list->setVisible(!m_shown.isEmpty());
    // The panel fits its height to the list again, when that changed.
    const int wanted = sizeHint().height();
    // Measured after the visibility changes above, which it depends on. The remembered height
    // keeps filtering that leaves the size alone from asking for a new layout each time.
    if (wanted != m_shownHeight) {
        m_shownHeight = wanted;
        updateGeometry();
        // The event queue takes ownership of the posted event and deletes it.
        if (QWidget* shell = parentWidget())
            QCoreApplication::postEvent(shell, new QEvent(QEvent::LayoutRequest));
    }
}

// Tells three states apart: still loading gives no text, a loaded but empty list gets the first
// note, and files that are all filtered out get the second.
QString FilesSheet::emptyMessage() const
{
    if (!m_files)
        return QString();
    if (m_files->isEmpty())
        return s(kNoFiles);
    return m_shown.isEmpty() ? s(kNoMatch) : QString();
}

void FilesSheet::setQuery(const QString& query)
{
    m_query = query;
    refilter();
}

void FilesSheet::setKindFilter(std::optional<models::PreviewKind> kind)
{
    m_kind = kind;
    refilter();
}

void FilesSheet::setLaneFilter(std::optional<QString> lane)
{
    m_lane = std::move(lane);
    // Goes through follow() rather than refilter() alone, because the lane chips, with their
    // selected mark, are built there. The kind chips are rebuilt in refilter() itself.
    follow();
}

Task<void> FilesSheet::reload()
{
    QPointer<FilesSheet> self(this);
    // Numbers the calls so that only the latest one may fill the list. If two removals start
    // reloads 1 and 2 and the answer to 1 comes last, it no longer matches m_request and is
    // dropped.
    const quint64 request = ++m_request;
    // Unset, not empty: this is what marks the list as loading, and the refilter() below then
    // shows the gap instead of a note.
    m_files.reset();
    m_entries.clear();
    refilter();
    QList<models::StoredFile> files;
    try {
        files = co_await container().read(state::taskRepositoryProvider)->storedFiles();
    } catch (...) {
        // Reads as an empty list.
        debugLine(s("listing the stored files"), std::current_exception());
    }
    if (!self || !self->isOpen() || self->m_request != request)
        co_return;
    self->m_entries.clear();
    self->m_entries.reserve(files.size());
    // Lower-cased names, kind and row look are worked out once per load, so typing in the search
    // field only compares strings.
    for (const models::StoredFile& file : files)
        self->m_entries.append({file, file.name().toLower(), file.taskTitle.toLower(), models::FilePreviews::of(file.path),
                                fileRowParts(file, self->look())});
    // Comes after the loop, which still reads the files. Setting it, even to an empty list, ends
    // the loading state.
    self->m_files = std::move(files);
    self->refilter();
}

void FilesSheet::openRow(int row)
{
    // The row number comes from the painted list, so it is checked against m_shown, and a file
    // without a size is not opened.
    if (row < 0 || row >= m_shown.size() || !m_shown[row].sizeBytes)
        return;
    fireAndLog(s("opening the file viewer"), showFileViewer(this, m_shown[row].path));
}

void FilesSheet::revealRow(int row)
{
    if (row < 0 || row >= m_shown.size() || !m_shown[row].sizeBytes)
        return;
    // The path is a parameter, not a capture: a coroutine copies its parameters into its own
    // frame, whereas captures would vanish with the temporary lambda at the first suspension.
    fireAndLog(s("showing a file on disk"), [](QString path) -> Task<void> { co_await revealFile(path); }(m_shown[row].path));
}

void FilesSheet::selectTrayTask(const QString& id)
{
    if (!isOpen())
        return;
    container().read(state::selectionProvider.notifier()).selectOnly(id);
    close();
}

void FilesSheet::scheduleTrayTask(const QString& id)
{
    fireAndLog(s("scheduling a tray task"), scheduleFromTray(QPointer<FilesSheet>(this), &container(), id));
}

void FilesSheet::goToTask(int row)
{
    if (row >= 0 && row < m_shown.size())
        fireAndLog(s("going to a file's task"), revealTask(m_shown[row]));
}

void FilesSheet::removeRow(int row)
{
    if (row >= 0 && row < m_shown.size())
        fireAndLog(s("removing a file from its task"), detach(m_shown[row]));
}

// The file is taken by value because m_shown may be rebuilt while the database is read. If the
// task is gone by then, nothing is selected and the sheet stays open.
Task<void> FilesSheet::revealTask(models::StoredFile file)
{
    QPointer<FilesSheet> self(this);
    ProviderContainer* c = &container();
    const std::optional<data::TaskBlock> task = co_await c->read(state::databaseProvider)->getBlock(file.taskId);
    if (!self || !self->isOpen() || !task)
        co_return;
    c->read(state::selectionProvider.notifier()).selectOnly(task->id);
    c->read(state::timelineViewportProvider.notifier()).centerOn(task->start);
    self->close();
}

// Waits for the repository before reloading, so the new list is read after the file was detached.
// If the sheet was closed meanwhile, the removal stands and only the reload is left out.
Task<void> FilesSheet::detach(models::StoredFile file)
{
    QPointer<FilesSheet> self(this);
    co_await container().read(state::taskRepositoryProvider)->detachFile(file);
    if (!self || !self->isOpen())
        co_return;
    co_await self->reload();
}

Task<void> showFiles(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new FilesSheet(context));
}

} // namespace tavrin::widgets::palette

#include "files_sheet.moc"
