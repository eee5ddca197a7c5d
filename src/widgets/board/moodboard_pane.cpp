/*
 * Stacks the board canvas, a title label and a close button in one pane, and keeps the wording of
 * both overlays in step with the board that is open. A change in the watched providers runs
 * rebuild(), which refreshes texts and colours and then lays out again, because new text changes
 * the sizes of the overlays; a resize runs the same layout. Closing goes through the shared
 * workspace state instead of hiding the widget here.
 */
#include "widgets/board/moodboard_pane.h"

#include "state/workspace/moodboard_state.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/board/moodboard_canvas.h"
#include "widgets/board/moodboard_tools.h"
#include "widgets/common/named_views.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

namespace tavrin::widgets::board {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kTitleMaxWidth = 260;

QFont titleFont()
{
    QFont f(s("SpaceGrotesk"));
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return f;
}

} // namespace

QString boardPaneTitle(const std::optional<QString>& openTask, const std::optional<std::optional<QString>>& taskTitle)
{
    // The outer optional of taskTitle tells whether the row has arrived, the inner one whether
    // there is a title in it. A title of spaces passes this test and becomes "Task Board" below.
    if (!openTask || !taskTitle || !*taskTitle)
        return s("Visual Board");
    const QString trimmed = (*taskTitle)->trimmed();
    return trimmed.isEmpty() ? s("Task Board") : trimmed + s(" · Board");
}

MoodboardPane::MoodboardPane(QWidget* parent)
    : ConsumerWidget(parent),
      m_canvas(new MoodboardCanvas(this)),
      m_titleLabel(new QLabel(this)),
      m_close(new QPushButton(this))
{
    setObjectName(s("MoodboardPane"));
    m_titleLabel->setObjectName(s("boardTitle"));
    // Presses on the title fall through to the canvas beneath, so a drag can start there.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->setFont(titleFont());
    m_close->setObjectName(s("boardCloseButton"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    layOut();
}

void MoodboardPane::rebuild()
{
    m_openTask = watch(state::openBoardBlockProvider);
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    std::optional<std::optional<QString>> title;
    if (m_openTask) {
        // Without a value yet, `title` stays empty and the free board's name stands in until the
        // row arrives and rebuilds the pane.
        const auto row = watch(state::blockStreamProvider(*m_openTask));
        if (row.hasValue())
            title = row.value() ? std::optional<QString>(row.value()->title) : std::nullopt;
    }
    m_title = boardPaneTitle(m_openTask, title);
    QPalette pal = m_titleLabel->palette();
    pal.setColor(QPalette::WindowText, theme::color(colors.textFaint));
    m_titleLabel->setPalette(pal);
    // Measured with the label's own font, or the cut would miss the width. m_title keeps the full
    // text.
    m_titleLabel->setText(QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, kTitleMaxWidth));
    m_close->setText(m_openTask ? s("Done") : s("Close"));
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                          "font-size: 13px; font-weight: 600; padding: 4px 6px; }")
                               .arg(theme::color(colors.accent).name(QColor::HexArgb)));
    layOut();
    update();
}

void MoodboardPane::close()
{
    // Copied before closing, since a rebuild that follows would overwrite m_openTask.
    const std::optional<QString> task = m_openTask;
    ProviderContainer& c = container();
    state::closeBoard(c);
    if (task)
        c.read(state::selectionProvider.notifier()).selectOnly(*task);
}

void MoodboardPane::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    layOut();
}

void MoodboardPane::layOut()
{
    m_canvas->setGeometry(rect());
    m_close->adjustSize();
    // Needs the adjusted width: a 50 wide button in a 400 wide pane goes to x 340.
    m_close->move(width() - 10 - m_close->width(), 6);
    m_close->raise();
    m_titleLabel->adjustSize();
    m_titleLabel->move(14, 10);
    m_titleLabel->raise();
}

void registerBoardViews()
{
    registerView(s("MoodboardPane"), [](const ViewArgs&, QWidget* parent) { return new MoodboardPane(parent); });
    registerMoodboardTools();
}

} // namespace tavrin::widgets::board
