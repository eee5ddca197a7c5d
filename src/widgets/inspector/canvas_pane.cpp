/*
 * Shows the canvas of one task page across a whole pane and keeps it in step with the stored task.
 * rebuild() watches the theme and the task's row: it makes a canvas, hands fresh JSON to the one
 * it has, or drops it while there is no task to show. Changes travel the other way through
 * callbacks that write to the repository. Closing only clears the shared open-canvas state; the
 * pane does not delete itself here.
 */
#include "widgets/inspector/canvas_pane.h"

#include "models/pages/block_page.h"
#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/common/named_views.h"
#include "widgets/inspector/drawing_canvas_section.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kTitleMaxWidth = 260;
constexpr int kTitleTop = 10;
// New canvas items keep this far below the title.
constexpr double kBelowTitle = 8;

QFont titleFont()
{
    QFont f(s("SpaceGrotesk"));
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return f;
}

// The page count, main page included, and the stored canvas of the page to show, unset when that
// page has none.
struct PageView {
    int count = 1;
    std::optional<QString> canvas;
};

// An unreadable page list counts as the main page alone.
PageView pagesOf(const data::TaskBlock& task, int page)
{
    PageView out;
    QList<models::BlockPage> extra;
    try {
        extra = models::TaskBlockX::additionalPages(task);
    } catch (const FormatError&) {
    }
    out.count = int(extra.size()) + 1;
    const int shown = canvasPanePage(page, out.count);
    // Page 1 is the task's own canvas and the extra pages start at 2, so page 3 reads extra[1].
    out.canvas = shown == 1 ? task.canvasStrokesJson : extra.value(shown - 2).canvasStrokesJson;
    return out;
}

} // namespace

// The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its bounds
// cross. Page 5 of 3 gives 3; page 2 of 0 gives 1.
int canvasPanePage(int asked, int pageCount) { return std::clamp(asked, 1, std::max(1, pageCount)); }

QString canvasPaneTitle(const QString& title, int pageCount, int page)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return s("Canvas");
    return pageCount >= 2 ? trimmed + s(" · p.") + QString::number(page) : trimmed;
}

CanvasPane::CanvasPane(QString taskId, int page, QWidget* parent)
    : ConsumerWidget(parent), m_taskId(std::move(taskId)), m_asked(page), m_titleLabel(new QLabel(this)),
      m_done(new QPushButton(s("Done"), this))
{
    setObjectName(s("CanvasPane"));
    m_titleLabel->setObjectName(s("canvasTitle"));
    // The label lies over the canvas, so presses on the title go to what is beneath it.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(titleFont());
    m_titleLabel->hide();
    m_done->setObjectName(s("canvasDoneButton"));
    m_done->setFlat(true);
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setFocusPolicy(Qt::NoFocus);
    m_done->hide();
    connect(m_done, &QPushButton::clicked, this, [this] { close(); });
}

void CanvasPane::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    m_surface = colors.surface;
    const AsyncValue<std::optional<data::TaskBlock>> row = watch(state::blockStreamProvider(m_taskId));
    // A row without a value only empties the pane until one comes; a value holding no task also
    // closes it.
    if (!row.hasValue() || !row.value()) {
        if (row.hasValue()) {
            // The task is gone: close, unless another canvas opened meanwhile.
            QPointer<CanvasPane> self(this);
            // Left to the event loop, so the open-canvas state does not change in the middle of a
            // rebuild. The state may differ by then, hence the second look in closeIfStillOpen().
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->closeIfStillOpen();
            });
        }
        delete m_canvas;
        m_canvas = nullptr;
        m_titleLabel->hide();
        m_done->hide();
        update();
        return;
    }
    const data::TaskBlock& task = *row.value();
    const PageView pages = pagesOf(task, m_asked);
    const int page = canvasPanePage(m_asked, pages.count);
    m_title = canvasPaneTitle(task.title, pages.count, page);
    // The page can change without a new request: with page 3 asked and only two pages left, page 2
    // is shown. m_asked stays 3, so page 3 returns if the task gets it back.
    if (!m_canvas || page != m_page) {
        // Another page is another canvas.
        delete m_canvas;
        m_page = page;
        std::shared_ptr<state::TaskRepository> repository = container().read(state::taskRepositoryProvider);
        const QString id = m_taskId;
        QPointer<CanvasPane> self(this);
        DrawingCanvasSectionArgs args;
        args.canvasJson = pages.canvas;
        args.fullScreen = true;
        // The title's top, its line height rounded up and the gap: a height of 15.3 gives 10 + 16
        // + 8 = 34.
        args.coveredTop = kTitleTop + std::ceil(QFontMetricsF(titleFont()).height()) + kBelowTitle;
        // The page is captured as a number, not read from m_page, so an old canvas keeps writing
        // to its own page after the pane has moved on.
        args.onChanged = [repository, id, page](std::optional<QString> text) {
            fireAndLog(s("saving the canvas"), repository->setPageCanvasStrokes(id, page, std::move(text)));
        };
        // Kept by value: a closing canvas still stores where its clips stopped.
        args.onPlayback = [repository, id, page](std::optional<QString> text) {
            fireAndLog(s("saving the playback positions"),
                       repository->setPageCanvasPlayback(id, page, std::move(text)));
        };
        args.onClose = [self] {
            if (self)
                self->close();
        };
        m_canvas = new DrawingCanvasSection(std::move(args), this);
        // The title and the button were created earlier, so a new canvas would cover them if it
        // were not lowered.
        m_canvas->lower();
        m_canvas->show();
    } else {
        m_canvas->setCanvasJson(pages.canvas);
    }
    QPalette pal = m_titleLabel->palette();
    pal.setColor(QPalette::WindowText, theme::color(colors.textFaint));
    m_titleLabel->setPalette(pal);
    // Only the label is cut to 260 px; m_title keeps the full text for title().
    m_titleLabel->setText(QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, kTitleMaxWidth));
    m_titleLabel->show();
    m_done->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                         "font-size: 13px; font-weight: 600; padding: 4px 6px; }")
                              .arg(theme::color(colors.accent).name(QColor::HexArgb)));
    m_done->show();
    layOut();
    update();
}

void CanvasPane::close()
{
    if (!container().isDisposed())
        container().read(state::openCanvasProvider.notifier()).set(std::nullopt);
}

void CanvasPane::closeIfStillOpen()
{
    if (container().isDisposed())
        return;
    const std::optional<state::OpenCanvas> open = container().read(state::openCanvasProvider);
    // Only the task is compared, so another page of the same task closes as well.
    if (open && open->taskId == m_taskId)
        close();
}

void CanvasPane::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    layOut();
}

void CanvasPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(m_surface));
}

void CanvasPane::layOut()
{
    if (m_canvas)
        m_canvas->setGeometry(rect());
    m_done->adjustSize();
    // The width must be settled first, as the button is placed from the right: 50 px wide in a 400
    // px pane, it goes to x = 340.
    m_done->move(width() - 10 - m_done->width(), 6);
    m_done->raise();
    m_titleLabel->adjustSize();
    m_titleLabel->move(14, kTitleTop);
    m_titleLabel->raise();
}

void registerCanvasPane()
{
    registerView(s("CanvasPane"),
                 [](const ViewArgs& args, QWidget* parent) { return new CanvasPane(args.taskId, args.page, parent); });
}

} // namespace tavrin::widgets
