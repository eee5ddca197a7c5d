#pragma once

// The selected page block's tools in the tool bar: the kind badge, the
// tools of a group, a picture, a table, a question, a chart and a space,
// fill or hug inside a group, and the moves, PDF toggle, duplicate, remove
// and done every block has. The row reads the editor's channel and hands
// changed copies or choices to its callbacks; the editor saves and
// publishes a fresh channel. Also the companions' popovers.

#include "models/pages/page_block.h"
#include "state/repository/undo_manager.h"
#include "state/workspace/toolbar_channels.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets {

class ColorWheel;

void buildPageBlockTools(ToolbarBuild& build, const state::PageBlockToolbarController& controller);

// The badge glyph's codepoint of each of the 41 kinds (the label is the
// kind's own).
char16_t pageBlockBadgeGlyph(models::PageBlockKind kind);

// Corners step 0, 8, 16, 28, back to 0: the entry after the first not
// below the radius; above 28 (or not a number) gives 0.
double nextCornerRadius(double radius);
models::FrameAlign nextFrameAlign(models::FrameAlign align);
// The edge "Add a hairline edge" sets: the theme's divider colour.
quint32 hairlineEdgeColor(const theme::TavrixColors& colors);
// A source id that is not empty and names a listed table.
bool chartIsLinked(const std::optional<QString>& sourceId,
                   const std::optional<QList<std::pair<QString, QString>>>& tables);

inline constexpr int kFrameFillPopoverHeight = 300;
inline constexpr int kQuestionPopoverHeight = 294;
inline int tableSortPopoverHeight(qsizetype columns) { return int(columns) * 34 + 70; }
inline int chartSourcePopoverHeight(qsizetype tables) { return int(tables) * 34 + 60; }

// A 20 px square, 6 px corners, 1.5 px edge in the divider colour: filled,
// or empty with a small muted close mark.
void paintFrameFillButton(QPainter& painter, const QRectF& box, quint32 fill, const theme::TavrixColors& colors);

// The group's background: a wheel and "No background". Each report sets
// the frame as it was at opening with the new fill; one press-to-release
// drag of the wheel is one undo step.
class FrameFillPopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 188;
    FrameFillPopover(models::PageFrame frame, std::function<void(const models::PageFrame&)> onFrame,
                     std::shared_ptr<state::UndoManager> undo, const theme::TavrixColors& colors,
                     QWidget* parent = nullptr);
    quint32 fill() const { return m_fill; }
    ColorWheel* wheel() const { return m_wheel; }
    // The "No background" action, enabled while a fill is set.
    QRectF noBackgroundRect() const;
    bool noBackgroundEnabled() const { return m_fill != 0; }
    bool mergeOpen() const { return m_merge.isOpen(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setFill(quint32 fill);

    models::PageFrame m_frame;
    std::function<void(const models::PageFrame&)> m_onFrame;
    std::shared_ptr<state::UndoManager> m_undo;
    state::UndoManager::MergeWindow m_merge;
    quint32 m_fill;
    ColorWheel* m_wheel;
    theme::TavrixColors m_colors;
};

// A list popover: a spaced capital heading over 34 px lines.
class ToolListPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLine = 34;
    static constexpr int kHeading = 24;
    ToolListPopover(int width, QString heading, const theme::TavrixColors& colors, QWidget* parent = nullptr);
    QRectF lineRect(int index) const;

protected:
    void paintHeading(QPainter& painter) const;
    // Taken, so that the release comes here and not to the popover frame.
    void mousePressEvent(QMouseEvent* event) override;
    QString m_heading;
    theme::TavrixColors m_colors;
};

// "SORT BY": per column "Smallest first" and "Largest first".
class TableSortPopover : public ToolListPopover {
    Q_OBJECT
public:
    TableSortPopover(QStringList columns, std::function<void(int, bool)> onSort, const theme::TavrixColors& colors,
                     QWidget* parent = nullptr);
    QRectF arrowRect(int column, bool ascending) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_columns;
    std::function<void(int, bool)> m_onSort;
};

// "ANSWERED WITH": the seven answer types, the chosen one in the accent.
class QuestionTypePopover : public ToolListPopover {
    Q_OBJECT

public:
    QuestionTypePopover(models::QuestionType chosen, std::function<void(models::QuestionType)> onType,
                        const theme::TavrixColors& colors, QWidget* parent = nullptr);
    models::QuestionType chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    models::QuestionType m_chosen;
    std::function<void(models::QuestionType)> m_onType;
};

// "NUMBERS FROM": one radio line per table, then "Its own numbers".
class ChartSourcePopover : public ToolListPopover {
    Q_OBJECT
public:
    ChartSourcePopover(QList<std::pair<QString, QString>> tables, QString chosen,
                       std::function<void(const QString&)> onSource, const theme::TavrixColors& colors,
                       QWidget* parent = nullptr);
    const QString& chosen() const { return m_chosen; }
    // "Its own numbers", enabled while a table is chosen.
    QRectF ownNumbersRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void choose(const QString& id);

    QList<std::pair<QString, QString>> m_tables;
    QString m_chosen;
    std::function<void(const QString&)> m_onSource;
};

struct QuestionTypeLook {
    models::QuestionType type;
    const char* label;
    char16_t glyph;
};
const QuestionTypeLook& questionTypeLook(models::QuestionType type);

} // namespace tavrin::widgets
