/*
 * Draws one lane's name in at most two lines above a thin bottom border, and swaps in a line edit
 * while the name is being changed. A double click on the name leads to startEditing; Return or a
 * press outside the field leads to commit, which asks the repository for the rename but leaves
 * m_name alone until setName brings a new one. deleteLane is reached from the close button, or
 * from a long press on the name when the metrics are compact. Painting and hit tests share
 * closeRect and nameRect, and both the hover and the editing state change how much room the name
 * gets.
 */
#include "widgets/timeline/lane_header_tile.h"

#include "platform/base/async.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/input_kind.h"
#include "theme/app_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/timeline/chrome_support.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <cmath>

namespace tavrin::widgets {

QFont laneNameFont()
{
    QFont font(QStringLiteral("Segoe Script"));
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

// Every line but the last comes from the text layout's own breaks; the last one is cut by
// elidedText. Empty text, no width or no lines allowed gives an empty list.
QStringList elideToLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not only what fits, so that the
        // elision below can tell that it goes on. With maxLines 2 this holds at the second line,
        // when one line is stored.
        if (lines.size() == maxLines - 1) {
            lastStart = line.textStart();
            lines.append(text.mid(lastStart));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // A text that ends before maxLines passes through here too; elidedText leaves a line that fits
    // as it is.
    if (!lines.isEmpty())
        lines.last() = QFontMetricsF(font).elidedText(lines.last().trimmed(), Qt::ElideRight, width);
    return lines;
}

TrackHeaderTile::TrackHeaderTile(QString laneId, QString name, QWidget* parent)
    : ConsumerWidget(parent), m_laneId(std::move(laneId)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("lane:") + m_laneId);
    setMouseTracking(true);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("laneNameField"));
    m_field->setFrame(false);
    m_field->setTextMargins(0, 0, 0, 0);
    m_field->setText(m_name);
    m_field->hide();
    QFont font = laneNameFont();
    font.setWeight(QFont::DemiBold);
    m_field->setFont(font);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { commit(); });
    // The compact state and the name's area are tested when the hold fires, not when the press
    // begins.
    m_hold = new PressAndHold([this](QPointF at) {
        if (m_compact && nameRect().contains(at))
            deleteLane();
    }, this);
    // With touch the close button shows without a hover.
    state::followInputKind(this, [this](state::InputKind) { update(); });
}

QString TrackHeaderTile::editText() const { return m_field->text(); }

void TrackHeaderTile::setName(const QString& name)
{
    if (name == m_name)
        return;
    // Taken over even during editing, so that commit compares the typing with the newest stored
    // name.
    m_name = name;
    if (!m_editing)
        m_field->setText(name);
    update();
}

void TrackHeaderTile::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_compact = theme::metricsOf(this).compact;
    // HexArgb writes #AARRGGBB, which keeps the colour's alpha in the style sheet.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                               .arg(theme::color(m_colors.text).name(QColor::HexArgb)));
    update();
}

// The clickable square is larger than the cross in it: 13 + 6 = 19 px. In a tile 200 wide it runs
// from x = 174 to 193.
QRectF TrackHeaderTile::closeRect() const
{
    const double size = kLaneTileClose + 6;
    return QRectF(width() - kLaneTilePadding - size + 3, (height() - size) / 2, size, size);
}

bool TrackHeaderTile::closeShown() const { return !m_editing && (m_hovered || state::usingTouch()); }

// Stops 4 px short of the close button while that shows. In a tile 200 wide the name has 160 px
// with the button and 180 without, so hovering can wrap it anew. A tile too narrow gives width 0,
// for which elideToLines returns no lines.
QRectF TrackHeaderTile::nameRect() const
{
    const double right = closeShown() ? closeRect().left() - 4 : width() - kLaneTilePadding;
    return QRectF(kLaneTilePadding, 0, std::max(0.0, right - kLaneTilePadding), height() - 1);
}

QStringList TrackHeaderTile::nameLines() const { return elideToLines(m_name, laneNameFont(), nameRect().width(), 2); }

void TrackHeaderTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), theme::color(m_colors.border));
    // The field stands in for the name here, so only the border is painted.
    if (m_editing)
        return;
    const QFont font = laneNameFont();
    const QFontMetricsF fm(font);
    const QStringList lines = nameLines();
    const QRectF area = nameRect();
    double y = area.center().y() - lines.size() * fm.height() / 2 + fm.ascent();
    p.setFont(font);
    p.setPen(theme::color(m_colors.text));
    for (const QString& line : lines) {
        p.drawText(QPointF(area.left(), y), line);
        y += fm.height();
    }
    if (closeShown()) {
        const QPointF c = closeRect().center();
        const double arm = kLaneTileClose * 0.3;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::color(m_colors.textFaint), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    }
}

void TrackHeaderTile::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    // The field is as high as its font needs plus 2 px, centred in the tile. It may run under the
    // close button's place, as that button is hidden during editing.
    const int h = int(std::ceil(QFontMetricsF(m_field->font()).height())) + 2;
    m_field->setGeometry(int(kLaneTilePadding), (height() - h) / 2, std::max(0, width() - 2 * int(kLaneTilePadding)), h);
}

void TrackHeaderTile::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TrackHeaderTile::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void TrackHeaderTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_editing) {
        ConsumerWidget::mousePressEvent(event);
        return;
    }
    // A press on the close button is only remembered; the lane is deleted on release. The hold is
    // started over the name alone, so one press can't lead to both.
    m_pressOnClose = closeShown() && closeRect().contains(event->position());
    if (!m_pressOnClose && nameRect().contains(event->position()))
        m_hold->press(event->position());
    event->accept();
}

void TrackHeaderTile::mouseMoveEvent(QMouseEvent* event)
{
    m_hold->move(event->position());
    ConsumerWidget::mouseMoveEvent(event);
}

void TrackHeaderTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A release before the hold has fired ends it, so a short press on the name deletes nothing.
    m_hold->cancel();
    // The press must have begun on the close button and end there; sliding off before the release
    // calls the deletion off.
    if (event->button() == Qt::LeftButton && m_pressOnClose && closeRect().contains(event->position()))
        deleteLane();
    m_pressOnClose = false;
}

void TrackHeaderTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release, so no second mousePressEvent sets
    // m_pressOnClose before the last release. A double click on the visible close button falls
    // outside nameRect and starts no editing.
    if (event->button() == Qt::LeftButton && !m_editing && nameRect().contains(event->position()))
        startEditing();
}

void TrackHeaderTile::setEditing(bool on)
{
    // With this return the application-wide filter is installed and removed only on a real change
    // of state.
    if (m_editing == on)
        return;
    m_editing = on;
    m_field->setVisible(on);
    // A press anywhere outside the field ends the editing.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    update();
}

void TrackHeaderTile::startEditing()
{
    // A hold still pending from a press must not fire once the name is being edited.
    m_hold->cancel();
    setEditing(true);
    m_field->setFocus(Qt::MouseFocusReason);
    m_field->selectAll();
}

void TrackHeaderTile::commit()
{
    if (!m_editing)
        return;
    // Editing ends before the rename is started, so that a setName that follows may write the
    // stored name into the field. It also makes a second commit return at once.
    setEditing(false);
    const QString typed = m_field->text().trimmed();
    if (!typed.isEmpty() && typed != m_name) {
        // The field keeps the typing until the stored name comes back.
        const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
        fireAndLog(QStringLiteral("renaming a lane"), repo->renameTrack(m_laneId, typed));
        return;
    }
    // Blank or unchanged typing is dropped and the field goes back to the stored name: "  Work "
    // for a lane named "Work" sends no rename.
    m_field->setText(m_name);
}

namespace {

// A free coroutine whose parameters are held by value: the repository and the id last across the
// wait even if the tile is destroyed meanwhile. The QPointer turns null in that case, and the
// notice is skipped.
Task<void> deleteLaneIfEmpty(QPointer<TrackHeaderTile> tile, std::shared_ptr<state::TaskRepository> repo, QString id)
{
    const bool deleted = co_await repo->deleteTrackIfEmpty(std::move(id));
    if (!deleted && tile)
        showTimedNotice(tile, QString::fromUtf8(kLaneTasksFirst));
}

} // namespace

void TrackHeaderTile::deleteLane()
{
    fireAndLog(QStringLiteral("deleting a lane"),
               deleteLaneIfEmpty(QPointer<TrackHeaderTile>(this), container().read(state::taskRepositoryProvider), m_laneId));
}

bool TrackHeaderTile::eventFilter(QObject* watched, QEvent* event)
{
    // As a filter on the application this sees events of objects that aren't widgets too, hence
    // the type test before the cast. The press isn't swallowed by the commit; the base class
    // decides the result.
    if (m_editing && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        if (target != m_field && !m_field->isAncestorOf(target))
            commit();
    }
    return ConsumerWidget::eventFilter(watched, event);
}

} // namespace tavrin::widgets
