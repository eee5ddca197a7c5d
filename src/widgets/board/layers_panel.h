#pragma once

// Everything on the open board by name, topmost first: a tap selects a
// card alone and closes the popover, the two small buttons bring a card to
// the front or send it to the back (the list follows the card stream).
// Rows are painted, not made as widgets, so a board of thousands opens at
// once.

#include "data/tables.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QList>
#include <QString>

#include <optional>

class QScrollArea;

namespace tavrin::widgets::board {

// Sections last, each group topmost first: the drawing order reversed.
QList<data::BoardItem> layerOrder(const QList<data::BoardItem>& items);
// The trimmed label, else what the card holds (its first line, address or
// file name), else the kind's word.
QString layerTitle(const data::BoardItem& item);
// How far above the tool the popover's top goes: min(40 x count + 60, 360).
int layersPopoverHeight(qsizetype count);

inline constexpr int kLayersPanelWidth = 260;
inline constexpr int kLayerRowHeight = 30;

// The rows of the panel, painted.
class LayerList : public QWidget {
    Q_OBJECT
public:
    enum class Part { none, row, front, back };
    struct Hit {
        int row = -1;
        Part part = Part::none;
    };

    explicit LayerList(QWidget* parent = nullptr);
    void setRows(QList<data::BoardItem> rows, const theme::TavrixColors& colors);
    const QList<data::BoardItem>& rows() const { return m_rows; }
    const QList<QString>& titles() const { return m_titles; }
    Hit hitAt(QPointF at) const;
    // The centre of a row's part, in this widget.
    QPointF centreOf(int row, Part part) const;
    QSize sizeHint() const override;

    std::function<void(const data::BoardItem&)> onSelect;
    std::function<void(const data::BoardItem&)> onFront;
    std::function<void(const data::BoardItem&)> onBack;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<data::BoardItem> m_rows;
    QList<QString> m_titles;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    Hit m_pressed;
};

class LayersPanel : public ConsumerWidget {
    Q_OBJECT
public:
    // `height` is the popover's room, margins included.
    explicit LayersPanel(int height = 360, QWidget* parent = nullptr);

    LayerList* list() const { return m_list; }
    QString header() const { return m_header; }
    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(const data::BoardItem& item);
    void front(const data::BoardItem& item);
    void back(const data::BoardItem& item);

    int m_room;
    QString m_header;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    QScrollArea* m_scroll;
    LayerList* m_list;
};

} // namespace tavrin::widgets::board
