/*
 * Lists the ways to take one task out of the app and runs the one that is tapped. rebuild() makes
 * the entries from the task's state and the share host; a tap copies the task, calls closeFirst()
 * for the main window and scope, then starts its work through fireAndLog. The coroutines here take
 * their arguments by value and test the guarded pointers again after a wait, because the window or
 * the scope may have gone meanwhile. Sharing a link also opens ExpiryDialog, whose answer sits in
 * shared storage that outlasts the dialog.
 */
#include "widgets/toolbar/share_popover.h"

#include "exchange/export_service.h"
#include "exchange/file_names.h"
#include "models/tasks/task_block_x.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/account_providers.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/export_task_pdf.h"
#include "widgets/share/task_flex_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets {

using models::Expiry;

namespace {

// Decodes literals as UTF-8, which the long dashes in the texts below depend on.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kLinkGlyph = Glyph::link;
constexpr Glyph kDataObjectGlyph = Glyph(0xead3); // data_object
constexpr Glyph kClockGlyph = Glyph(0xe8b5);      // schedule

QFont weighted(double px, QFont::Weight weight)
{
    QFont font = theme::AppTheme::bodyFont(px);
    font.setWeight(weight);
    return font;
}

// Six seconds for the notice that carries the whole address; the other notices pass no duration.
constexpr int kCopiedLinkMs = 6000;

} // namespace

// ---- texts ----

QString expiryLabel(Expiry expiry)
{
    switch (expiry) {
    case Expiry::hour:
        return s("An hour");
    case Expiry::day:
        return s("A day");
    case Expiry::week:
        return s("A week");
    case Expiry::month:
        return s("A month");
    case Expiry::forever:
        return s("Forever");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new lifetime lacks a label.
    return {};
}

QString expirySubtitle(Expiry expiry)
{
    // An empty string means "no subtitle", and ExpiryRow takes both its height and its text layout
    // from that.
    return expiry == Expiry::forever ? s("Until you remove it yourself") : QString();
}

QString shareFailureNotice(state::ShareFailure failure)
{
    switch (failure) {
    case state::ShareFailure::tooBig:
        return s("That page is too big to share as a link.");
    case state::ShareFailure::notConfigured:
        return s("Sharing is not switched on.");
    case state::ShareFailure::signedOut:
        return s("Sign in to share a link.");
    // Being offline shares the general notice after the switch, as would a value the enum does not
    // name.
    case state::ShareFailure::offline:
        break;
    }
    return s("Couldn't publish that just now.");
}

QString jsonExportName(const QString& title)
{
    // The raw title may hold "/" or ":", which no file name can.
    const QString safe = exchange::fileSafe(title.trimmed());
    return safe.isEmpty() ? s("tavrin-task") : safe;
}

// ---- the work the entries start ----

Task<void> copyTaskAsMarkdown(QPointer<QWidget> window, data::TaskBlock task)
{
    const QString text = exchange::ExportService::buildMarkdown({task});
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (window)
        showSnackBar(window, s("Copied as Markdown"));
    // Nothing is awaited here; the co_return is what makes this a coroutine, so that it returns a
    // Task like the other entries' work.
    co_return;
}

// Runs in a fixed order: file first, then the export is recorded, then the notice. Without a path
// nothing is recorded or shown.
Task<void> exportTaskAsJson(QPointer<QWidget> window, QPointer<ProviderScope> scope, data::TaskBlock task)
{
    const std::optional<QString> path = co_await exchange::ExportService::exportToFile(
        {task}, exchange::ExportFormat::json, jsonExportName(task.title));
    // The wait for the file may outlast the app's scope, and reading a provider needs a live
    // container.
    if (!path || !scope || scope->container().isDisposed())
        co_return;
    co_await scope->container().read(state::taskRepositoryProvider)->recordExport();
    // Tested again because the window may have closed while the export was being recorded.
    if (window)
        showSnackBar(window, s("Saved to ") + *path);
}

// Asks for a lifetime, publishes a template made from the task, and puts the resulting address on
// the clipboard. A cancelled dialog ends it silently, while a failed publish shows a notice and
// leaves the clipboard alone.
Task<void> shareTaskLink(QPointer<QWidget> window, QPointer<ProviderScope> scope, data::TaskBlock task)
{
    if (!window || !scope || scope->container().isDisposed())
        co_return;
    auto* dialog = new ExpiryDialog(scope->container().read(state::shareHostProvider)->host(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken before the dialog opens: it deletes itself on close, and this shared pointer keeps the
    // answer readable after that.
    const auto answer = dialog->answer();
    dialog->open();
    co_await views::DialogAnswer(dialog);
    // The outer pointer is always set; it is the optional inside that stays empty when the dialog
    // was cancelled.
    if (!*answer || !scope || scope->container().isDisposed())
        co_return;
    // Read now: the host and the account may have changed while the dialog was open.
    ProviderContainer& c = scope->container();
    // Held by shared pointer across the publish, so the host stays alive and the address below is
    // built from the same host that published.
    const std::shared_ptr<state::ShareHost> host = c.read(state::shareHostProvider);
    const std::optional<models::Account> account = c.read(state::accountProvider);
    // Stays empty when nobody is signed in or the username is missing or blank, so a name of only
    // spaces never becomes the author.
    std::optional<QString> author;
    if (account && account->username && !account->username->trimmed().isEmpty())
        author = account->username;
    const state::ShareResult result = co_await host->publish(state::templateOf(task, author), **answer);
    if (const auto* failure = std::get_if<state::ShareFailure>(&result)) {
        if (window)
            showSnackBar(window, shareFailureNotice(*failure));
        co_return;
    }
    // The failure case has returned above, so the result holds a link here.
    const QString address = std::get<models::ShareLink>(result).urlOn(host->host());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(address);
    if (window)
        showSnackBar(window, s("Link copied — ") + address, kCopiedLinkMs);
}

// ---- the entry ----

SharePopoverAction::SharePopoverAction(Glyph glyph, QString title, QString subtitle, std::function<void()> onTap,
                                       const theme::TavrixColors& colors, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
      m_onTap(std::move(onTap)), m_colors(colors)
{
    setObjectName(s("SharePopoverAction"));
    setAccessibleName(m_title);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only a row with something to do shows the hand; an empty callback also makes
    // isActionEnabled() false, which greys the painting.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

QSize SharePopoverAction::sizeHint() const { return {SharePopover::kWidth, kHeight}; }

// Paints the hover wash first so that the icon and text lie on top of it. A disabled row gets no
// wash and uses the faint ink throughout.
void SharePopoverAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isActionEnabled();
    if (m_hover && enabled) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, theme::withOpacity(m_colors.text, 0.06));
    }
    const QColor ink = enabled ? QColor::fromRgba(m_colors.text) : theme::withOpacity(m_colors.textFaint, 0.6);
    const QColor muted = enabled ? QColor::fromRgba(m_colors.textMuted) : theme::withOpacity(m_colors.textFaint, 0.5);
    paintGlyph(p, QRectF(10, height() / 2.0 - 10, 20, 20), m_glyph,
               enabled ? QColor::fromRgba(m_colors.accent) : muted);
    // The icon ends at 30 and a gap of 12 follows. At the full width of 340 this leaves 340 - 42 -
    // 10 = 288 px for text.
    const double left = 42;
    const double room = width() - left - 10;
    // A title on its own is centred over the full height; with a subtitle the two lines take 6 to
    // 24 and 25 to 40 of the 46 px.
    if (m_subtitle.isEmpty()) {
        p.setFont(weighted(13, QFont::DemiBold));
        p.setPen(ink);
        p.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
        return;
    }
    p.setFont(weighted(13, QFont::DemiBold));
    p.setPen(ink);
    p.drawText(QRectF(left, 6, room, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    const QFont small = theme::AppTheme::bodyFont(11);
    p.setFont(small);
    p.setPen(muted);
    p.drawText(QRectF(left, 25, room, 15), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(small).elidedText(m_subtitle, Qt::ElideRight, room));
}

void SharePopoverAction::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the bounds test lets a user drag off the row to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        const auto tap = m_onTap; // the tap closes the popover
        tap();
    }
}

void SharePopoverAction::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void SharePopoverAction::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// ---- the popover ----

SharePopover::SharePopover(data::TaskBlock task, QWidget* parent) : ConsumerWidget(parent), m_task(std::move(task))
{
    setObjectName(s("SharePopover"));
    setFixedWidth(kWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
}

// Matches the exact title and returns null when that entry is not offered, as with "Share a link"
// while the host is unavailable.
SharePopoverAction* SharePopover::action(const QString& title) const
{
    for (SharePopoverAction* each : m_actions)
        if (each->title() == title)
            return each;
    return nullptr;
}

// Must run before an entry starts its work: the main window and scope are found through the
// popover's frame, which is then closed. In a frame with a parent, the main window is that
// parent's window; otherwise the frame itself stands in. A popover that is its own window is not
// closed.
SharePopover::Afterwards SharePopover::closeFirst()
{
    Afterwards after;
    QWidget* frame = window();
    QWidget* main = frame != this && frame->parentWidget() ? frame->parentWidget()->window() : frame;
    after.window = main;
    after.scope = &ProviderScope::of(main);
    if (frame != this)
        frame->close();
    return after;
}

// Replaces all entries when the host's availability or domain changes. m_shownAvailable starts
// unset and so equals neither true nor false, which lets the first run through even with no host.
void SharePopover::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    const std::shared_ptr<state::ShareHost> host = watch(state::shareHostProvider);
    const bool available = host && host->available();
    const QString domain = host ? host->host() : QString();
    if (m_shownAvailable == available && m_shownHost == domain)
        return;
    m_shownAvailable = available;
    m_shownHost = domain;
    // Deleting a widget also takes it out of the layout, so the new entries start from an empty
    // column.
    for (SharePopoverAction* each : std::as_const(m_actions))
        delete each;
    m_actions.clear();
    auto add = [&](Glyph glyph, const char* title, const QString& subtitle, std::function<void()> tap) {
        auto* entry = new SharePopoverAction(glyph, s(title), subtitle, std::move(tap), colors, this);
        m_column->addWidget(entry);
        m_actions.append(entry);
    };
    // The image card is offered for completed tasks only.
    if (models::TaskBlockX::blockState(m_task) == models::BlockState::completed)
        add(Glyph::sparkle, "Share as image", s("A flex card — pick a background, save as PNG"), [this] {
            // Each tap copies the task before closeFirst(), so the work that follows needs nothing
            // from the popover.
            const data::TaskBlock task = m_task;
            const Afterwards after = closeFirst();
            fireAndLog(s("opening the share card"), showTaskFlexSheet(after.window, task));
        });
    if (available)
        add(kLinkGlyph, "Share a link", s("A page on ") + domain + s(" — expires in a week by default"), [this] {
            const data::TaskBlock task = m_task;
            const Afterwards after = closeFirst();
            fireAndLog(s("sharing a link"), shareTaskLink(after.window, after.scope, task));
        });
    add(Glyph::pictureAsPdf, "Export as PDF", {}, [this] {
        const data::TaskBlock task = m_task;
        const Afterwards after = closeFirst();
        // Unlike the link and JSON entries, which pass the scope on, this one reads the repository
        // right here and so has to test the scope itself.
        if (!after.scope || after.scope->container().isDisposed())
            return;
        fireAndLog(s("exporting a PDF"),
                   inspector::exportTaskAsPdf(after.window, after.scope->container().read(state::taskRepositoryProvider),
                                              task));
    });
    add(Glyph::description, "Copy as Markdown", {}, [this] {
        const data::TaskBlock task = m_task;
        const Afterwards after = closeFirst();
        fireAndLog(s("copying as Markdown"), copyTaskAsMarkdown(after.window, task));
    });
    add(kDataObjectGlyph, "Export as JSON", {}, [this] {
        const data::TaskBlock task = m_task;
        const Afterwards after = closeFirst();
        fireAndLog(s("exporting as JSON"), exportTaskAsJson(after.window, after.scope, task));
    });
    // The number of entries may have changed, so the surrounding frame is fitted to them again.
    if (QWidget* frame = window(); frame != this)
        frame->adjustSize();
}

// ---- the lifetime dialog ----

namespace {

// One lifetime in the dialog. It has no selected state: a tap hands the choice on at once.
class ExpiryRow : public QWidget {
    Q_OBJECT

public:
    ExpiryRow(Expiry expiry, const views::Look& look, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_expiry(expiry), m_look(look), m_onTap(std::move(onTap))
    {
        setObjectName(s("ExpiryRow"));
        setAccessibleName(expiryLabel(expiry));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(expirySubtitle(expiry).isEmpty() ? 40 : 52);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& c = m_look.colors;
        // Hover is asked for while painting, so the enter and leave handlers only have to request
        // a repaint.
        if (underMouse()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(shape, theme::withOpacity(c.text, 0.06));
        }
        const Glyph glyph = m_expiry == Expiry::forever ? Glyph::allInclusive : kClockGlyph;
        paintGlyph(p, QRectF(8, height() / 2.0 - 9, 18, 18), glyph, QColor::fromRgba(c.textMuted));
        const QString subtitle = expirySubtitle(m_expiry);
        p.setFont(m_look.font(14));
        p.setPen(QColor::fromRgba(c.text));
        if (subtitle.isEmpty()) {
            p.drawText(QRectF(40, 0, width() - 48, height()), Qt::AlignLeft | Qt::AlignVCenter, expiryLabel(m_expiry));
            return;
        }
        p.drawText(QRectF(40, 7, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, expiryLabel(m_expiry));
        p.setFont(m_look.font(12));
        p.setPen(QColor::fromRgba(c.textMuted));
        p.drawText(QRectF(40, 27, width() - 48, 18), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // The tap ends the dialog that owns this row, so a local copy keeps the callback alive
            // while it runs.
            const auto tap = m_onTap;
            tap();
        }
    }

private:
    Expiry m_expiry;
    views::Look m_look;
    std::function<void()> m_onTap;
};

} // namespace

ExpiryDialog::ExpiryDialog(const QString& host, QWidget* parent)
    : DialogFrame(parent),
      m_body(s("A copy of this page goes on ") + host +
             s(". It is a snapshot — changes you make afterwards will not appear on it, and files do not travel."))
{
    setObjectName(s("ExpiryDialog"));
    // A click outside cancels, like Escape and "Cancel".
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The width is fixed before adjustSize(), which gives the wrapped body a known width to work
    // out its height from.
    setFixedWidth(380);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = makeHeading(s("Share a link"));
    layout->addWidget(heading);
    layout->addSpacing(10);
    auto* body = new QLabel(m_body, this);
    body->setObjectName(s("text"));
    // The host's name is part of this text, and plain format keeps it from being read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(s("color: %1;").arg(theme::color(c.textMuted).name()));
    layout->addWidget(body);
    layout->addSpacing(8);
    for (Expiry each : models::ExpiryX::all())
        layout->addWidget(new ExpiryRow(each, m_look, [this, each] { choose(each); }, this));
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"), this);
    // Keeps Enter from pressing "Cancel", which QDialog would otherwise do for an auto-default
    // button.
    cancel->setAutoDefault(false);
    cancel->setStyleSheet(views::flatButtonStyle(c.accent));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    adjustSize();
    // Centring needs the final size, so it follows adjustSize(). With the window's centre at (600,
    // 400) and a dialog of 380 by 420, whose own centre is (189, 209), the corner goes to (411,
    // 191).
    if (QWidget* window = parent ? parent->window() : nullptr)
        move(window->mapToGlobal(window->rect().center()) - rect().center());
}

// Stores the answer before accepting, so whoever waits for the dialog finds it filled in.
void ExpiryDialog::choose(Expiry expiry)
{
    *m_answer = expiry;
    accept();
}

} // namespace tavrin::widgets

#include "share_popover.moc"
