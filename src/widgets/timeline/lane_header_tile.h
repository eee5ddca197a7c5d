#pragma once

// One lane's header in the lane gutter: its name, renamed in place after a
// double click, and a close button that deletes the lane when it is empty.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QFont>
#include <QStringList>

class QLineEdit;

namespace tavrin::widgets {

class PressAndHold;

inline constexpr double kLaneTilePadding = 10;
inline constexpr double kLaneTileClose = 13;
inline constexpr char kLaneTasksFirst[] = "Move or delete this lane's tasks first";

// The lane name's face: 13 px "Segoe Script".
QFont laneNameFont();
// The text laid out in lines of at most `width`, no more than `maxLines`,
// the last one cut with an ellipsis when the text goes on.
QStringList elideToLines(const QString& text, const QFont& font, double width, int maxLines);

class TrackHeaderTile : public ConsumerWidget {
    Q_OBJECT

public:
    TrackHeaderTile(QString laneId, QString name, QWidget* parent = nullptr);

    const QString& laneId() const { return m_laneId; }
    const QString& name() const { return m_name; }
    // A new stored name: the field follows it unless the user is typing.
    void setName(const QString& name);
    bool editing() const { return m_editing; }
    bool hovered() const { return m_hovered; }
    // The field's text (what the user typed while editing).
    QString editText() const;
    QLineEdit* field() const { return m_field; }
    QRectF nameRect() const;
    QRectF closeRect() const;
    bool closeShown() const;
    // The lines the name is drawn in.
    QStringList nameLines() const;

    void startEditing();
    void commit();
    // Deletes the lane when it holds no tasks, else shows the notice.
    void deleteLane();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditing(bool on);

    QString m_laneId;
    QString m_name;
    theme::TavrixColors m_colors;
    bool m_compact = false;
    bool m_editing = false;
    bool m_hovered = false;
    bool m_pressOnClose = false;
    QLineEdit* m_field = nullptr;
    PressAndHold* m_hold = nullptr;
};

} // namespace tavrin::widgets
