/*
 * Builds the popovers that the selection toolbar opens: theme colour, routine name, recipe list
 * and recipe builder, along with the priority menu. The popovers report a choice through a
 * callback or write it to the repository, and then close the window around them; deleting a recipe
 * is the exception and leaves the list open. The recipe list follows a provider and replaces its
 * rows when the recipes change. The builder keeps its ticks and priority in members, and refresh()
 * carries them to the widgets after each edit.
 */
#include "widgets/toolbar/selection_popovers.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/controls/color_picker_row.h"
#include "widgets/theme/icon_font.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/block_popovers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets {

using models::RecipeStep;
using models::RecipeStepKind;
using models::TaskPriority;

namespace {

// Decodes as UTF-8, which the "—" and "·" in this file's texts depend on.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kAddGlyph = Glyph::add;
constexpr Glyph kCheckBoxGlyph = Glyph(0xe834);      // check_box
constexpr Glyph kCheckBoxBlankGlyph = Glyph(0xe835); // check_box_outline_blank

QLabel* plainLabel(const QString& text, const QFont& font, quint32 ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses whether a text is rich, so a title containing something like "<b>"
    // would be rendered as markup. Plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(ink));
    label->setPalette(palette);
    return label;
}

QFont weighted(double px, QFont::Weight weight)
{
    QFont font = theme::AppTheme::bodyFont(px);
    font.setWeight(weight);
    return font;
}

QFont headingFont()
{
    QFont font = weighted(11, QFont::DemiBold);
    // Adds 0.6 px between letters, for the headings written in capitals.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

QString fieldStyle(const theme::TavrixColors& c)
{
    // The three-string arg() fills all the places in one pass. name() gives "#rrggbb", so any
    // alpha in the theme colours is dropped here.
    return s("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px 8px; color: %3; }")
        .arg(QColor::fromRgba(c.surface).name(), QColor::fromRgba(c.border).name(), QColor::fromRgba(c.text).name());
}

QLineEdit* denseField(const QString& hint, const theme::TavrixColors& colors, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFont(theme::AppTheme::bodyFont(13));
    field->setStyleSheet(fieldStyle(colors));
    return field;
}

void closeWindowOf(QWidget* content)
{
    // window() returns the widget itself when nothing encloses it, so content that was never put
    // in a frame is left open. Callers run their callback before this, because closing may take
    // the content away.
    if (QWidget* frame = content->window(); frame && frame != content)
        frame->close();
}

// The colours while a popover is built: it has no parent yet, and asking its
// own scope then would tie it to the app's for good.
theme::TavrixColors colorsNow() { return ProviderScope::app().container().read(theme::appColorsProvider); }

QIcon priorityIcon(TaskPriority priority)
{
    QPixmap pixmap(15, 15);
    // A new pixmap starts with undefined pixels, so it has to be cleared before the glyph is drawn
    // over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, 15, 15), priorityLook(priority).glyph,
               QColor::fromRgba(priorityLook(priority).color));
    return QIcon(pixmap);
}

} // namespace

// ---- shared by one task and many ----

void openPriorityMenu(QWidget* anchor, std::function<void(TaskPriority)> onChoose)
{
    if (!anchor)
        return;
    // popup() returns straight away, so the menu must live on the heap. It goes with its anchor,
    // or by WA_DeleteOnClose once it has closed, whichever comes first.
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(s("QMenu { icon-size: 15px; } QMenu::item { min-height: 48px; padding: 0 14px 0 8px; }"));
    // Each action copies its own priority and the callback, as both are needed after this function
    // has returned.
    for (TaskPriority each : kPriorityOrder)
        QObject::connect(menu->addAction(priorityIcon(each), s(priorityLook(each).label)), &QAction::triggered, menu,
                         [onChoose, each] { onChoose(each); });
    // The point is the anchor's bottom left corner, so for a button 34 px high the menu starts at
    // (0, 34) in the button's own coordinates.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// The title and callback are moved into members, so the body must read m_title; the title
// parameter is empty or unspecified by then.
ThemeColorPopover::ThemeColorPopover(QString title, quint32 current, std::function<void(quint32)> onPicked,
                                     QWidget* parent)
    : ConsumerWidget(parent), m_title(std::move(title)), m_current(current), m_onPicked(std::move(onPicked))
{
    setObjectName(s("ThemeColorPopover"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const theme::TavrixColors colors = colorsNow();
    column->addWidget(plainLabel(m_title, weighted(13, QFont::Bold), colors.text, this));
    column->addWidget(new ColorPickerRow(m_current, [this](quint32 picked) { pick(picked); }, this));
    setFixedWidth(kWidth);
}

// One pick ends the popover: the callback gets the colour first, then the window closes.
void ThemeColorPopover::pick(quint32 color)
{
    if (m_onPicked)
        m_onPicked(color);
    closeWindowOf(this);
}

// ---- the routine name ----

RoutineNamePopover::RoutineNamePopover(int count, std::function<void(const QString&)> onName, QWidget* parent)
    : ConsumerWidget(parent), m_count(count), m_onName(std::move(onName))
{
    setObjectName(s("RoutineNamePopover"));
    setFixedWidth(kWidth);
    const theme::TavrixColors colors = colorsNow();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(plainLabel(s("Make a routine"), weighted(13, QFont::Bold), colors.text, this));
    column->addSpacing(6);
    // Word wrap folds this long sentence within the fixed width set above.
    m_body = plainLabel(bodyText(), theme::AppTheme::bodyFont(12), colors.textMuted, this);
    m_body->setWordWrap(true);
    column->addWidget(m_body);
    column->addSpacing(12);
    m_field = denseField(s("e.g. Morning routine"), colors, this);
    // Return in the field and the Create button both end in submit(), so the blank-name check
    // covers both.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(m_field);
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_create = new PopoverTextButton(s("Create"), false, [this] { submit(); }, this);
    m_create->setColors(colors);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
}

void RoutineNamePopover::showEvent(QShowEvent* event)
{
    ConsumerWidget::showEvent(event);
    // Only now: the field is in the popover's window.
    m_field->setFocus(Qt::PopupFocusReason);
}

// A count of 3 begins "These 3 tasks will share one streak". The count is fixed when the popover
// is made.
QString RoutineNamePopover::bodyText() const
{
    return s("These ") + QString::number(m_count) +
           s(" tasks will share one streak — hold them all and it grows, drop one and it breaks.");
}

void RoutineNamePopover::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    m_create->setColors(colors);
}

// Hands over the trimmed name, so "  Gym " becomes "Gym". A name of nothing but spaces does
// nothing and leaves the popover open for another try.
void RoutineNamePopover::submit()
{
    const QString name = m_field->text().trimmed();
    if (name.isEmpty())
        return;
    if (m_onName)
        m_onName(name);
    closeWindowOf(this);
}

// ---- recipes ----

QString recipeStepsLine(const QString& stepsJson)
{
    // Decodes the stored JSON and joins the steps' descriptions, so two steps read "first ·
    // second". No decoded steps give an empty line.
    QStringList parts;
    for (const RecipeStep& step : models::decodeSteps(stepsJson))
        parts << step.describe();
    return parts.join(s(" · "));
}

namespace {
// Measuring and painting share these fonts and this left edge; if they differed, the elided text
// would no longer fit the space it was cut for.
QFont rowNameFont() { return weighted(13, QFont::DemiBold); }
QFont rowStepsFont() { return theme::AppTheme::bodyFont(11); }
constexpr int kRowTextLeft = 10;
} // namespace

// The steps line is decoded once here and not at each paint. It reads m_recipe, as the parameter
// has been moved from, so m_recipe must be declared before m_steps in the class.
RecipeRow::RecipeRow(data::Recipe recipe, std::function<void()> onPick, std::function<void()> onDelete,
                     const theme::TavrixColors& colors, QWidget* parent)
    : QWidget(parent), m_recipe(std::move(recipe)), m_steps(recipeStepsLine(m_recipe.stepsJson)),
      m_onPick(std::move(onPick)), m_onDelete(std::move(onDelete)), m_colors(colors)
{
    setObjectName(s("RecipeRow"));
    // The row paints its own text and has no child label, so assistive tools learn the recipe's
    // name from here.
    setAccessibleName(m_recipe.name);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RecipeRow::sizeHint() const { return {RecipesPopover::kWidth, kHeight}; }

// A square of twice the radius, flush with the right edge and centred vertically. If the radius
// were 12 in a row of 240 by 44, it would start at (216, 10) and measure 24 by 24. Painting,
// eliding and hit testing all use it.
QRectF RecipeRow::deleteMark() const
{
    return {width() - 2.0 * kDeleteRadius, height() / 2.0 - kDeleteRadius, 2.0 * kDeleteRadius, 2.0 * kDeleteRadius};
}

// Cuts the name to the space between the left inset and the delete mark, less 4 px. With the mark
// starting at 216 that leaves 216 - 10 - 4 = 202. paintEvent() works out the same room and must
// change with it.
QString RecipeRow::shownName() const
{
    const double room = deleteMark().left() - kRowTextLeft - 4;
    return QFontMetricsF(rowNameFont()).elidedText(m_recipe.name, Qt::ElideRight, room);
}

void RecipeRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double room = deleteMark().left() - kRowTextLeft - 4;
    p.setFont(rowNameFont());
    p.setPen(QColor::fromRgba(m_colors.text));
    // The name fills y 5 to 23 and the steps line y 23 to 38, so the bands meet without
    // overlapping.
    p.drawText(QRectF(kRowTextLeft, 5, room, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName());
    p.setFont(rowStepsFont());
    p.setPen(QColor::fromRgba(m_colors.textMuted));
    p.drawText(QRectF(kRowTextLeft, 23, room, 15), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(rowStepsFont()).elidedText(m_steps, Qt::ElideRight, room));
    const QRectF mark = deleteMark();
    // The cross is drawn 14 px wide around the mark's centre, whatever the size of the area that
    // reacts to a tap.
    paintGlyph(p, QRectF(mark.center().x() - 7, mark.center().y() - 7, 14, 14), Glyph::close,
               QColor::fromRgba(m_colors.textFaint));
}

// Acts on release, so a press dragged off the row and let go there does nothing. The delete area
// is the circle inside deleteMark(): with a radius of 12, a tap 9 px right of and 9 px below the
// centre is about 12.7 away and picks the recipe.
void RecipeRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    const QPointF at = event->position();
    const QPointF centre = deleteMark().center();
    const bool onMark = std::hypot(at.x() - centre.x(), at.y() - centre.y()) <= kDeleteRadius;
    // Either handler may take the row away.
    const auto tap = onMark ? m_onDelete : m_onPick;
    // What runs is a local copy, so the callable outlives the row's own members.
    if (tap)
        tap();
}

RecipesPopover::RecipesPopover(std::function<void(const data::Recipe&)> onPick, std::function<void()> onNew,
                               QWidget* parent)
    : ConsumerWidget(parent), m_onPick(std::move(onPick)), m_onNew(std::move(onNew))
{
    setObjectName(s("RecipesPopover"));
    setFixedWidth(kWidth);
    const theme::TavrixColors colors = colorsNow();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(plainLabel(s("RECIPES"), headingFont(), colors.textMuted, this));
    // The empty text and the list both exist from the start, and rebuild() shows one or the other
    // depending on whether there are recipes.
    m_empty = plainLabel(s("No recipes yet — build one from a sequence of edits you find yourself repeating on more "
                           "than one task."),
                         theme::AppTheme::bodyFont(12), colors.textMuted, this);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_list = new QVBoxLayout(inner);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // setWidget() switches the widget's background filling on again, so the flag has to be cleared
    // once more after this call.
    m_scroll->setWidget(inner);
    // The popover's fill shows through the list.
    inner->setAutoFillBackground(false);
    m_scroll->hide();
    column->addWidget(m_scroll);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor::fromRgba(colors.borderSoft));
    divider->setPalette(line);
    column->addWidget(divider);
    auto* add = new PopoverTextButton(s("New recipe"), false, [this] { askNew(); }, this);
    add->setColors(colors);
    auto* addRow = new QHBoxLayout;
    auto* plus = new QLabel(this);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // shouldn't be copied while it is being painted on.
        QPainter painter(&pixmap);
        paintGlyph(painter, QRectF(0, 0, 16, 16), kAddGlyph, QColor::fromRgba(colors.accent));
    }
    plus->setPixmap(pixmap);
    addRow->addWidget(plus);
    addRow->addWidget(add);
    addRow->addStretch();
    column->addLayout(addRow);
}

// Asks isHidden() because isVisible() is also false while the popover's window isn't on screen
// yet.
bool RecipesPopover::showsEmptyText() const { return !m_empty->isHidden(); }

void RecipesPopover::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    const AsyncValue<QList<data::Recipe>> recipes = watch(state::recipesProvider);
    const QList<data::Recipe> list = recipes.hasValue() ? recipes.value() : QList<data::Recipe>();
    // An unchanged list keeps its rows. m_built lets the first run through even when there are no
    // recipes, since an empty list would equal the initial m_shown and the empty text would not be
    // set up.
    if (m_built && list == m_shown)
        return;
    m_built = true;
    m_shown = list;
    // Deleted later and not at once, because a rebuild may arrive while one of these rows is still
    // inside its mouse handler.
    for (RecipeRow* row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    for (const data::Recipe& recipe : list) {
        // The callbacks hold copies of the recipe and its id, since list is gone once this
        // function returns.
        auto* row = new RecipeRow(
            recipe, [this, recipe] { pick(recipe); }, [this, id = recipe.id] { remove(id); }, colors);
        m_list->addWidget(row);
        m_rows.append(row);
    }
    m_empty->setVisible(list.isEmpty());
    m_scroll->setVisible(!list.isEmpty());
    // The list grows with its rows up to the maximum and scrolls beyond it. If rows were 44 px and
    // the maximum 220, three recipes would take 132 and six would take 220.
    m_scroll->setFixedHeight(std::min<int>(kListMaxHeight, int(list.size()) * RecipeRow::kHeight));
    // The list's height has just changed, so the enclosing window is fitted again. Without an
    // enclosing window there is nothing to fit.
    if (QWidget* frame = window(); frame && frame != this)
        frame->adjustSize();
}

// The callback must come before the close: openRecipes() reads the recorded recipe once its wait
// for this popover is over.
void RecipesPopover::pick(const data::Recipe& recipe)
{
    if (m_onPick)
        m_onPick(recipe);
    closeWindowOf(this);
}

// Same order as pick(), so the wish for a new recipe is recorded before the window goes. The
// builder itself is opened by the caller.
void RecipesPopover::askNew()
{
    if (m_onNew)
        m_onNew();
    closeWindowOf(this);
}

// Leaves the popover open and doesn't touch the rows. The row disappears when recipesProvider
// delivers a list without the recipe and rebuild() runs.
void RecipesPopover::remove(const QString& recipeId)
{
    if (container().isDisposed())
        return;
    fireAndLog(s("deleting a recipe"), container().read(state::taskRepositoryProvider)->deleteRecipe(recipeId));
}

// ---- the builder ----

void paintStepTick(QPainter& p, const QRectF& box, bool ticked, const theme::TavrixColors& colors)
{
    paintGlyph(p, box, ticked ? kCheckBoxGlyph : kCheckBoxBlankGlyph,
               QColor::fromRgba(ticked ? colors.accent : colors.textMuted));
}

StepCheckRow::StepCheckRow(QString label, std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_onToggle(std::move(onToggle))
{
    setObjectName(s("StepCheckRow"));
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes the picture only and doesn't call m_onToggle, so refresh() can set the ticks without
// starting another round.
void StepCheckRow::setTicked(bool ticked)
{
    if (ticked == m_ticked)
        return;
    m_ticked = ticked;
    update();
}

void StepCheckRow::setColors(const theme::TavrixColors& colors)
{
    m_colors = colors;
    update();
}

QSize StepCheckRow::sizeHint() const { return {RecipeBuilderPopover::kWidth, 30}; }

void StepCheckRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 18 px box sits at the left edge, centred vertically. The label starts at 26, which
    // leaves a gap of 8 px.
    paintStepTick(p, QRectF(0, height() / 2.0 - 9, 18, 18), m_ticked, m_colors);
    p.setFont(theme::AppTheme::bodyFont(13));
    p.setPen(QColor::fromRgba(m_ticked ? m_colors.text : m_colors.textMuted));
    p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
}

void StepCheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Reports the wanted state and leaves m_ticked alone. The builder stores it, and its refresh()
    // brings it back through setTicked(), so the builder's array stays the one source of the
    // ticks.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle) {
        const auto toggle = m_onToggle;
        toggle(!m_ticked);
    }
}

namespace {

struct RowText {
    const char* label;
};
// Indexed by the value of Row, so the order here must match that enum, and the count must match
// the loops that run to 5.
constexpr RowText kRowLabels[] = {{"Add tag"}, {"Remove tag"}, {"Set priority"}, {"Move to the tray"},
                                  {"Clear attachments"}};

const char* chipLabel(TaskPriority priority)
{
    // The chips say "No priority" where the menu does too.
    return priorityLook(priority).label;
}

// Indents a row's child by 24 px under it.
QWidget* indented(QWidget* child, QWidget* parent)
{
    // refresh() hides this holder and not the child alone, so the margins around the child
    // disappear with it.
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(24, 0, 0, 4);
    layout->addWidget(child);
    // The stretch takes up the spare width and keeps the child at the left.
    layout->addStretch();
    return holder;
}

// A flowing row of chips that wraps at its width.
class ChipFlow : public QWidget {
    Q_OBJECT

public:
    explicit ChipFlow(QWidget* parent) : QWidget(parent) {}
    void add(QWidget* chip)
    {
        chip->setParent(this);
        m_items.append(chip);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // No width is known yet when the hint is asked for, so it assumes 240 and gives the height the
    // chips need at that width.
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // One walk serves both uses: heightForWidth() only measures, and resizeEvent() also moves the
    // chips, so the reported height matches the layout. Three chips of 100 by 30 in a width of 240
    // land at x 0, x 106 and, as 212 + 100 is too wide, at x 0 on a second line at y 36; the
    // result is 66. With no chips it is 0.
    int place(int width, bool move) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget* item : m_items) {
            const QSize size = item->sizeHint();
            // The x > 0 test keeps a chip wider than the whole row on the line it starts, so no
            // empty line is left above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (move)
                item->setGeometry(x, y, size.width(), size.height());
            x += size.width() + 6;
            line = std::max(line, size.height());
        }
        return y + line;
    }
    QList<QWidget*> m_items;
};

} // namespace

RecipeBuilderPopover::RecipeBuilderPopover(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(s("RecipeBuilderPopover"));
    setFixedWidth(kWidth);
    m_colors = colorsNow();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(plainLabel(s("NEW RECIPE"), headingFont(), m_colors.textMuted, this));
    m_name = denseField(s("e.g. Sprint cleanup"), m_colors, this);
    // refresh() uses widgets that are created further down. That works because nothing changes the
    // text during construction; filling in a name here would call it too early.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(m_name);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(kStepsMaxHeight);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* steps = new QVBoxLayout(inner);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(2);
    // Makes a tick row for each kind of step and, under the tag and priority rows, the field or
    // chips that supply its value.
    for (int i = 0; i < 5; ++i) {
        auto* row = new StepCheckRow(s(kRowLabels[i].label), [this, i](bool ticked) { toggle(Row(i), ticked); }, inner);
        row->setColors(m_colors);
        m_rows.append(row);
        steps->addWidget(row);
        if (Row(i) == Row::addTag || Row(i) == Row::removeTag) {
            QLineEdit* field = denseField(s("tag name"), m_colors, inner);
            field->setFixedWidth(180);
            connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
            (Row(i) == Row::addTag ? m_addTag : m_removeTag) = field;
            steps->addWidget(indented(field, inner));
        } else if (Row(i) == Row::setPriority) {
            auto* flow = new ChipFlow(inner);
            // Chips are appended in kPriorityOrder's order, and refresh() relies on that to match
            // a chip to its priority by index.
            for (TaskPriority each : kPriorityOrder) {
                // Made without a parent; add() on the next lines gives it to the flow, which then
                // owns it.
                auto* chip = new ChipButton(s(chipLabel(each)), ChipStyle::delay, [this, each] { choosePriority(each); });
                chip->setColors(m_colors);
                flow->add(chip);
                m_chips.append(chip);
            }
            m_chipRow = indented(flow, inner);
            steps->addWidget(m_chipRow);
        }
    }
    steps->addStretch();
    // Background filling is cleared again after this call for the same reason as in the recipe
    // list.
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);
    column->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new PopoverTextButton(s("Save recipe"), false, [this] { save(); }, this);
    m_save->setColors(m_colors);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // Comes last because it reads the fields, rows, chips and Save button, which must all exist.
    // It also sets the opening state, with the inputs of unticked rows hidden.
    refresh();
}

void RecipeBuilderPopover::showEvent(QShowEvent* event)
{
    ConsumerWidget::showEvent(event);
    // The field can take focus only when it is part of a shown window, which the constructor is
    // too early for.
    m_name->setFocus(Qt::PopupFocusReason);
}

// Watches no provider; what the builder shows changes through refresh().
void RecipeBuilderPopover::rebuild() {}

// Stores the tick first, because refresh() copies it back to the row and works out from it whether
// saving is possible.
void RecipeBuilderPopover::toggle(Row row, bool ticked)
{
    m_ticked[int(row)] = ticked;
    refresh();
}

void RecipeBuilderPopover::choosePriority(TaskPriority priority)
{
    m_priority = priority;
    refresh();
}

// Collects the steps in a fixed order, whatever order they were ticked in. A ticked tag row with a
// blank field is left out. With " work " under Add tag, nothing under a ticked Remove tag, and the
// tray row ticked, the result is addTag "work" followed by unschedule.
QList<RecipeStep> RecipeBuilderPopover::steps() const
{
    QList<RecipeStep> out;
    const QString add = m_addTag->text().trimmed();
    if (m_ticked[int(Row::addTag)] && !add.isEmpty())
        out.append({RecipeStepKind::addTag, add, std::nullopt});
    const QString remove = m_removeTag->text().trimmed();
    if (m_ticked[int(Row::removeTag)] && !remove.isEmpty())
        out.append({RecipeStepKind::removeTag, remove, std::nullopt});
    // Needs no check for a blank value: a ticked row counts as a step with whatever m_priority
    // holds, even if no chip was tapped.
    if (m_ticked[int(Row::setPriority)])
        out.append({RecipeStepKind::setPriority, std::nullopt, m_priority});
    if (m_ticked[int(Row::moveToTray)])
        out.append({RecipeStepKind::unschedule, std::nullopt, std::nullopt});
    if (m_ticked[int(Row::clearAttachments)])
        out.append({RecipeStepKind::clearAttachments, std::nullopt, std::nullopt});
    return out;
}

// Counts usable steps and not ticks, so a named recipe whose only ticked row is a tag row with an
// empty field can't be saved.
bool RecipeBuilderPopover::canSave() const { return !m_name->text().trimmed().isEmpty() && !steps().isEmpty(); }

void RecipeBuilderPopover::save()
{
    if (!canSave() || container().isDisposed())
        return;
    // The name and steps are read here, before the window closes and may take the fields with it.
    // The close doesn't wait for the write to finish.
    fireAndLog(s("saving a recipe"), container().read(state::taskRepositoryProvider)->saveRecipe(m_name->text(), steps()));
    closeWindowOf(this);
}

// Brings the widgets in line with the stored ticks, priority and texts. Anything that changes one
// of those must call it afterwards, or the rows and the Save button go stale.
void RecipeBuilderPopover::refresh()
{
    for (int i = 0; i < 5; ++i)
        m_rows[i]->setTicked(m_ticked[i]);
    // Unticking hides what was typed or chosen and keeps it.
    m_addTag->parentWidget()->setVisible(m_ticked[int(Row::addTag)]);
    m_removeTag->parentWidget()->setVisible(m_ticked[int(Row::removeTag)]);
    m_chipRow->setVisible(m_ticked[int(Row::setPriority)]);
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(kPriorityOrder[i] == m_priority);
    // steps() looks at the ticks and texts, not at visibility, so a tag kept in a hidden field
    // doesn't enable saving.
    m_save->setEnabled(canSave());
    m_save->update();
}

} // namespace tavrin::widgets

#include "selection_popovers.moc"
