/*
 * Keeps track of the mention open at a field's caret and runs the bar that offers tasks to link to
 * it. A mention given to setMention starts a search when its query is new; the answer arrives
 * later, is filtered into m_results, and layOut turns results and query into keyed rows. Painting,
 * hovering and clicking work from those rows, so layOut has to run after a change to the mention,
 * the results or the width. A pick leaves through m_onPick, at once for a found task or after the
 * repository has created a note.
 */
#include "widgets/common/mention_bar.h"

#include "models/tasks/task_block_x.h"
#include "models/text/block_link.h"
#include "platform/base/debug_log.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/date_time.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/app_colors.h"
#include "widgets/theme/icon_font.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The pixel size is rounded and kept at 1 or more, because Qt rejects a size of zero: 0.4 would
// round to 0 and becomes 1.
QFont sized(double size, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

constexpr double kPadX = 10;
constexpr double kPadY = 8;
constexpr double kRowPad = 4;
constexpr double kDivider = 10;
constexpr double kDot = 7;
constexpr double kGap = 8;
constexpr double kIcon = 14;

// Font height rounded up plus padding above and below: a height of 15.2 gives 16 + 2 * 4 = 24.
// layOut and sizeHint both build on it, so the rows and the bar's height agree.
double rowHeight() { return std::ceil(QFontMetricsF(sized(12)).height()) + 2 * kRowPad; }

} // namespace

// ---- the open mention ----

bool MentionWatch::refresh(const QString& text, const QTextCursor& cursor)
{
    std::optional<models::TavMention> found;
    if (!cursor.hasSelection())
        found = models::tavMentionAt(text, std::clamp(qsizetype(cursor.position()), qsizetype(0), text.size()));
    // A mention that starts where Escape closed one stays hidden however its query grows. Any
    // other outcome, including no mention at the caret, forgets the dismissal, so leaving the
    // mention and coming back opens it again.
    if (found && m_dismissedStart && found->start == *m_dismissedStart)
        found.reset();
    else
        m_dismissedStart.reset();
    // Two absent mentions count as the same, and so do two with equal start and query. Comparing
    // has_value first means both exist by the time they are dereferenced.
    const bool same = found.has_value() == m_mention.has_value()
        && (!found || (found->start == m_mention->start && found->query == m_mention->query));
    if (same)
        return false;
    m_mention = found;
    return true;
}

bool MentionWatch::handleKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !m_mention)
        return false;
    // Escape can arrive twice, first as a shortcut override and then as the key press. The
    // override only claims the key; closing the mention here already would make the press that
    // follows look like an Escape with nothing open.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // the key comes to the field, not to a shortcut
        return true;
    }
    m_dismissedStart = m_mention->start;
    m_mention.reset();
    return true;
}

bool MentionWatch::isOpen(const models::TavMention& mention) const
{
    return m_mention && m_mention->start == mention.start && m_mention->query == mention.query;
}

MarkupEdit MentionWatch::linked(const QString& text, const models::TavMention& mention, const QString& title,
                                const QString& id)
{
    // The end is clamped first and then bounds the start, so the replaced length is never
    // negative. With start 4, end 8 and a token of 10 characters, four characters go and the caret
    // lands at 14.
    const qsizetype end = std::clamp(mention.end, qsizetype(0), text.size());
    const qsizetype start = std::clamp(mention.start, qsizetype(0), end);
    const QString token = models::BlockLink::token(title, id);
    MarkupEdit out{text, start + token.size(), start + token.size()};
    out.text.replace(start, end - start, token);
    return out;
}

// ---- the bar ----

TavMentionBar::TavMentionBar(QString sourceTaskId, MentionLink onPick, QWidget* parent)
    : MentionBarView(parent), m_sourceTaskId(std::move(sourceTaskId)), m_onPick(std::move(onPick))
{
    setObjectName(s("TavMentionBar"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    readColors();
    setVisible(false);
}

void TavMentionBar::readColors()
{
    // A disposed container can't be read, so the dark palette stands in for the theme's colours.
    ProviderScope& scope = ProviderScope::of(this);
    m_colors = scope.container().isDisposed() ? theme::TavrixColors::dark()
                                              : scope.container().read(theme::appColorsProvider);
}

void TavMentionBar::changeEvent(QEvent* event)
{
    // Moved under another window: that window's colours.
    if (event->type() == QEvent::ParentChange)
        readColors();
    MentionBarView::changeEvent(event);
}

void TavMentionBar::setMention(const std::optional<models::TavMention>& mention)
{
    m_mention = mention;
    m_hover.clear();
    m_pressed.clear();
    // The rows are laid out straight away, without waiting for the answer, so results of the
    // previous query stay listed until the new ones replace them.
    searchIfNeeded();
    layOut();
    setVisible(m_mention.has_value());
    updateGeometry();
    update();
}

void TavMentionBar::searchIfNeeded()
{
    // m_lastQuery starts out empty, so a first mention with nothing typed runs no search and the
    // hint shows instead. The query is remembered when the search starts, which keeps a repeated
    // setMention from starting it twice.
    if (!m_mention || m_mention->query == m_lastQuery)
        return;
    m_lastQuery = m_mention->query;
    fireAndLog(s("searching for a link"), search(m_lastQuery));
}

Task<void> TavMentionBar::search(QString query)
{
    // Each search takes the next number and compares it after the wait, so a slow answer for "ab"
    // can't overwrite the one for "abc". Hiding the bar doesn't change the number: an answer that
    // comes then is still stored for the next showing.
    const int generation = ++m_generation;
    QPointer<TavMentionBar> self(this);
    ProviderScope& scope = ProviderScope::of(this);
    if (scope.container().isDisposed())
        co_return;
    const QSet<QString> unsealed = scope.container().read(state::unsealedForSessionProvider);
    const DateTime now = DateTime::now();
    QList<data::TaskBlock> found;
    if (m_searchFn) {
        // The local copy keeps the function alive across the wait, even if setSearch replaces the
        // member or the bar is destroyed. The shared pointer in the other branch does the same for
        // the repository.
        const Search searchFn = m_searchFn;
        found = co_await searchFn(query, now, unsealed);
    } else {
        const std::shared_ptr<state::TaskRepository> repo = scope.container().read(state::taskRepositoryProvider);
        found = co_await repo->search(query, now, unsealed);
    }
    // A newer search, or a bar that has gone, drops this answer.
    if (!self || generation != self->m_generation)
        co_return;
    QList<data::TaskBlock> shown;
    for (const data::TaskBlock& task : found) {
        // The task being written in can't link to itself, and a sealed task appears only if it was
        // unsealed for this session. The cap counts tasks that pass both tests, so skipped ones
        // don't use up places.
        if (task.id == self->m_sourceTaskId)
            continue;
        if (models::TaskBlockX::isSealedAt(task, now) && !unsealed.contains(task.id))
            continue;
        shown.append(task);
        if (shown.size() == kMaxResults)
            break;
    }
    self->m_results = std::move(shown);
    self->layOut();
    self->updateGeometry();
    self->update();
}

Task<void> TavMentionBar::createAndLink(models::TavMention mention, QString title)
{
    // One creation runs at a time. The mention and title are held by value, since the user may
    // type on or close the mention during the wait.
    if (m_creating)
        co_return;
    m_creating = true;
    update();
    QPointer<TavMentionBar> self(this);
    ProviderScope& scope = ProviderScope::of(this);
    std::shared_ptr<state::TaskRepository> repo;
    if (!scope.container().isDisposed())
        repo = scope.container().read(state::taskRepositoryProvider);
    std::optional<data::TaskBlock> note;
    try {
        if (repo)
            note = co_await repo->createUnscheduled(title);
    } catch (...) {
        // Nothing for the user to act on: the row comes back for a retry.
        debugLine(s("creating a note to link"), std::current_exception());
    }
    if (!self)
        co_return;
    // A failed creation leaves the note empty, and then nothing is linked.
    if (note && self->m_onPick)
        self->m_onPick(mention, *note);
    // The callback is outside code that may destroy the bar, so the pointer is checked again
    // before m_creating is cleared.
    if (!self)
        co_return;
    self->m_creating = false;
    self->update();
}

QString TavMentionBar::displayQuery() const { return m_mention ? m_mention->query.trimmed() : QString(); }

bool TavMentionBar::exactTitleMatch() const
{
    // Compares trimmed titles without regard to case, so "Plan " matches a typed "plan". It looks
    // only at the listed results, not at every task in the repository.
    const QString query = displayQuery().toLower();
    if (query.isEmpty())
        return false;
    return std::any_of(m_results.begin(), m_results.end(),
                       [&](const data::TaskBlock& t) { return t.title.trimmed().toLower() == query; });
}

QString TavMentionBar::hintText() const
{
    return m_results.isEmpty() && displayQuery().isEmpty() ? s("Type to link a note or task  \u00b7  esc to close")
                                                           : QString();
}

QString TavMentionBar::createText() const
{
    if (displayQuery().isEmpty() || exactTitleMatch())
        return {};
    return s("Create & link \"") + displayQuery() + s("\"");
}

void TavMentionBar::layOut()
{
    m_rows.clear();
    if (!m_mention)
        return;
    const double w = std::max(0.0, width() - 2 * kPadX);
    const double h = rowHeight();
    double y = kPadY;
    // The hint needs a blank query and the create row a non-blank one, so they never appear
    // together. With rows 24 high and two results, the rows start at 8 and 32, the divider at 56
    // and the create row at 66.
    if (!hintText().isEmpty()) {
        m_rows.append({s("hint"), QRectF(kPadX, y, w, h)});
        y += h;
    } else {
        for (const data::TaskBlock& task : std::as_const(m_results)) {
            m_rows.append({s("row:") + task.id, QRectF(kPadX, y, w, h)});
            y += h;
        }
    }
    if (!createText().isEmpty()) {
        if (!m_results.isEmpty()) {
            m_rows.append({s("divider"), QRectF(kPadX, y, w, kDivider)});
            y += kDivider;
        }
        m_rows.append({s("create"), QRectF(kPadX, y, w, h)});
    }
}

QStringList TavMentionBar::shownRows() const
{
    QStringList keys;
    for (const Row& row : m_rows)
        keys.append(row.key);
    return keys;
}

QRectF TavMentionBar::rowRect(const QString& key) const
{
    for (const Row& row : m_rows) {
        if (row.key == key)
            return row.rect;
    }
    return {};
}

QSize TavMentionBar::sizeHint() const
{
    if (!m_mention)
        return {0, 0};
    // Has to add up the same parts as layOut: two results, divider and create row at 24 a row give
    // 16 + 48 + 10 + 24 = 98. A change to one needs the same change in the other.
    double h = 2 * kPadY;
    const double row = rowHeight();
    if (!hintText().isEmpty())
        h += row;
    else
        h += row * double(m_results.size());
    if (!createText().isEmpty())
        h += row + (m_results.isEmpty() ? 0 : kDivider);
    return {240, int(std::ceil(h))};
}

bool TavMentionBar::tapRow(const QString& key)
{
    if (!m_mention)
        return false;
    if (key == s("create")) {
        if (createText().isEmpty())
            return false;
        // While a note is being created the tap still counts as handled but starts nothing.
        if (!m_creating)
            fireAndLog(s("creating a note to link"), createAndLink(*m_mention, displayQuery()));
        return true;
    }
    if (!key.startsWith(s("row:")))
        return false;
    // Drops the four characters of "row:" to get the task's id back.
    const QString id = key.mid(4);
    for (const data::TaskBlock& task : std::as_const(m_results)) {
        if (task.id == id) {
            if (m_onPick)
                m_onPick(*m_mention, task);
            return true;
        }
    }
    return false;
}

void TavMentionBar::paintEvent(QPaintEvent*)
{
    if (!m_mention)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(m_colors.borderSoft), 1));
    p.setBrush(theme::color(m_colors.surfaceRaised));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QFont body = sized(12);
    for (const Row& row : std::as_const(m_rows)) {
        const QRectF inner = row.rect.adjusted(kRowPad, 0, -kRowPad, 0);
        if (row.key == s("hint")) {
            p.setFont(body);
            p.setPen(theme::color(m_colors.textFaint));
            p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(body).elidedText(hintText(), Qt::ElideRight, inner.width()));
            continue;
        }
        if (row.key == s("divider")) {
            p.setPen(QPen(theme::color(m_colors.borderSoft), 1));
            // A one-pixel line centred on a half coordinate fills a single pixel row instead of
            // blurring over two: a divider from 56 to 66 is drawn at 61.5.
            const double y = std::floor(row.rect.center().y()) + 0.5;
            p.drawLine(QPointF(row.rect.left(), y), QPointF(row.rect.right(), y));
            continue;
        }
        const bool active = row.key == m_hover && !(row.key == s("create") && m_creating);
        if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(m_colors.text, 0.06));
            p.drawRoundedRect(row.rect, 6, 6);
        }
        if (row.key == s("create")) {
            const QColor accent = theme::withOpacity(m_colors.accent, m_creating ? 0.5 : 1.0);
            paintGlyph(p, QRectF(inner.left(), inner.center().y() - kIcon / 2, kIcon, kIcon), Glyph::addLink, accent);
            const QFont bold = sized(12, QFont::DemiBold);
            const QRectF text = inner.adjusted(kIcon + kGap, 0, 0, 0);
            p.setFont(bold);
            p.setPen(accent);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(bold).elidedText(createText(), Qt::ElideRight, text.width()));
            continue;
        }
        const QString id = row.key.mid(4);
        const auto task = std::find_if(m_results.begin(), m_results.end(),
                                       [&](const data::TaskBlock& t) { return t.id == id; });
        if (task == m_results.end())
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(models::TaskBlockX::color(*task)));
        p.drawEllipse(QRectF(inner.left(), inner.center().y() - kDot / 2, kDot, kDot));
        QRectF text = inner.adjusted(kDot + kGap, 0, 0, 0);
        const QString note = task->unscheduled ? s("Note") : QString();
        const QFont small = sized(10);
        double noteW = 0;
        if (!note.isEmpty())
            noteW = QFontMetricsF(small).horizontalAdvance(note) + kGap;
        const QString title = task->title.trimmed().isEmpty() ? s("Untitled") : task->title.trimmed();
        // Room for the "Note" label is set aside before the title is shortened. With 200
        // available, a label 24 wide and a gap of 8, the title gets at most 168 and the label
        // still fits after it.
        const QString shown = QFontMetricsF(body).elidedText(title, Qt::ElideRight, std::max(0.0, text.width() - noteW));
        p.setFont(body);
        p.setPen(theme::color(m_colors.text));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (!note.isEmpty()) {
            const double x = text.left() + QFontMetricsF(body).horizontalAdvance(shown) + kGap;
            p.setFont(small);
            p.setPen(theme::color(m_colors.textFaint));
            p.drawText(QRectF(x, text.top(), noteW, text.height()), Qt::AlignLeft | Qt::AlignVCenter, note);
        }
    }
}

void TavMentionBar::mouseMoveEvent(QMouseEvent* event)
{
    QString hover;
    for (const Row& row : std::as_const(m_rows)) {
        // The hint and the divider can't be clicked, so they get neither highlight nor hand
        // cursor.
        if ((row.key == s("create") || row.key.startsWith(s("row:"))) && row.rect.contains(event->position()))
            hover = row.key;
    }
    if (hover != m_hover) {
        m_hover = hover;
        setCursor(hover.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
}

void TavMentionBar::mousePressEvent(QMouseEvent* event)
{
    m_pressed.clear();
    for (const Row& row : std::as_const(m_rows)) {
        if (row.rect.contains(event->position()))
            m_pressed = row.key;
    }
    // The press keeps the caret in the field.
    event->accept();
}

void TavMentionBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only if the release falls on the row that was pressed, looked up by key in
    // case the rows moved in between. The key is cleared before tapRow runs, because a pick may
    // destroy the bar.
    const QString pressed = std::exchange(m_pressed, QString());
    if (!pressed.isEmpty() && rowRect(pressed).contains(event->position()))
        tapRow(pressed);
}

void TavMentionBar::resizeEvent(QResizeEvent* event)
{
    MentionBarView::resizeEvent(event);
    // Row rectangles take their width from the bar, so hit areas and text shortening need them
    // rebuilt.
    layOut();
}

void TavMentionBar::leaveEvent(QEvent* event)
{
    m_hover.clear();
    update();
    MentionBarView::leaveEvent(event);
}

} // namespace tavrin::widgets
