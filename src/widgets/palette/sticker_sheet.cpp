/*
 * Shows a searchable grid of animated stickers and hands the clicked one to the caller. Both a
 * typed query and the end of prime lead to load, which takes files from the cache folder or starts
 * a fetch for each missing one. Whatever changes the loaded files, the query or the busy state is
 * followed by rebuild, which gives the grid the current result of shown. Tile numbers are
 * positions in that result, so the grid must be rebuilt whenever it changes. Coroutines here can
 * outlast the sheet and check a guarded pointer after each wait.
 */
#include "widgets/palette/sticker_sheet.h"

#include "state/online/sticker_cache.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/timeline/chrome_support.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

#include <map>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kColumns = 6;
constexpr double kGap = 6;
// The grid and the empty message share an area of this height, so the sheet does not jump when one
// replaces the other.
constexpr int kAreaHeight = 260;

} // namespace

// The grid of tiles: each an animated picture fitted in its square cell,
// its name as the tooltip. Pictures are decoded once per file while shown.
class StickerGrid : public QWidget {
    Q_OBJECT

public:
    StickerGrid(const views::Look& look, std::function<void(int)> tap, QWidget* parent)
        : QWidget(parent), m_look(look), m_tap(std::move(tap))
    {
        // Hover and cursor need move events while no button is held.
        setMouseTracking(true);
        setFixedHeight(kAreaHeight);
    }

    // Movies are kept by file, so tiles that stay go on playing through a rebuild instead of
    // starting over, and two tiles with one file share a movie.
    void setTiles(QList<StickerSheet::Shown> tiles, bool enabled)
    {
        m_tiles = std::move(tiles);
        m_enabled = enabled;
        // Movies of files no longer shown go.
        QSet<QString> files;
        for (const auto& t : m_tiles)
            files.insert(t.file);
        for (auto it = m_movies.begin(); it != m_movies.end();) {
            if (!files.contains(it->first))
                it = m_movies.erase(it);
            else
                ++it;
        }
        for (const auto& t : m_tiles) {
            if (m_movies.count(t.file))
                continue;
            auto movie = std::make_unique<QMovie>(t.file);
            // Frames are decoded as they play rather than all held in memory.
            movie->setCacheMode(QMovie::CacheNone);
            if (movie->isValid()) {
                connect(movie.get(), &QMovie::frameChanged, this, [this] { update(); });
                movie->start();
            }
            // An unreadable file is stored too, so it is not opened again at each rebuild;
            // paintEvent skips it.
            m_movies.emplace(t.file, std::move(movie));
        }
        update();
    }

    // In a grid 390 wide the side is (390 - 30) / 6 = 60. Index 8 is row 1, column 2, so it sits
    // at x = 132 and y = 66, less the scroll offset.
    QRectF cell(int index) const
    {
        const double side = (width() - kGap * (kColumns - 1)) / kColumns;
        const int row = index / kColumns;
        const int column = index % kColumns;
        return {column * (side + kGap), row * (side + kGap) - m_scroll, side, side};
    }
    // Gives -1 in a gap or past the last tile.
    int tileAt(QPointF at) const
    {
        for (int i = 0; i < m_tiles.size(); ++i)
            if (cell(i).contains(at))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < m_tiles.size(); ++i) {
            const QRectF box = cell(i);
            if (!box.intersects(rect()))
                continue;
            if (i == m_hover && m_enabled) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withOpacity(m_look.colors.accent, 0.08));
                p.drawRoundedRect(box, 8, 8);
            }
            const auto it = m_movies.find(m_tiles[i].file);
            if (it == m_movies.end() || !it->second->isValid())
                continue; // an undecodable picture leaves the cell empty
            const QPixmap frame = it->second->currentPixmap();
            if (frame.isNull())
                continue;
            const QRectF inner = box.adjusted(4, 4, -4, -4);
            QSizeF size = frame.size();
            // Fits the frame without distortion: in a cell of 60 the inner box is 52, so a frame
            // of 128 by 64 is drawn 52 by 26, centred with 13 px free above and below.
            size.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center() - QPointF(size.width() / 2, size.height() / 2), size);
            if (!m_enabled)
                p.setOpacity(0.5);
            p.drawPixmap(target, frame, frame.rect());
            p.setOpacity(1);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const int hover = tileAt(e->position());
        // Repaints only when the pointer reaches another tile, not at each move.
        if (hover != m_hover) {
            m_hover = hover;
            setCursor(hover >= 0 && m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = -1;
        update();
    }
    // The tap is passed on even while the tiles are dimmed; clickTile turns it away during a
    // hand-over.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const int at = tileAt(e->position());
        if (at >= 0 && e->button() == Qt::LeftButton && m_tap)
            m_tap(at);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // Rounds up, so 25 tiles make 5 rows. With cells of 60 the content is 5 * 66 - 6 = 324,
        // and in a height of 260 the offset ends at 64. Content that fits gives a limit of 0.
        const int rows = int((m_tiles.size() + kColumns - 1) / kColumns);
        const double side = (width() - kGap * (kColumns - 1)) / kColumns;
        const double content = rows * (side + kGap) - kGap;
        m_scroll = std::clamp(m_scroll - e->angleDelta().y() / 2.0, 0.0, std::max(0.0, content - height()));
        update();
    }
    // One widget draws all the tiles, so the tooltip is chosen by position here. Between tiles an
    // open tooltip is hidden.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const int at = tileAt(help->pos());
            if (at >= 0)
                showPlainToolTip(help->globalPos(), m_tiles[at].sticker.label, this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(e);
    }

private:
    views::Look m_look;
    std::function<void(int)> m_tap;
    QList<StickerSheet::Shown> m_tiles;
    std::map<QString, std::unique_ptr<QMovie>> m_movies;
    bool m_enabled = true;
    int m_hover = -1;
    double m_scroll = 0;
};

// A null cache means the shared instance. A cache passed in must outlive the sheet and its running
// fetches.
StickerSheet::StickerSheet(QWidget* context, StickerPick pick, state::StickerCache* cache)
    : PaletteSheet(context), m_pick(std::move(pick)), m_cache(cache ? cache : &state::StickerCache::instance())
{
    setObjectName(s("StickerSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(0);
    // Only the text callback does anything; the other three are empty.
    m_field = new PaletteField(s("Search stickers"), Glyph::search,
                               {[this](const QString& text) { setQuery(text); }, [] {}, [] {}, [] {}}, look(), this);
    m_field->setTextMargins(12 + 18 + 10, 10, 12, 10);
    m_field->setStyleSheet(QString());
    layout->addWidget(m_field);
    layout->addSpacing(10);
    auto* area = new QWidget(this);
    area->setFixedHeight(kAreaHeight);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_grid = new StickerGrid(look(), [this](int index) { clickTile(index); }, area);
    areaLayout->addWidget(m_grid);
    m_empty = makeSheetNote(look(), 12, look().colors.textFaint, QMargins(24, 0, 24, 0), area);
    areaLayout->addWidget(m_empty);
    layout->addWidget(area);
    layout->addSpacing(8);
    auto* foot = new QHBoxLayout();
    foot->setContentsMargins(0, 0, 0, 0);
    QLabel* credit = makePlainLabel(look().font(11), look().colors.textFaint, this);
    credit->setText(s("Noto Animated Emoji by Google \u2014 Apache 2.0"));
    foot->addWidget(credit, 1);
    m_count = makePlainLabel(look().font(11), look().colors.textFaint, this);
    foot->addWidget(m_count);
    layout->addLayout(foot);
    // Gives the sheet its first state, the empty message, before prime has found the folder.
    rebuild();
    fireAndLog(s("opening the sticker picker"), prime());
}

StickerSheet::~StickerSheet() = default;

// Follows the order of the search, not the order of arrival: a sticker that finishes loading can
// land between two others and move the later indexes. If five match and two are loaded, there are
// two tiles.
QList<StickerSheet::Shown> StickerSheet::shown() const
{
    QList<Shown> out;
    for (const models::Sticker& sticker : models::NotoAnimatedEmoji::search(m_query)) {
        const auto it = m_loaded.constFind(sticker.id);
        if (it != m_loaded.constEnd())
            out.append({sticker, *it});
    }
    return out;
}

// Empty when tiles show. Otherwise a query without matches is told apart from matches whose files
// are not there yet.
QString StickerSheet::emptyMessage() const
{
    if (!shown().isEmpty())
        return QString();
    if (models::NotoAnimatedEmoji::search(m_query).isEmpty())
        return s("Nothing matches \"") + m_query + s("\".");
    return s("Nothing loaded yet. These come from the web, so this stays empty without a connection.");
}

// Counts the loaded stickers that match the query, not all that were loaded.
QString StickerSheet::countText() const { return QString::number(shown().size()) + s(" loaded"); }

void StickerSheet::setQuery(const QString& query)
{
    m_query = query;
    // Files already loaded show at once; load then asks for the rest.
    rebuild();
    load();
}

void StickerSheet::rebuild()
{
    const QList<Shown> tiles = shown();
    m_grid->setVisible(!tiles.isEmpty());
    m_empty->setVisible(tiles.isEmpty());
    m_empty->setText(emptyMessage());
    m_count->setText(countText());
    m_grid->setTiles(tiles, !m_busy);
}

// Until the folder is known, load returns at once. A query typed in the meantime is not lost,
// because load reads m_query when it runs here.
Task<void> StickerSheet::prime()
{
    QPointer<StickerSheet> self(this);
    const QString folder = co_await m_cache->_store();
    if (!self || !self->isOpen())
        co_return;
    self->m_folder = folder;
    self->rebuild();
    self->load();
}

void StickerSheet::load()
{
    if (!m_folder)
        return;
    for (const models::Sticker& sticker : models::NotoAnimatedEmoji::search(m_query)) {
        // An id stays in m_requested after its fetch ends, so this sheet asks for a sticker at
        // most once, even if no file came.
        if (m_loaded.contains(sticker.id) || m_requested.contains(sticker.id))
            continue;
        if (const auto file = state::StickerCache::cached(sticker, *m_folder)) {
            m_loaded.insert(sticker.id, *file);
            continue;
        }
        // Marked before the fetch starts, so another query typed during the wait does not fetch it
        // again.
        m_requested.insert(sticker.id);
        fireAndLog(s("fetching a sticker"), fetchOne(sticker));
    }
    if (isOpen())
        rebuild();
}

// The sticker is taken by value because the loop's reference is gone by the time the fetch ends. A
// result that arrives after closing is not recorded.
Task<void> StickerSheet::fetchOne(models::Sticker sticker)
{
    QPointer<StickerSheet> self(this);
    state::StickerCache* cache = m_cache;
    const std::optional<QString> file = co_await cache->fetch(sticker);
    if (!file || !self || !self->isOpen())
        co_return;
    self->m_loaded.insert(sticker.id, *file);
    self->rebuild();
}

// The index counts in shown(), the list the grid was last given. The busy mark is set and the
// tiles are dimmed before the caller's work starts, so a second click cannot hand over twice.
void StickerSheet::clickTile(int index)
{
    const QList<Shown> tiles = shown();
    if (index < 0 || index >= tiles.size() || m_busy)
        return;
    m_busy = true;
    rebuild();
    fireAndLog(s("handing over a sticker"), pick(tiles[index].file, tiles[index].sticker.label));
}

// Runs the caller's work and closes the sheet when it succeeds. On failure the sheet stays open
// with its tiles enabled again for another try, and the exception goes on to the task's starter.
Task<void> StickerSheet::pick(QString file, QString label)
{
    QPointer<StickerSheet> self(this);
    // A copy: the sheet may go while the caller works.
    const StickerPick handOver = m_pick;
    try {
        if (handOver)
            co_await handOver(file, label);
    } catch (...) {
        if (self) {
            self->m_busy = false;
            self->rebuild();
        }
        throw;
    }
    if (!self)
        co_return;
    // The caller's work may have closed the sheet already.
    if (self->isOpen())
        self->close();
    self->m_busy = false;
}

// Does nothing without a context. The callback moves into the sheet, which keeps it until a tile
// is clicked.
Task<void> showStickerPicker(QWidget* context, StickerPick pick)
{
    if (!context)
        co_return;
    co_await openPalette(context, new StickerSheet(context, std::move(pick)));
}

} // namespace tavrin::widgets::palette

#include "sticker_sheet.moc"
