/*
 * Lets the user choose how often the quotes shuffle, and add, edit or remove them. pull() reads
 * the pool, the interval and the current quote; layOut() then fills m_hits and gives the content
 * height, and paintContent() draws over the same rectangles. A tap writes to the repository or
 * opens the editor, and the dialog follows when the watched state changes and pull() runs again.
 * paintContent() must step down the rows exactly as layOut() does, or buttons and texts drift
 * apart.
 */
#include "widgets/hero/quotes_dialog.h"

#include "state/repository/task_repository.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/quote_provider.h"
#include "theme/tavrix_colors.h"
#include "widgets/hero/stat_pill.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/painted_area.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::Quote;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kPad = 20;
constexpr double kBodyTop = 54;
constexpr double kMaxBody = 460;
constexpr double kChipHeight = 26;
constexpr double kCountHeight = 28;
constexpr double kTextLine = 18;
constexpr double kAuthorLine = 16;
constexpr double kRowPad = 8;
constexpr double kAction = 28;
constexpr Glyph kPlay = Glyph(0xe037);
constexpr const char* kSeedId = "seed-00";


// HexArgb keeps the alpha in the style sheet, so 0x00000000 gives Cancel no visible fill or
// border.
QString buttonStyle(quint32 ink, quint32 fill, quint32 border)
{
    return s("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 6px 14px; }")
        .arg(theme::color(ink).name(QColor::HexArgb), theme::color(fill).name(QColor::HexArgb),
             theme::color(border).name(QColor::HexArgb));
}

// The text starts at 26, past the 16 px glyph and a gap, and stops 8 px before the two 28 px
// buttons. rowHeight() and paintContent() both wrap to this width.
double textWidth() { return QuotesDialog::kContentWidth - 26 - 2 * kAction - 8; }

} // namespace

// ---- the editor ----

QuoteEditorDialog::QuoteEditorDialog(QWidget* parent, bool editing, const QString& text, const QString& author)
    : DialogFrame(parent), m_text(new QPlainTextEdit), m_author(new QLineEdit)
{
    setObjectName(s("QuoteEditorDialog"));
    setFixedWidth(380 + 2 * int(kPad));
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(kPad), 18, int(kPad), 16);
    layout->setSpacing(10);
    layout->addWidget(makeHeading(editing ? s("Edit quote") : s("Add a quote")));
    m_text->setObjectName(s("quoteText"));
    m_text->setPlaceholderText(s("The quote itself"));
    m_text->setPlainText(text);
    m_text->setFont(m_look.font(13));
    m_text->setStyleSheet(s("QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                            "padding: 6px; }")
                              .arg(theme::color(c.text).name(), theme::color(c.surface).name(),
                                   theme::color(c.border).name()));
    // Measured after setFont, so the limits follow the real font: three to five lines plus 16 px,
    // which is 67 to 101 px at a line spacing of 17.
    const double line = QFontMetricsF(m_text->font()).lineSpacing();
    m_text->setMinimumHeight(int(std::ceil(3 * line + 16)));
    m_text->setMaximumHeight(int(std::ceil(5 * line + 16)));
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the author field instead of writing a tab into the quote.
    m_text->setTabChangesFocus(true);
    m_author->setObjectName(s("quoteAuthor"));
    m_author->setPlaceholderText(s("Who said it (optional)"));
    m_author->setText(author);
    m_author->setFont(m_look.font(13));
    m_author->setStyleSheet(fieldStyle());
    layout->addWidget(m_text);
    layout->addWidget(m_author);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"));
    cancel->setObjectName(s("cancel"));
    cancel->setStyleSheet(buttonStyle(c.textMuted, 0x00000000, 0x00000000));
    auto* save = new QPushButton(s("Save"));
    save->setObjectName(s("save"));
    save->setStyleSheet(buttonStyle(theme::TavrixScheme::onColor(c, c.accent), c.accent, c.accent));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Save accepts whatever is in the fields; openEditor() reads them and drops an empty quote.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    m_text->setFocus();
}

// ---- the dialog ----

void showQuotesDialog(QWidget* context)
{
    // The dialog deletes itself when closed, so no pointer to it is kept here.
    auto* dialog = new QuotesDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

QuotesDialog::QuotesDialog(QWidget* parent)
    : DialogFrame(parent), m_ref(this), m_area(new views::PaintedArea(this)), m_done(new QPushButton(s("Done"), this))
{
    setObjectName(s("QuotesDialog"));
    const auto& c = m_look.colors;
    QLabel* heading = makeHeading(s("Quotes"));
    heading->setGeometry(int(kPad), 18, kContentWidth, 26);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->paintContent = [this](QPainter& p, const QRectF& visible) { paintContent(p, visible); };
    // The seed quote's lock has a tooltip but no action, hence the check of onTap.
    m_area->tapAt = [this](QPointF at) {
        if (const HitRect* h = m_hits.at(at); h && h->onTap)
            h->onTap();
    };
    m_area->tooltipAt = [this](QPointF at) {
        const HitRect* h = m_hits.at(at);
        return h ? h->tooltip : QString();
    };
    m_done->setObjectName(s("done"));
    m_done->setStyleSheet(buttonStyle(theme::TavrixScheme::onColor(c, c.accent), c.accent, c.accent));
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // Read again on the next turn, out of the holder's own notification.
    m_ref.setOnChange([this](WidgetRef::Phase) {
        // Several changes in one turn lead to a single pull(). The flag is cleared before pull(),
        // so a change that arrives during it queues another.
        if (!std::exchange(m_pullQueued, true))
            QTimer::singleShot(0, this, [this] {
                m_pullQueued = false;
                pull();
            });
    });
    // The first read is done at once, so the dialog has its size and its hits before it is shown.
    pull();
}

// 6 gives "6h", 24 gives "1d" and 168 gives "7d"; a part of a day is dropped, so 36 would read
// "1d".
QString QuotesDialog::hourLabel(int hours)
{
    if (hours < 24)
        return QString::number(hours) + u'h';
    return QString::number(hours / 24) + u'd';
}

QString QuotesDialog::countLine() const { return s("In the pool (") + QString::number(m_pool.size()) + u')'; }

// Empty when the stored interval is not one of kHours; no chip is marked then.
QString QuotesDialog::selectedChip() const
{
    for (int h : kHours)
        if (h == m_hours)
            return hourLabel(h);
    return {};
}

void QuotesDialog::pull()
{
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
    m_pool = m_ref.watch(state::quotePoolProvider);
    const std::optional<data::AppStat> row = m_ref.watch(state::appStatsProvider).valueOr(std::nullopt);
    // Without a row, or with a row that has no interval, the default applies.
    m_hours = row && row->quoteShuffleHours ? int(*row->quoteShuffleHours) : models::kDefaultQuoteShuffleHours;
    m_currentId = m_ref.watch(state::currentQuoteProvider).id;
    // Needs the pool read above. The body grows to 460 px and then scrolls: 600 px of content puts
    // Done at 54 + 460 + 14 = 528 and leaves 140 px to scroll.
    const double content = layOut();
    const double body = std::min(content, kMaxBody);
    const int w = kContentWidth + 2 * int(kPad);
    m_area->setGeometry(int(kPad), int(kBodyTop), kContentWidth, int(std::ceil(body)));
    m_area->setContentSize(QSize(kContentWidth, int(std::ceil(content))));
    m_done->adjustSize();
    m_done->move(w - int(kPad) - m_done->width(), int(kBodyTop + body + 14));
    setFixedSize(w, int(kBodyTop + body + 14 + m_done->height() + 16));
    m_area->refresh();
}

// Two lines with an author take 8 + 36 + 16 + 8 = 68 px, one line without an author 34. The text
// counts as at least one line and at most three.
double QuotesDialog::rowHeight(const Quote& quote) const
{
    const int lines = std::clamp(wrappedLines(quote.text, m_look.font(13), textWidth()), 1, 3);
    return kRowPad + lines * kTextLine + (quote.author.isEmpty() ? 0 : kAuthorLine) + kRowPad;
}

// Makes all hits anew from the top down and returns the content height. The chips begin at 22,
// under the 16 px caption.
double QuotesDialog::layOut()
{
    m_hits.clear();
    double y = 22;
    double x = 0;
    const QFont chipFont = m_look.font(12, QFont::DemiBold);
    auto repo = repository();
    for (int h : kHours) {
        const double w = QFontMetricsF(chipFont).horizontalAdvance(hourLabel(h)) + 22;
        // A chip that would cross the right edge starts a new row; x > 0 keeps a chip wider than
        // the whole row from leaving an empty one above it.
        if (x > 0 && x + w > kContentWidth) {
            x = 0;
            y += kChipHeight + 6;
        }
        // The handler holds the repository, not the dialog. The chip is marked once the stored
        // value comes back through pull().
        m_hits.add({s("chip:") + QString::number(h), QRectF(x, y, w, kChipHeight), {}, [repo, h] {
                        fireAndLog(s("storing the quote interval"), repo->setQuoteShuffleHours(h));
                    }});
        x += w + 6;
    }
    y += kChipHeight + 12;
    // Two 16 px lines and a 10 px gap: the 42 px that paintContent() goes back up from the count
    // line.
    if (showsNote())
        y += 2 * 16 + 10;
    // The handlers that open the editor need the dialog, so they hold a pointer that turns null
    // when it is destroyed.
    QPointer<QuotesDialog> self(this);
    m_hits.add({s("add"), QRectF(kContentWidth - 72, y, 72, kCountHeight), {}, [self] {
                    if (self)
                        fireAndLog(s("adding a quote"), self->openEditor(std::nullopt));
                }});
    y += kCountHeight + 6;
    for (const Quote& q : m_pool) {
        const double h = rowHeight(q);
        // The seed quote gets a lock in place of the remove button, and no edit button.
        if (q.id == s(kSeedId)) {
            m_hits.add({s("lock:") + q.id, QRectF(kContentWidth - kAction, y + kRowPad - 4, kAction, kAction),
                        s("Tavrin's own line — always in the pool"), {}});
        } else {
            m_hits.add({s("edit:") + q.id, QRectF(kContentWidth - 2 * kAction, y + kRowPad - 4, kAction, kAction),
                        s("Edit this quote"), [self, q] {
                            if (self)
                                fireAndLog(s("editing a quote"), self->openEditor(q));
                        }});
            m_hits.add({s("remove:") + q.id, QRectF(kContentWidth - kAction, y + kRowPad - 4, kAction, kAction),
                        s("Remove this quote"), [repo, id = q.id] {
                            fireAndLog(s("removing a quote"), repo->removeQuote(id));
                        }});
        }
        // The extra pixel is for the dividing line; paintContent() adds it too.
        y += h + 1;
    }
    return y;
}

void QuotesDialog::paintContent(QPainter& p, const QRectF&)
{
    const auto& c = m_look.colors;
    p.setRenderHint(QPainter::Antialiasing);
    views::drawLine(p, QRectF(0, 0, kContentWidth, 16), s("Shuffle every"), m_look.font(12), theme::color(c.textMuted));
    for (int h : kHours) {
        const HitRect* chip = m_hits.find(s("chip:") + QString::number(h));
        if (!chip)
            continue;
        const bool selected = h == m_hours;
        const QRectF r = chip->rect.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected ? theme::withOpacity(c.accent, 0.5) : theme::color(c.border), 1));
        p.setBrush(selected ? theme::withOpacity(c.accent, 0.16) : QColor(Qt::transparent));
        p.drawRoundedRect(r, 13, 13);
        views::drawLine(p, r, hourLabel(h), m_look.font(12, QFont::DemiBold),
                        selected ? theme::color(c.accent) : theme::color(c.textMuted), Qt::AlignCenter);
    }
    const HitRect* add = m_hits.find(s("add"));
    // The count line shares its top with the Add hit, and the note and the rows are placed from
    // there.
    const double countTop = add ? add->rect.top() : 0;
    if (showsNote())
        views::drawLines(p, QRectF(0, countTop - 42, kContentWidth, 32),
                         s("Only one quote in the pool, so nothing rotates yet — add another and this interval starts "
                           "meaning something."),
                         m_look.font(12), theme::color(c.textFaint), 2, 16);
    views::drawLine(p, QRectF(0, countTop, kContentWidth - 80, kCountHeight), countLine(), m_look.font(13, QFont::Bold),
                    theme::color(c.text));
    if (add) {
        paintGlyph(p, QRectF(add->rect.left() + 10, add->rect.center().y() - 8, 16, 16), Glyph::add, theme::color(c.accent));
        views::drawLine(p, add->rect.adjusted(30, 0, 0, 0), s("Add"), m_look.font(13, QFont::DemiBold),
                        theme::color(c.accent));
    }
    double y = countTop + kCountHeight + 6;
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        const Quote& q = m_pool.at(i);
        const double h = rowHeight(q);
        if (i > 0) {
            p.setPen(QPen(theme::color(c.border), 1));
            p.drawLine(QPointF(0, y - 0.5), QPointF(kContentWidth, y - 0.5));
        }
        const bool current = q.id == m_currentId;
        paintGlyph(p, QRectF(0, y + kRowPad + 1, 16, 16), current ? kPlay : Glyph::quote,
                   current ? theme::color(c.accent) : theme::withOpacity(c.textFaint, 0.6));
        // Counted as in rowHeight(), so that the author goes right under the last line of text.
        const int lines = std::clamp(wrappedLines(q.text, m_look.font(13), textWidth()), 1, 3);
        views::drawLines(p, QRectF(26, y + kRowPad, textWidth(), lines * kTextLine), q.text, m_look.font(13),
                         theme::color(c.text), 3, kTextLine);
        if (!q.author.isEmpty())
            views::drawLine(p, QRectF(26, y + kRowPad + lines * kTextLine, textWidth(), kAuthorLine), s("— ") + q.author,
                            m_look.font(12), theme::color(c.textFaint));
        // Tries all three kinds for the quote's id: the seed row finds its lock, the others their
        // edit and remove buttons. The first letter then picks the glyph.
        for (const char* kind : {"lock:", "edit:", "remove:"}) {
            const HitRect* b = m_hits.find(s(kind) + q.id);
            if (!b)
                continue;
            const Glyph glyph = kind[0] == 'l' ? Glyph::lock : kind[0] == 'e' ? Glyph::edit : Glyph::deleteBin;
            paintGlyph(p, QRectF(b->rect.center().x() - 8, b->rect.center().y() - 8, 16, 16), glyph,
                       theme::color(c.textMuted));
        }
        y += h + 1;
    }
}

// Shows the editor, waits for its answer and stores the result. The quote is passed by value
// because it must last through the wait; the repository is fetched beforehand so that nothing
// after the wait uses this dialog.
Task<void> QuotesDialog::openEditor(std::optional<Quote> existing)
{
    auto repo = repository();
    auto* editor = new QuoteEditorDialog(this, existing.has_value(), existing ? existing->text : QString(),
                                         existing ? existing->author : QString());
    m_editor = editor;
    QPointer<QuoteEditorDialog> guard(editor);
    editor->show();
    const int answer = co_await views::DialogAnswer(editor);
    // The editor is a child of this dialog and goes with it; if that happened during the wait,
    // nothing is stored.
    if (!guard)
        co_return;
    const QString text = guard->textField()->toPlainText().trimmed();
    const QString author = guard->authorField()->text().trimmed();
    guard->deleteLater();
    // The text is already trimmed, so a quote of nothing but spaces is not stored even after Save;
    // an empty author is accepted.
    if (answer != QDialog::Accepted || text.isEmpty())
        co_return;
    if (existing)
        co_await repo->updateQuote(existing->id, text, author);
    else
        co_await repo->addQuote(text, author);
}

} // namespace tavrin::widgets
