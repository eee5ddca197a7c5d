/*
 * Shows the subtasks of one task as a table that can be edited in place, with formula columns and
 * a line of column totals. pull() watches the definition and the rows and, when either changes,
 * asks a job for a new table; the result reaches applyTable(), which swaps it in whole and lays
 * the section out again. layOut() queues paint steps and tap areas from that table, and a tap on a
 * row goes through tapRow() to beginEdit(), which puts one shared line edit over the cell.
 * commitEdit() sends the text to the repository and leaves the table alone, so a stored change
 * shows once the watched rows bring a new table.
 */
#include "widgets/inspector/collection_section.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"
#include "state/online/web_api.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/inspector_streams.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/collection_dialogs.h"
#include "widgets/inspector/collection_form_dialog.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/view_job.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tavrin::widgets::inspector {

using models::PropertyKind;
using models::Rollup;
namespace X = models::TaskBlockX;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kTable = Glyph::tableChart;
constexpr Glyph kColumn = Glyph(0xe8ec);
constexpr Glyph kFunctions = Glyph(0xe24a);
constexpr Glyph kForm = Glyph(0xe85d);
constexpr Glyph kOpen = Glyph(0xe89e);
// Widths and heights shared by painting, tap lookup and editor placement, so a change here moves
// them together. Column c starts at 190 + 130 * c: column 2 begins at 450.
constexpr double kNameWidth = 190;
constexpr double kCellWidth = 130;
constexpr double kTopLine = 28;
constexpr double kHeaderHeight = 38;
constexpr double kRowHeight = 32;
constexpr double kRollupHeight = 38;
constexpr double kScrollHeight = 10;

QString rowsText(qsizetype n) { return QString::number(n) + (n == 1 ? s(" row") : s(" rows")); }

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a kind is added. The return after it covers a value outside the enumerators.
QString collectionKindLabel(PropertyKind kind)
{
    switch (kind) {
    case PropertyKind::text: return s("Text");
    case PropertyKind::number: return s("Number");
    case PropertyKind::date: return s("Date");
    case PropertyKind::checkbox: return s("Yes / no");
    case PropertyKind::select: return s("Choice");
    case PropertyKind::url: return s("Link");
    case PropertyKind::relation: return s("Related");
    }
    return s("Text");
}

// The hint is painted in the faint colour where a cell's value is empty. The editor opens with the
// stored value instead, so a hint is never saved as text.
QString collectionCellHint(PropertyKind kind)
{
    switch (kind) {
    case PropertyKind::number: return s("0");
    case PropertyKind::date: return s("yyyy-mm-dd");
    case PropertyKind::checkbox: return s("yes / no");
    case PropertyKind::url: return s("https://");
    case PropertyKind::relation: return s("link a task");
    case PropertyKind::text:
    case PropertyKind::select: break;
    }
    return s("\u2014");
}

// An empty label makes the totals line skip that column.
QString rollupLabel(Rollup rollup)
{
    switch (rollup) {
    case Rollup::count: return s("ROWS");
    case Rollup::filled: return s("FILLED");
    case Rollup::empty: return s("BLANK");
    case Rollup::sum: return s("TOTAL");
    case Rollup::average: return s("AVERAGE");
    case Rollup::min: return s("LOWEST");
    case Rollup::max: return s("HIGHEST");
    case Rollup::done: return s("DONE");
    case Rollup::distinct: return s("DIFFERENT");
    }
    return {};
}

// Works in two passes, because the columns and their kinds depend on the properties of all rows
// and must be known before a single cell is placed. In the result, kinds, rollups and each row's
// cells run parallel to columns, and each row's computed list runs parallel to the table's. Rows
// keep the order they come in; sorting is left to the caller.
CollectionTable buildCollectionTable(const QList<data::TaskBlock>& rows, const models::Collection& collection,
                                     const DateTime& now)
{
    CollectionTable out;
    QList<QList<models::TaskProperty>> properties;
    properties.reserve(rows.size());
    QStringList used;
    for (const data::TaskBlock& row : rows) {
        QList<models::TaskProperty> list;
        // The try sits inside the loop so that one unreadable row loses just its own properties.
        // It still gets a row with its title and empty cells, and properties stays in step with
        // rows.
        try {
            list = X::properties(row);
        } catch (const FormatError&) {
            // An unreadable property list counts as none.
        }
        for (const models::TaskProperty& p : list)
            used.append(p.name);
        properties.append(std::move(list));
    }
    // A name appears in the used list once for each property that carries it, so repeats across
    // rows are normal input here.
    out.columns = models::collectionColumns(collection.fields, used);
    out.schema = models::PropertySchema::from(properties);
    out.computed = collection.computed;
    // A column the schema has no kind for, such as one with no values yet, is treated as text.
    for (const QString& column : out.columns)
        out.kinds.append(out.schema.kindOf(column).value_or(PropertyKind::text));
    // The same values turned on their side for the rollups: with 2 columns and 3 rows this holds
    // two lists of three strings. Blanks are kept, so each list is as long as the row count.
    QList<QStringList> byColumn(out.columns.size());
    out.rows.reserve(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        CollectionTable::Row row;
        row.id = rows[r].id;
        row.title = rows[r].title;
        const QList<models::TaskProperty>& list = properties[r];
        for (qsizetype c = 0; c < out.columns.size(); ++c) {
            QString value;
            // The first property with the column's name wins if a row repeats it; a row without it
            // leaves the value empty.
            for (const models::TaskProperty& p : list) {
                if (p.name == out.columns[c]) {
                    value = p.value;
                    break;
                }
            }
            // The copy has to come before the move below, which leaves value unusable.
            byColumn[c].append(value);
            row.cells.append(std::move(value));
        }
        // Formulas are given the row's whole property list by name, not the cells laid out above.
        // The same moment is passed for all rows, so time-based results within one table agree.
        models::RowCells cells;
        for (const models::TaskProperty& p : list)
            cells.append({p.name, p.value});
        for (const models::ComputedColumn& column : out.computed)
            row.computed.append(models::ComputedColumns::valueFor(column, cells, now));
        out.rows.append(std::move(row));
    }
    for (qsizetype c = 0; c < out.columns.size(); ++c) {
        const Rollup rollup = models::Rollups::defaultFor(out.kinds[c]);
        out.rollups.append({rollup, models::Rollups::compute(rollup, byColumn[c], out.kinds[c])});
    }
    return out;
}

// The job's work function captures nothing and reads only its Input, so it needs no widget. The
// function that takes the result checks the guarded pointer, because the section may be gone by
// the time a table is ready.
CollectionSection::CollectionSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("CollectionSection"));
    QPointer<CollectionSection> self(this);
    m_job = std::make_unique<views::ViewJob<Input, std::shared_ptr<CollectionTable>>>(
        s("working out a collection"),
        [](const Input& in) -> std::shared_ptr<CollectionTable> {
            // The input is const, so the sort runs on a copy. Sorting detaches that copy from the
            // shared storage and leaves the list held by pull() in its order.
            QList<data::TaskBlock> rows = in.rows;
            // Oldest created first; equal times keep their order by start.
            std::stable_sort(rows.begin(), rows.end(), [](const data::TaskBlock& a, const data::TaskBlock& b) {
                return a.createdAt < b.createdAt;
            });
            return std::make_shared<CollectionTable>(buildCollectionTable(rows, in.collection, in.now));
        },
        [self](std::shared_ptr<CollectionTable>& table) {
            if (self && table)
                self->applyTable(table);
        });
    m_editor = new QLineEdit(this);
    m_editor->setObjectName(s("CollectionCellEditor"));
    m_editor->setFrame(false);
    m_editor->hide();
    // Qt emits this on Return and on loss of focus, so clicking elsewhere also saves. commitEdit()
    // copes with being called twice for one edit.
    connect(m_editor, &QLineEdit::editingFinished, this, [this] { commitEdit(); });
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        m_scrollX = value;
        relayout();
    });
}

CollectionSection::~CollectionSection() = default;

// Null while no cell is being edited, although the line edit itself lives as long as the section.
QLineEdit* CollectionSection::cellEditor() const
{
    return m_edit ? m_editor : nullptr;
}

// Null when the section has no provider container; callers check before they write.
std::shared_ptr<state::TaskRepository> CollectionSection::repo()
{
    ProviderContainer* c = container();
    return c ? c->read(state::taskRepositoryProvider) : nullptr;
}

void CollectionSection::pull()
{
    const data::TaskBlock& task = context().task;
    // The definition is parsed again only when its stored text differs from the last one seen, so
    // a change to the rows alone skips this.
    if (task.collectionJson != m_definitionSeen) {
        m_definitionSeen = task.collectionJson;
        m_unreadable = false;
        try {
            m_collection = X::collection(task);
        } catch (const FormatError&) {
            m_collection.reset();
        }
        // A damaged definition is never shown as an empty one (nor written back).
        if (!m_collection)
            m_unreadable = true;
        // Forgets the last row list, since the same rows under a new definition need a new table.
        // The count of -1 matters: an empty list may have a null data pointer and size 0, and
        // would otherwise look already seen.
        m_rowsSeen = nullptr;
        m_rowsCount = -1;
    }
    const AsyncValue<QList<data::TaskBlock>> rows = watch(state::subtasksProvider(task.id));
    if (m_unreadable || !m_collection)
        return;
    // Until the rows have a value they count as an empty list, which still produces a table with
    // its columns and no rows.
    const QList<data::TaskBlock> list = rows.hasValue() ? rows.value() : QList<data::TaskBlock>();
    // The same list as last time: nothing to work out again.
    if (m_table && list.constData() == m_rowsSeen && list.size() == m_rowsCount)
        return;
    m_rowsSeen = list.constData();
    m_rowsCount = list.size();
    m_job->request(Input{list, *m_collection, DateTime::now()});
}

void CollectionSection::applyTable(std::shared_ptr<CollectionTable>& table)
{
    // What it replaces goes back to the pool to be freed there.
    std::swap(m_table, table);
    if (m_edit) {
        // The value the typed text is measured against follows the store;
        // the text itself stays while the user types.
        const QString& key = m_edit->key;
        // Finds the edited cell again by its key, because row and column positions may differ in
        // the new table. If the row or column is gone, the old value stays as the one to compare
        // with.
        for (const CollectionTable::Row& row : m_table->rows) {
            if (key == s("title-") + row.id) {
                m_edit->value = row.title;
                break;
            }
            // For row id "ab" and column "Due" the key is "ab-Due", and dropping 2 + 1 characters
            // leaves "Due". An id that is merely the start of another is harmless: "a" against
            // "a-b-Due" leaves "b-Due", and if no column has that name the search goes on.
            if (!key.startsWith(row.id + s("-")))
                continue;
            const QString column = key.mid(row.id.size() + 1);
            const qsizetype c = m_table->columns.indexOf(column);
            if (c >= 0) {
                m_edit->value = row.cells[c];
                break;
            }
        }
    }
    relayout();
}

// Opens the editor by key, either "title-" plus a row id or a row id, a dash and a column name.
// Gives false without a table or a match; formula columns never match, as only the property
// columns are searched.
bool CollectionSection::editCell(const QString& key)
{
    if (!m_table)
        return false;
    for (qsizetype r = 0; r < m_table->rows.size(); ++r) {
        const QString& id = m_table->rows[r].id;
        if (key == s("title-") + id) {
            beginEdit(r, -1);
            return m_edit.has_value();
        }
        if (key.startsWith(id + s("-"))) {
            const qsizetype c = m_table->columns.indexOf(key.mid(id.size() + 1));
            if (c >= 0) {
                beginEdit(r, c);
                return m_edit.has_value();
            }
        }
    }
    return false;
}

void CollectionSection::mousePressEvent(QMouseEvent* event)
{
    // The tap callback of a row gets no position, so the press is remembered here, before the base
    // class handles the event. It is in widget coordinates; the scroll offset is added when the
    // tap is passed on.
    m_pressX = event->position().x();
    PaintedSection::mousePressEvent(event);
}

// Takes x in table coordinates, with the scroll already added. A press at 300 with the table
// scrolled by 60 arrives as 360, and (360 - 190) / 130 cuts down to column 1.
void CollectionSection::tapRow(qsizetype row, double x)
{
    // The row index was fixed at layout time, so it is checked against the table held now.
    if (!m_table || row < 0 || row >= m_table->rows.size())
        return;
    // The first 28 pixels hold the open glyph and select the row's task; the title begins right
    // after them.
    if (x < 28) {
        if (ProviderContainer* c = container())
            c->read(state::selectionProvider.notifier()).selectOnly(m_table->rows[row].id);
        return;
    }
    if (x < kNameWidth) {
        beginEdit(row, -1);
        return;
    }
    const auto column = qsizetype((x - kNameWidth) / kCellWidth);
    // Formula cells are read-only.
    if (column < m_table->columns.size())
        beginEdit(row, column);
}

// A column of -1 means the title. The caller must make sure that there is a table and that both
// indexes are within it.
void CollectionSection::beginEdit(qsizetype row, qsizetype column)
{
    // The line edit is shared between cells, so the text of the previous cell has to be saved
    // before it is overwritten.
    commitEdit();
    const CollectionTable::Row& r = m_table->rows[row];
    // The commit goes by row id and column name rather than position, so it still reaches the
    // right cell when a new table arrives during typing.
    const QString id = r.id;
    QPointer<CollectionSection> self(this);
    // Wraps a repository call so that it does nothing once the section is gone or when there is no
    // repository. The write isn't waited for.
    const auto commitTo = [self](auto call) {
        return [self, call](QString text) {
            if (!self)
                return;
            if (auto repo = self->repo())
                fireAndLog(s("editing a collection cell"), call(*repo, std::move(text)));
        };
    };
    // Measured from the top of the table, without scroll or table offset; placeEditor() adds
    // those. Row 2 starts at 38 + 2 * 32 = 102.
    const double top = kHeaderHeight + kRowHeight * double(row);
    if (column < 0) {
        m_edit = Edit{s("title-") + id, r.title, commitTo([id](state::TaskRepository& repo, QString text) {
                          return repo.setTitle(id, std::move(text));
                      }),
                      QRectF(28, top, kNameWidth - 34, kRowHeight)};
    } else {
        const QString name = m_table->columns[column];
        m_edit = Edit{id + s("-") + name, r.cells[column],
                      commitTo([id, name](state::TaskRepository& repo, QString text) {
                          return repo.setProperty(id, name, std::move(text));
                      }),
                      QRectF(kNameWidth + kCellWidth * double(column), top, kCellWidth, kRowHeight)};
    }
    m_editor->setText(m_edit->value);
    placeEditor();
    m_editor->setFocus();
    m_editor->selectAll();
    update();
}

// Safe to call with no edit open: it then does nothing. Text equal to the stored value is not
// written, so opening a cell and leaving it costs no write.
void CollectionSection::commitEdit()
{
    if (!m_edit)
        return;
    // The edit is taken out before the line edit is hidden. Hiding a focused field takes its
    // focus, which can emit editingFinished and lead back here; the nested call then finds no edit
    // and returns.
    const Edit edit = *std::exchange(m_edit, std::nullopt);
    const QString text = m_editor->text();
    m_editor->hide();
    if (text != edit.value && edit.commit)
        edit.commit(text);
}

// Runs after each full layout as well as at the start of an edit, so the field follows scrolling
// and new sizes.
void CollectionSection::placeEditor()
{
    if (!m_edit) {
        m_editor->hide();
        return;
    }
    // With scroll 50 and the table at 34, the cell at (190, 38) moves to (140, 72). The inset
    // below then gives a field of 122 by 26 at (144, 75), inside the cell's borders.
    const QRectF at = m_edit->rect.translated(-m_scrollX, m_tableTop);
    m_editor->setGeometry(at.adjusted(4, 3, -4, -3).toAlignedRect());
    m_editor->show();
}

void CollectionSection::addRow()
{
    if (auto r = repo())
        fireAndLog(s("adding a row"), r->addRow(context().task.id, QString()));
}

// The repository and task id are fetched before the wait, and no member is used after it, so the
// column is still added if the section goes away while the dialog is open.
Task<void> CollectionSection::addColumn()
{
    QPointer<CollectionSection> self(this);
    auto r = repo();
    const QString id = context().task.id;
    auto* dialog = new CollectionInputDialog(s("New column"), {{s("Rating, Author, Status\u2026"), QString()}}, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Taken before the wait because the dialog deletes itself on closing and can't be asked
    // afterwards.
    const auto answer = dialog->answerHolder();
    co_await views::DialogAnswer(dialog);
    // An empty holder means the dialog was closed without an answer. A name of nothing but spaces
    // is dropped further down.
    if (!*answer || !r)
        co_return;
    const QString name = (**answer).value(0).trimmed();
    if (name.isEmpty())
        co_return;
    co_await r->addField(id, name);
}

Task<void> CollectionSection::addFormula()
{
    QPointer<CollectionSection> self(this);
    auto* dialog = new CollectionInputDialog(
        s("Column from a formula"),
        {{s("Total, Days left\u2026"), QString()},
         {s("price * qty"), s("+ - * / ( ) and days(due). Use [Unit Price] for a name with spaces.")}},
        window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const auto answer = dialog->answerHolder();
    co_await views::DialogAnswer(dialog);
    // Unlike addColumn(), this goes on through a member function, so the section must still exist.
    // The two values come in the order of the fields above: name, then formula.
    if (!*answer || !self)
        co_return;
    co_await self->addFormulaNamed((**answer).value(0), (**answer).value(1));
}

// The texts are taken by value because a coroutine can outlive its caller's strings. After the
// wait only the guarded pointer is used, to show the message.
Task<void> CollectionSection::addFormulaNamed(QString name, QString formula)
{
    QPointer<CollectionSection> self(this);
    auto r = repo();
    if (!r)
        co_return;
    const std::optional<data::TaskBlock> stored = co_await r->addComputedColumn(context().task.id, name, formula);
    if (!stored && self)
        showSnackBar(self, s("That formula doesn't work \u2014 check the column names, and that it is arithmetic over "
                             "columns this table has."),
                     4000);
}

// The form's questions are built from the table's columns and schema, so there is nothing to open
// until the first table has arrived.
void CollectionSection::openForm()
{
    if (!m_table)
        return;
    auto* dialog = new CollectionFormDialog(context().task, m_table->columns, m_table->schema, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void CollectionSection::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // A sideways wheel counts as it is; a vertical one counts only with Shift held.
    const int sideways = delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier ? delta.y() : 0);
    if (!m_scroll->isVisible() || sideways == 0) {
        // Ignoring the event lets Qt pass it to the parent, so plain vertical scrolling still
        // moves what surrounds the table.
        event->ignore();
        return;
    }
    // A usual wheel notch reports 120, so it moves the table by 60 pixels. A positive delta goes
    // left, hence the minus.
    m_scroll->setValue(m_scroll->value() - sideways / 2);
    event->accept();
}

// Walks down the section with y, queueing paint steps and tap areas, and returns the height used.
// The steps copy what they need, as locals of this function won't exist when they run later. The
// scroll offset must be settled before the header and rows, which copy it into their steps.
double CollectionSection::layOut(double w)
{
    const theme::TavrixColors& c = colors();
    QPointer<CollectionSection> self(this);
    const QFont labelFont = px(12);
    const QFont small = px(10.5, QFont::DemiBold);
    const QFont muted = px(10.5);
    const QFont cellFont = px(13 * context().contentScale);
    QFont strongFont = cellFont;
    strongFont.setWeight(QFont::DemiBold);
    // Returns before any action or row is added, so a table whose settings can't be read offers
    // nothing that could write to it.
    if (m_unreadable) {
        m_scroll->hide();
        m_editor->hide();
        const QRectF line(0, 0, w, 30);
        paintWith([line, c](QPainter& p) {
            p.setFont(px(12));
            p.setPen(theme::color(c.danger));
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, s("This table's settings can't be read, so it is left as stored."));
        });
        return line.bottom();
    }
    // Before the first table arrives an empty one stands in, so the top line and the "New row"
    // button are there from the start.
    const CollectionTable empty;
    const CollectionTable& t = m_table ? *m_table : empty;
    const qsizetype n = t.rows.size();

    // Top line.
    const QRectF top(0, 0, w, kTopLine);
    const QString count = rowsText(n);
    paintWith([top, count, c](QPainter& p) {
        paintGlyphAt(p, QPointF(top.left() + 8, top.center().y()), 16, kTable, theme::color(c.textMuted));
        p.setFont(px(12, QFont::DemiBold));
        p.setPen(theme::color(c.textMuted));
        p.drawText(top.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, count);
    });
    struct Action {
        QString key;
        QString label;
        Glyph glyph;
        std::function<void()> run;
    };
    QList<Action> actions;
    actions.append({s("column"), s("Column"), kColumn, [self] {
                        if (self)
                            fireAndLog(s("adding a column"), self->addColumn());
                    }});
    // The button disappears once the definition holds the maximum number of formulas.
    if (m_collection && m_collection->computed.size() < models::Collection::kMaxComputed)
        actions.append({s("formula"), s("Formula"), kFunctions, [self] {
                            if (self)
                                fireAndLog(s("adding a formula"), self->addFormula());
                        }});
    const ProviderContainer* box = container();
    const std::shared_ptr<state::TavrinApi> api = box ? container()->read(state::tavrinApiProvider) : nullptr;
    if (api && api->isAvailable())
        actions.append({s("form"), s("Form"), kForm, [self] {
                            if (self)
                                self->openForm();
                        }});
    double right = w;
    // Placed from the right edge inwards, so the list is walked backwards to read Column, Formula,
    // Form from left to right. A label 40 wide takes 14 + 4 + 40 + 12 = 70, and the next button
    // ends 4 pixels before it.
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        const double aw = 14 + 4 + textWidthOf(it->label, labelFont) + 12;
        const QRectF area(right - aw, top.top() + 2, aw, top.height() - 4);
        right = area.left() - 4;
        const bool hover = pointerIn(area);
        paintWith([area, label = it->label, glyph = it->glyph, hover, labelFont, c](QPainter& p) {
            if (hover) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withOpacity(c.text, 0.06));
                p.drawRoundedRect(area, 6, 6);
            }
            paintGlyphAt(p, QPointF(area.left() + 6 + 7, area.center().y()), 14, glyph, theme::color(c.textMuted));
            p.setFont(labelFont);
            p.setPen(theme::color(c.textMuted));
            p.drawText(area.adjusted(6 + 14 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
        });
        addHit(it->key, area, QString(), it->run);
    }

    // The table, in its own coordinates (x scrolled).
    m_tableTop = kTopLine + 6;
    const qsizetype columns = t.columns.size();
    const qsizetype computed = t.computed.size();
    // Three property columns and one formula need 190 + 4 * 130 = 710. In a section 600 wide that
    // gives a scroll range of 0 to 110.
    const double natural = kNameWidth + kCellWidth * double(columns + computed);
    const double least = window() ? window()->width() * 0.3 : 0;
    const double content = std::max(natural, least);
    // Half a pixel of slack keeps a rounding difference from bringing up the scroll bar.
    const bool scrolls = content > w + 0.5;
    if (scrolls) {
        m_scroll->setRange(0, int(std::ceil(content - w)));
        m_scroll->setPageStep(int(w));
    } else {
        m_scroll->setValue(0);
    }
    // Read back only after the range is set, since QScrollBar pulls its value into the new range
    // when the table gets narrower.
    m_scrollX = scrolls ? m_scroll->value() : 0;
    const double sx = m_scrollX;
    const double y0 = m_tableTop;
    const auto clipTo = [w](QPainter& p, double top, double h) { p.setClipRect(QRectF(0, top, w, h)); };

    // Header.
    {
        const double hy = y0;
        // One entry per column, property columns first and formulas after them, the order the rows
        // use too. The second line shows the kind, or the expression for a formula.
        QStringList names, subs;
        for (qsizetype i = 0; i < columns; ++i) {
            names.append(t.columns[i].toUpper());
            subs.append(collectionKindLabel(t.kinds[i]));
        }
        for (const models::ComputedColumn& f : t.computed) {
            names.append(f.name.toUpper());
            subs.append(f.expression);
        }
        paintWith([hy, names, subs, sx, small, muted, w, content, clipTo, c](QPainter& p) {
            clipTo(p, hy, kHeaderHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.text, 0.04));
            p.drawRect(QRectF(-sx, hy, content, kHeaderHeight));
            QFont caps = small;
            caps.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            p.setFont(caps);
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(8 - sx, hy, kNameWidth - 16, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, s("NAME"));
            for (qsizetype i = 0; i < names.size(); ++i) {
                const double x = kNameWidth + kCellWidth * double(i) - sx;
                // Columns wholly outside the visible width are skipped, which saves measuring and
                // shortening their text.
                if (x > w || x + kCellWidth < 0)
                    continue;
                const QRectF cell(x + 8, hy + 4, kCellWidth - 16, kHeaderHeight - 8);
                p.setFont(caps);
                p.setPen(theme::color(c.textMuted));
                p.drawText(QRectF(cell.left(), cell.top(), cell.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                           elided(names[i], caps, cell.width()));
                p.setFont(muted);
                p.setPen(theme::color(c.textFaint));
                p.drawText(QRectF(cell.left(), cell.top() + 15, cell.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                           elided(subs[i], muted, cell.width()));
            }
        }, QRectF(0, hy, w, kHeaderHeight));
    }
    double y = y0 + kHeaderHeight;
    // Rows: one paint step and one hit per row; the cell under a tap is
    // found from where it landed.
    const std::shared_ptr<const CollectionTable> shared = m_table;
    const std::optional<QString> editing = m_edit ? std::optional<QString>(m_edit->key) : std::nullopt;
    for (qsizetype r = 0; r < n; ++r) {
        const double ry = y;
        paintWith([shared, r, ry, sx, w, cellFont, strongFont, editing, clipTo, c](QPainter& p) {
            // The step shares ownership of the table it was laid out from, so its row index stays
            // valid after applyTable() swaps in another. With no table there are no rows, and this
            // loop doesn't run.
            const CollectionTable& table = *shared;
            const CollectionTable::Row& row = table.rows[r];
            const qsizetype columns = table.columns.size();
            clipTo(p, ry, kRowHeight);
            p.setPen(QPen(theme::withOpacity(c.border, 1.0), 1));
            p.drawLine(QPointF(0, ry + kRowHeight - 0.5), QPointF(w, ry + kRowHeight - 0.5));
            paintGlyphAt(p, QPointF(14 - sx, ry + kRowHeight / 2), 13, kOpen, theme::color(c.textFaint));
            const QRectF titleBox(28 - sx, ry, kNameWidth - 34, kRowHeight);
            // The cell under the editor is left unpainted so that its old text doesn't show around
            // the field. With no edit open the optional is empty and differs from any key, so the
            // title is drawn.
            if (editing != s("title-") + row.id) {
                const bool blank = row.title.trimmed().isEmpty();
                p.setFont(strongFont);
                p.setPen(theme::color(blank ? c.textFaint : c.text));
                p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                           elided(blank ? s("Untitled") : row.title, strongFont, titleBox.width()));
            }
            for (qsizetype i = 0; i < columns; ++i) {
                const double x = kNameWidth + kCellWidth * double(i) - sx;
                if (x > w || x + kCellWidth < 0 || (editing && *editing == row.id + s("-") + table.columns[i]))
                    continue;
                const QRectF box(x + 8, ry, kCellWidth - 16, kRowHeight);
                const QString& value = row.cells[i];
                p.setFont(cellFont);
                p.setPen(theme::color(value.isEmpty() ? c.textFaint : c.text));
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                           elided(value.isEmpty() ? collectionCellHint(table.kinds[i]) : value, cellFont, box.width()));
            }
            QFont italic = cellFont;
            italic.setItalic(true);
            p.setFont(italic);
            p.setPen(theme::color(c.textMuted));
            // Formula cells continue where the property columns end: with 3 of those, the first
            // formula is drawn as column 3. A formula without a result for this row leaves its
            // cell blank.
            for (qsizetype i = 0; i < row.computed.size(); ++i) {
                const double x = kNameWidth + kCellWidth * double(columns + i) - sx;
                if (x > w || x + kCellWidth < 0 || !row.computed[i])
                    continue;
                const QRectF box(x + 8, ry, kCellWidth - 16, kRowHeight);
                p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, elided(*row.computed[i], italic, box.width()));
            }
        }, QRectF(0, ry, w, kRowHeight));
        // The whole row is one tap area. The press position and scroll offset are read when the
        // tap happens, not at layout time.
        addHit(s("row:") + t.rows[r].id, QRectF(0, ry, w, kRowHeight), QString(), [self, r] {
            if (self)
                self->tapRow(r, self->m_pressX + self->m_scrollX);
        });
        y += kRowHeight;
    }
    if (n == 0) {
        const QRectF none(0, y, w, kRowHeight);
        paintWith([none, c](QPainter& p) {
            p.setFont(px(12.5));
            p.setPen(theme::color(c.textFaint));
            p.drawText(none.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, s("Nothing in here yet."));
        });
        y += kRowHeight;
    } else {
        const double ry = y;
        QList<std::pair<QString, QString>> cells;
        // A rollup without a figure becomes an empty pair instead of being dropped, so the later
        // ones stay under their own columns. Formula columns have no rollup.
        for (const auto& [rollup, figure] : t.rollups)
            cells.append(figure ? std::pair{rollupLabel(rollup), *figure} : std::pair{QString(), QString()});
        paintWith([ry, cells, count = rowsText(n), sx, w, small, strongFont, clipTo, c](QPainter& p) {
            clipTo(p, ry, kRollupHeight);
            QFont caps = small;
            caps.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            p.setFont(px(12));
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(8 - sx, ry, kNameWidth - 16, kRollupHeight), Qt::AlignLeft | Qt::AlignVCenter, count);
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const double x = kNameWidth + kCellWidth * double(i) - sx;
                if (x > w || x + kCellWidth < 0 || cells[i].first.isEmpty())
                    continue;
                const QRectF box(x + 8, ry + 4, kCellWidth - 16, kRollupHeight - 8);
                p.setFont(caps);
                p.setPen(theme::color(c.textFaint));
                p.drawText(QRectF(box.left(), box.top(), box.width(), 14), Qt::AlignLeft | Qt::AlignVCenter, cells[i].first);
                p.setFont(strongFont);
                p.setPen(theme::color(c.text));
                p.drawText(QRectF(box.left(), box.top() + 14, box.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                           elided(cells[i].second, strongFont, box.width()));
            }
        }, QRectF(0, ry, w, kRollupHeight));
        y += kRollupHeight;
    }
    // The bar takes part in the height, so "New row" moves down by 14 when the table needs
    // scrolling.
    if (scrolls) {
        m_scroll->setGeometry(QRectF(0, y + 2, w, kScrollHeight).toAlignedRect());
        m_scroll->show();
        y += kScrollHeight + 4;
    } else {
        m_scroll->hide();
    }
    // Has to wait until the scroll offset and table top are final, as the editor's place is worked
    // out from both.
    placeEditor();
    // "New row".
    const QRectF add(0, y + 4, 14 + 6 + textWidthOf(s("New row"), labelFont) + 20, 28);
    const bool hover = pointerIn(add);
    paintWith([add, hover, labelFont, c](QPainter& p) {
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.text, 0.06));
            p.drawRoundedRect(add, 6, 6);
        }
        paintGlyphAt(p, QPointF(add.left() + 6 + 7, add.center().y()), 14, Glyph::add, theme::color(c.textMuted));
        p.setFont(labelFont);
        p.setPen(theme::color(c.textMuted));
        p.drawText(add.adjusted(6 + 14 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, s("New row"));
    });
    addHit(s("new-row"), add, QString(), [self] {
        if (self)
            self->addRow();
    });
    return add.bottom() + 2;
}

} // namespace tavrin::widgets::inspector
