/*
 * Fills the tool bar row for the page block selected in the editor, going by which parts of the
 * controller are set. buildPageBlockTools adds the badge, then the optional sections, then the
 * moves and block actions, and leaves groups and pictures to frameArrangeTools and imageTools. The
 * tools don't change the block themselves: they hand a changed copy or a choice to a controller
 * callback. Popovers are made on tap and placed through openOver, which finds the control by its
 * key. The actions hold copies of what they need, since the build object and the controller are
 * only borrowed during the build.
 */
#include "widgets/toolbar/page_block_tools.h"

#include "state/repository/task_repository_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/above_popover.h"
#include "widgets/toolbar/block_faces.h"
#include "widgets/toolbar/stepper_tool.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tavrin::widgets {

using models::FrameAlign;
using models::FrameDirection;
using models::PageBlockKind;
using models::PageFrame;
using models::PageImage;
using models::PageImageFit;
using state::PageBlockToolbarController;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }
IconGlyph glyph(char16_t code) { return iconGlyph(Glyph(code)); }

namespace cp {
constexpr char16_t functions = 0xe24a, swapVert = 0xe8d5, link = 0xe157, linkOff = 0xe16f, fitScreen = 0xea10,
                   cropFree = 0xe3c2, arrowUp = 0xe316, arrowDown = 0xe313, moveToInbox = 0xe168,
                   spaceDashboard = 0xe66b, visibilityOff = 0xe8f5, visibility = 0xe8f4, copyAll = 0xe2ec,
                   deleteOutline = 0xe92e, closeFullscreen = 0xf1cf, viewAgenda = 0xe8e9, viewColumn = 0xe8ec,
                   wrapText = 0xe25b, roundedCorner = 0xe920, cropSquare = 0xe3c6, edgeBlank = 0xe835,
                   alignLeft = 0xe00d, alignCenter = 0xe00f, alignRight = 0xe010, settingsEthernet = 0xe8be;
}

// In kind order.
constexpr char16_t kBadgeGlyphs[] = {
    0xe264, // heading: title
    0xe262, // subtitle: text fields
    0xe8d2, // text: subject
    0xe6b1, // checklist
    0xe157, // links: link
    0xe86f, // code
    0xe3ec, // table: grid on
    0xe26b, // chart: bar chart
    0xe90f, // callout: light bulb outline
    0xe244, // quote: format quote
    0xf108, // divider: horizontal rule
    0xf04c, // question: quiz
    0xea16, // spacer: height
    0xe3f4, // image
    0xe241, // bullets: bulleted list
    0xe242, // numbered: numbered list
    0xe6e1, // chartLine: show chart
    0xe6c5, // chartPie: pie chart outline
    0xe260, // progress: linear scale
    0xe746, // signature: draw
    0xe155, // signatureDrawn: gesture
    0xe8de, // tableOfContents: table of contents
    0xea67, // pageTitle: badge
    0xe26c, // pageNotes: notes
    0xe6b3, // pageChecklist: checklist, right to left
    0xe3ae, // pageCanvas: brush
    0xe871, // pageBoard: dashboard
    0xe02a, // pageVoice: microphone, empty
    0xe226, // pageAttachments: attach file
    0xe66b, // frame: space dashboard
    0xe5c6, // toggle: drop-down circle
    0xf1c1, // button: smart button
    0xe413, // gallery: photo library
    0xe24d, // file: drive file
    0xe1b8, // voiceClip: graphic equaliser
    0xea18, // synced: sync alt
    0xe24a, // equation: functions
    0xe051, // embed: web
    0xe853, // profile: account circle
    0xf20c, // stats: leaderboard
    0xea5c, // countdown: hourglass bottom
};
// pageBlockBadgeGlyph indexes this table by the number of the kind, so a new kind needs its glyph
// at the same position. The count is checked here, but a swapped pair would still compile and show
// the wrong badge.
static_assert(std::size(kBadgeGlyphs) == 41);

// questionTypeLook searches by type, so the order doesn't matter for the lookup, except that the
// first entry also answers for a type that isn't listed.
constexpr QuestionTypeLook kQuestionTypes[] = {
    {models::QuestionType::text, "Short answer", 0xe261},
    {models::QuestionType::longText, "Long answer", 0xe26c},
    {models::QuestionType::number, "Number", 0xeac7},
    {models::QuestionType::date, "Date", 0xe878},
    {models::QuestionType::choice, "Pick one", 0xe837},
    {models::QuestionType::checkboxes, "Pick any", 0xe834},
    {models::QuestionType::yesNo, "Yes or no", 0xf1c2},
};

// Ascending order is needed: nextCornerRadius stops at the first entry that is not below the
// radius.
constexpr double kCorners[] = {0, 8, 16, 28};

QFont semiBold(double px)
{
    QFont font = theme::AppTheme::bodyFont(px);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Turns a controller callback into a tap action holding its own copy of it. An empty callback
// gives an empty action; wrapped in the lambda it would look set and throw std::bad_function_call
// when tapped.
template <typename F>
std::function<void()> call(const F& callback)
{
    if (!callback)
        return {};
    return [callback] { callback(); };
}

// A glyph in the accent, a gap and a semi-bold label: the kind badge and
// the question type button.
struct GlyphLabel {
    char16_t glyph;
    double glyphSize;
    double gap;
    QString label;
    double side;

    // Measures with the same font that paint uses, or the label would be cut off or leave a gap.
    // The badge, for example, takes 6 * 2 + 13 + 6 = 31 px plus the width of its label.
    QSizeF size(double height) const
    {
        return {side * 2 + glyphSize + gap + QFontMetricsF(semiBold(12)).horizontalAdvance(label), height};
    }
    void paint(QPainter& p, const QRectF& r, const theme::TavrixColors& colors) const
    {
        // The font and pen are put back by restore, so that the painter's next user doesn't
        // inherit them.
        p.save();
        const QRectF box(r.left() + side, r.center().y() - glyphSize / 2, glyphSize, glyphSize);
        paintGlyph(p, box, Glyph(glyph), QColor::fromRgba(colors.accent));
        p.setFont(semiBold(12));
        p.setPen(QColor::fromRgba(colors.text));
        p.drawText(QRectF(box.right() + gap, r.top(), r.right() - side - box.right() - gap, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
        p.restore();
    }
};

void addGlyphLabel(ToolbarBuild& build, const QString& key, GlyphLabel look, QString tooltip = {},
                   std::function<void()> onTap = {})
{
    const double height = build.look().metrics->toolButtonSize;
    build.add(std::make_shared<PaintedControl>(
        key, look.size(height),
        [look](QPainter& p, const QRectF& r, const ToolbarLook& l, bool) { look.paint(p, r, l.colors); },
        std::move(tooltip), std::move(onTap)));
}

// Opens a popover over the control with that key, after the tap.
void openOver(QPointer<ToolbarRow> row, const QString& key, QWidget* content, int height, const char* what)
{
    // The pointer clears itself when the row is destroyed. The content was made by the caller
    // without a parent, so nothing else would free it in that case.
    if (!row) {
        delete content;
        return;
    }
    // The control is looked up by key at the moment of the tap, so the key must be the one the
    // control was added under.
    fireAndLog(s(what), showAbovePopover(row->anchorFor(key), content, height));
}

std::shared_ptr<state::UndoManager> undoOf(ToolbarBuild& build)
{
    try {
        return build.container().read(state::undoManagerProvider.notifier()).manager();
    } catch (...) {
        return nullptr; // no database here: the drag records as it goes
    }
}

// ---- the companions ----

void frameArrangeTools(ToolbarBuild& build, const PageFrame& frame,
                       const std::function<void(const PageFrame&)>& onFrame)
{
    // Makes the tap action for one change. The change is applied to the copy now, while building,
    // and the tap only sends the finished copy. A toggle such as wrap therefore sends the same
    // value on a second tap unless the row has been built again from the new frame in between.
    // frame and onFrame are captured by reference here, but the returned action owns copies.
    auto with = [&frame, &onFrame](auto change) -> std::function<void()> {
        if (!onFrame)
            return {};
        PageFrame next = frame;
        change(next);
        return [onFrame, next] { onFrame(next); };
    };
    ToolIcon column{glyph(cp::viewAgenda), s("Stack downward"),
                    with([](PageFrame& f) { f.direction = FrameDirection::column; })};
    column.active = frame.direction == FrameDirection::column;
    build.icon(s("pageBlock:stack"), column);
    ToolIcon row{glyph(cp::viewColumn), s("Lay out across"), with([](PageFrame& f) { f.direction = FrameDirection::row; })};
    row.active = frame.direction == FrameDirection::row;
    build.icon(s("pageBlock:across"), row);
    if (frame.isRow()) {
        ToolIcon wrap{glyph(cp::wrapText),
                      frame.wrap ? s("Wrapping — folds onto another line on a narrow screen")
                                 : s("Not wrapping — stays one line and squashes"),
                      with([](PageFrame& f) { f.wrap = !f.wrap; })};
        wrap.active = frame.wrap;
        build.icon(s("pageBlock:wrap"), wrap);
    }
    build.divider();
    // Adds a stepper from 0 to 200 in steps of 2 for one number of the frame. The member pointer
    // says which one, so that gap and padding share this code.
    auto numberStep = [&](const char* key, double stored, const char* label, const char* less, const char* more,
                          double PageFrame::*field) {
        StepperTool t;
        t.value = stepperValue(stored, 0, 200);
        t.minimum = 0;
        t.maximum = 200;
        t.step = 2;
        t.label = s(label);
        t.decreaseLabel = s(less);
        t.increaseLabel = s(more);
        if (onFrame)
            t.onChanged = [onFrame, frame, field](int value) {
                // Starts from the frame as it was at build time and replaces the one field, so the
                // fill, the border and the rest go back unchanged with it.
                PageFrame next = frame;
                next.*field = double(value);
                onFrame(next);
            };
        addStepperTool(build, s(key), std::move(t));
    };
    numberStep("pageBlock:gap", frame.gap, "Gap between blocks", "Tighter", "Looser", &PageFrame::gap);
    numberStep("pageBlock:padding", frame.padding, "Padding inside the group", "Tighter edge", "Looser edge",
               &PageFrame::padding);
    build.divider();

    // The fill button and its popover.
    QPointer<ToolbarRow> rowWidget(&build.row());
    const theme::TavrixColors colors = build.look().colors;
    std::function<void()> openFill;
    // The undo manager is fetched here, while building, because the tap action can run after build
    // has gone. The popover itself is made anew on each tap, with the frame captured here.
    if (onFrame)
        openFill = [rowWidget, frame, onFrame, undo = undoOf(build), colors] {
            openOver(rowWidget, s("pageBlock:fill"), new FrameFillPopover(frame, onFrame, undo, colors),
                     kFrameFillPopoverHeight, "showing the background popover");
        };
    const int button = build.look().metrics->toolButtonSize;
    build.add(std::make_shared<PaintedControl>(
        s("pageBlock:fill"), QSizeF(button, button),
        [fill = frame.fill](QPainter& p, const QRectF& r, const ToolbarLook& look, bool) {
            paintFrameFillButton(p, r, fill, look.colors);
        },
        frame.hasFill() ? s("Background colour") : s("No background — tap to add one"), openFill));

    const bool rounded = frame.radius > 0;
    ToolIcon corners{glyph(rounded ? cp::roundedCorner : cp::cropSquare),
                     rounded ? s("Corners: ") + QString::number(stepperValue(frame.radius, 0, INT_MAX)) +
                                   s(" — tap to cycle")
                             : s("Square corners — tap to round"),
                     with([](PageFrame& f) { f.radius = nextCornerRadius(f.radius); })};
    corners.active = rounded;
    build.icon(s("pageBlock:corners"), corners);
    // The frame stores this colour as a number taken from the theme at build time, and 0 clears
    // the border. An edge of another colour is removed by the first tap too, and adding it again
    // gives the hairline, not the former colour.
    const quint32 hairline = hairlineEdgeColor(build.look().colors);
    ToolIcon edge{glyph(cp::edgeBlank), frame.hasBorder() ? s("Remove the edge") : s("Add a hairline edge"),
                  with([hairline](PageFrame& f) { f.border = f.hasBorder() ? 0 : hairline; })};
    edge.active = frame.hasBorder();
    build.icon(s("pageBlock:edge"), edge);
    build.divider();
    // Indexed by the number of the alignment, so the order has to follow FrameAlign, and the four
    // entries match the cycle of nextFrameAlign.
    static constexpr char16_t alignGlyphs[] = {cp::alignLeft, cp::alignCenter, cp::alignRight, cp::settingsEthernet};
    build.icon(s("pageBlock:align"), {glyph(alignGlyphs[int(frame.align)]),
                                  s("Align: ") + models::toName(frame.align) + s(" — tap to cycle"),
                                  with([](PageFrame& f) { f.align = nextFrameAlign(f.align); })});
}

void imageTools(ToolbarBuild& build, const PageImage& image, const std::function<void(const PageImage&)>& onImage)
{
    // Works like its namesake in frameArrangeTools: the copy is changed at build time and sent on
    // tap.
    auto with = [&image, &onImage](auto change) -> std::function<void()> {
        if (!onImage)
            return {};
        PageImage next = image;
        change(next);
        return [onImage, next] { onImage(next); };
    };
    ToolIcon contain{glyph(cp::fitScreen), s("Fit the whole picture"),
                     with([](PageImage& i) { i.fit = PageImageFit::contain; })};
    contain.active = image.fit == PageImageFit::contain;
    build.icon(s("pageBlock:fit"), contain);
    ToolIcon cover{glyph(cp::cropFree), s("Fill the space, cropping the overflow"),
                   with([](PageImage& i) { i.fit = PageImageFit::cover; })};
    cover.active = image.fit == PageImageFit::cover;
    build.icon(s("pageBlock:cover"), cover);
    build.divider();
    StepperTool t;
    // Not above 0 (and not a number) counts as the default 220.
    t.value = stepperValue(image.height > 0 ? image.height : 220, 40, 900);
    t.minimum = 40;
    t.maximum = 900;
    t.step = 20;
    t.label = s("Picture height");
    t.decreaseLabel = s("Shorter");
    t.increaseLabel = s("Taller");
    if (onImage)
        t.onChanged = [onImage, image](int value) {
            PageImage next = image;
            next.height = double(value);
            onImage(next);
        };
    addStepperTool(build, s("pageBlock:height"), std::move(t));
}

} // namespace

// The range test on the int value catches a kind outside the table, negative ones included, and
// shows the first glyph instead of reading out of bounds.
char16_t pageBlockBadgeGlyph(PageBlockKind kind)
{
    const int i = int(kind);
    return i >= 0 && i < int(std::size(kBadgeGlyphs)) ? kBadgeGlyphs[i] : kBadgeGlyphs[0];
}

double nextCornerRadius(double radius)
{
    // A radius between steps counts as the next step up before moving on: for 10 the first entry
    // not below it is 16, so the result is 28. For 28 the index (3 + 1) % 4 wraps to 0, and a
    // negative radius gives 8.
    for (int i = 0; i < int(std::size(kCorners)); ++i)
        if (kCorners[i] >= radius) // NaN matches nothing
            return kCorners[(i + 1) % std::size(kCorners)];
    return 0;
}

FrameAlign nextFrameAlign(FrameAlign align)
{
    // Needs the alignments numbered 0 to 3 without gaps: 3 goes to (3 + 1) % 4 = 0.
    return FrameAlign((int(align) + 1) % 4);
}

quint32 hairlineEdgeColor(const theme::TavrixColors& colors)
{
    return colors.borderSoft;
}

bool chartIsLinked(const std::optional<QString>& sourceId,
                   const std::optional<QList<std::pair<QString, QString>>>& tables)
{
    if (!sourceId || sourceId->isEmpty() || !tables)
        return false;
    return std::any_of(tables->cbegin(), tables->cend(), [&](const auto& t) { return t.first == *sourceId; });
}

// The reference points into the constant table, so it stays valid for the whole run.
const QuestionTypeLook& questionTypeLook(models::QuestionType type)
{
    for (const QuestionTypeLook& look : kQuestionTypes)
        if (look.type == type)
            return look;
    return kQuestionTypes[0];
}

void paintFrameFillButton(QPainter& p, const QRectF& box, quint32 fill, const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(box.center().x() - 10, box.center().y() - 10, 20, 20);
    p.setPen(QPen(QColor::fromRgba(colors.borderSoft), 1.5));
    p.setBrush(fill != 0 ? QBrush(QColor::fromRgba(fill)) : QBrush(Qt::NoBrush));
    // The 1.5 px pen is centred on the path; moving the path in by half of that, 0.75, keeps the
    // outer edge within the 20 px square.
    p.drawRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    if (fill == 0)
        paintGlyph(p, QRectF(square.center().x() - 6, square.center().y() - 6, 12, 12), Glyph::close,
                   QColor::fromRgba(colors.textMuted));
    p.restore();
}

// An unset value leaves a section out. Group, picture, totals, question and space also need their
// callback, while the chart source and grow tools appear without one and then have an empty
// action. Each section brings its own closing divider, so leaving one out doesn't put two dividers
// side by side.
void buildPageBlockTools(ToolbarBuild& build, const PageBlockToolbarController& c)
{
    QPointer<ToolbarRow> rowWidget(&build.row());
    const theme::TavrixColors colors = build.look().colors;

    addGlyphLabel(build, s("pageBlock:badge"), {pageBlockBadgeGlyph(c.kind), 13, 6, models::PageBlockKindX::label(c.kind), 6});
    build.divider();
    if (c.frame && c.onFrame) {
        frameArrangeTools(build, *c.frame, c.onFrame);
        build.divider();
    }
    if (c.image && c.onImage) {
        imageTools(build, *c.image, c.onImage);
        build.divider();
    }
    // totals is an optional flag: unset means no totals tool at all, false means the row is off.
    // The sort tool sits inside this section, so it needs totals and its toggle as well as at
    // least one column.
    if (c.totals && c.onToggleTotals) {
        ToolIcon totals{glyph(cp::functions), *c.totals ? s("Hide the totals row") : s("Add a totals row"),
                        call(c.onToggleTotals)};
        totals.active = *c.totals;
        build.icon(s("pageBlock:totals"), totals);
        if (c.columns && !c.columns->isEmpty()) {
            std::function<void()> open;
            if (c.onSortByColumn)
                open = [rowWidget, columns = *c.columns, sort = c.onSortByColumn, colors] {
                    // The height follows the column count: 3 columns give 3 * 34 + 70 = 172. The
                    // list is copied, so the popover shows the columns as they were when the row
                    // was built.
                    openOver(rowWidget, s("pageBlock:sort"), new TableSortPopover(columns, sort, colors),
                             tableSortPopoverHeight(columns.size()), "showing the sort popover");
                };
            build.icon(s("pageBlock:sort"), {glyph(cp::swapVert), s("Sort the rows"), open});
        }
        build.divider();
    }
    if (c.questionType && c.onQuestionType) {
        const QuestionTypeLook& look = questionTypeLook(*c.questionType);
        addGlyphLabel(build, s("pageBlock:question"), {look.glyph, 14, 5, s(look.label), 6}, s("Answer: ") + s(look.label),
                      [rowWidget, chosen = *c.questionType, set = c.onQuestionType, colors] {
                          openOver(rowWidget, s("pageBlock:question"), new QuestionTypePopover(chosen, set, colors),
                                   kQuestionPopoverHeight, "showing the answer type popover");
                      });
        build.divider();
    }
    if (models::PageBlockKindX::isChart(c.kind) && c.tables && !c.tables->isEmpty()) {
        // The link is worked out against the current tables, so an id whose table is gone shows
        // the broken link, though the popover still receives that id as chosen.
        const bool linked = chartIsLinked(c.chartSourceId, c.tables);
        std::function<void()> open;
        if (c.onChartSource)
            open = [rowWidget, tables = *c.tables, chosen = c.chartSourceId.value_or(QString()),
                    set = c.onChartSource, colors] {
                openOver(rowWidget, s("pageBlock:source"), new ChartSourcePopover(tables, chosen, set, colors),
                         chartSourcePopoverHeight(tables.size()), "showing the chart source popover");
            };
        ToolIcon source{glyph(linked ? cp::link : cp::linkOff),
                        linked ? s("Reading from a table — tap to change") : s("Take the numbers from a table instead"),
                        open};
        source.active = linked;
        build.icon(s("pageBlock:source"), source);
        build.divider();
    }
    if (c.spacerHeight && c.onSpacerHeight) {
        StepperTool t;
        t.value = stepperValue(*c.spacerHeight, 4, 300);
        t.minimum = 4;
        t.maximum = 300;
        // From 4, 37 steps of 8 end exactly on the maximum: 4 + 37 * 8 = 300.
        t.step = 8;
        t.label = s("How much space");
        t.decreaseLabel = s("Less space");
        t.increaseLabel = s("More space");
        t.onChanged = [set = c.onSpacerHeight](int value) { set(double(value)); };
        addStepperTool(build, s("pageBlock:space"), std::move(t));
        build.divider();
    }
    // An unset grow means the block has no such choice, which differs from false, and the button
    // is then left out.
    if (c.grow) {
        ToolIcon grow{glyph(*c.grow ? cp::fitScreen : cp::cropFree),
                      *c.grow ? s("Fills the group — tap to hug its own content instead")
                              : s("Hugs its own content — tap to fill the group instead"),
                      call(c.onToggleGrow)};
        grow.active = *c.grow;
        build.icon(s("pageBlock:grow"), grow);
        build.divider();
    }
    // A block that can't move that way gets an empty action, the same as when the callback is
    // missing; the button itself stays, so the ones after it keep their places.
    build.icon(s("pageBlock:up"), {glyph(cp::arrowUp), s("Move up"), c.canMoveUp ? call(c.onMoveUp) : nullptr});
    build.icon(s("pageBlock:down"), {glyph(cp::arrowDown), s("Move down"), c.canMoveDown ? call(c.onMoveDown) : nullptr});
    build.divider();
    build.icon(s("pageBlock:intoGroup"), {glyph(cp::moveToInbox), s("Move into the group above"), call(c.onMoveIntoGroupAbove)});
    build.icon(s("pageBlock:wrapGroup"), {glyph(cp::spaceDashboard), s("Wrap this in a new group"), call(c.onWrapInGroup)});
    build.divider();
    // The icon shows the present state, while the tooltip says what a tap does.
    ToolIcon pdf{glyph(c.hidden ? cp::visibilityOff : cp::visibility),
                 c.hidden ? s("Hidden from the PDF — show it again") : s("Keep on the page, leave out of the PDF"),
                 call(c.onToggleHidden)};
    pdf.active = c.hidden;
    build.icon(s("pageBlock:pdf"), pdf);
    build.icon(s("pageBlock:duplicate"), {glyph(cp::copyAll), s("Duplicate this block"), call(c.onDuplicate)});
    build.icon(s("pageBlock:remove"), {glyph(cp::deleteOutline), s("Remove this block"), call(c.onDelete)});
    build.divider();
    build.icon(s("pageBlock:done"), {glyph(cp::closeFullscreen), s("Done"), call(c.onDeselect)});
}

} // namespace tavrin::widgets
