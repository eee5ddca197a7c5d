#pragma once

// Two small rows of a task's first page: the routine (habit stack) the task
// belongs to, with its size, shared streak and a way to leave it; and a
// thumbnail of the task's own board that opens the board.

#include "models/board/board_item.h"
#include "widgets/board/framed_preview.h"
#include "widgets/inspector/painted_section.h"

#include <QPointer>

#include <optional>

namespace tavrin::widgets::inspector {

// "3 tasks · 12 days together", "3 tasks · 1 day together", "3 tasks in this
// routine" for no streak.
QString stackLine(int members, int streak);

class TaskStackRow : public PaintedSection {
    Q_OBJECT

public:
    explicit TaskStackRow(const SectionContext& context, QWidget* parent = nullptr);
    QString line() const { return m_line; }

protected:
    void pull() override;
    double layOut(double width) override;
    bool redrawsFor(const SectionContext& previous) const override { return !sameFrame(previous); }

private:
    std::optional<QString> m_name;
    QString m_line;
};

// The thumbnail's drawing: dots of 0.9 px radius every 16 px from (8, 8),
// in the faint ink at 15 %.
void paintMiniDotGrid(QPainter& p, const QSizeF& size, quint32 faintInk);

// The framed preview's height: the frame's 260 px with its header and hint.
inline constexpr int kBoardPreviewFrameHeight = 260;

// What the thumbnail shows of a board.
struct BoardThumbnail {
    std::optional<models::BoardRect> framed; // the content grown by 16 px
    std::optional<models::BoardRect> crop;   // the stored crop, else framed
    double scale = 0;                        // board units to card pixels
    QRectF drawn;                            // the crop as drawn on the card
    QString label;                           // "Board · 2"
};
BoardThumbnail boardThumbnail(const QList<data::BoardItem>& items, const models::ContentFrame& frame,
                              const QSizeF& card = {150, 96});

class TaskBoardRow : public PaintedSection {
    Q_OBJECT

public:
    explicit TaskBoardRow(const SectionContext& context, QWidget* parent = nullptr);
    const BoardThumbnail& thumbnail() const { return m_thumb; }
    const QList<data::BoardItem>& items() const { return m_items; }
    QRectF cardRect() const { return m_card; }
    // The preview, while the row shows it in place of the thumbnail.
    board::FramedPreview* preview() const { return m_preview; }

protected:
    void pull() override;
    double layOut(double width) override;

private:
    void openBoard();
    double layOutPreview(double width, const models::ContentFrame& frame);
    void closePreview();

    QList<data::BoardItem> m_items;
    QList<data::BoardConnection> m_connections;
    BoardThumbnail m_thumb;
    QRectF m_card;
    bool m_editable = true;
    bool m_previewing = false;
    QPointer<board::FramedPreview> m_preview;
    QList<data::BoardItem> m_previewItems; // what the preview was made over
    QList<data::BoardConnection> m_previewConnections;
};

} // namespace tavrin::widgets::inspector
