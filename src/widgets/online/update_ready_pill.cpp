/*
 * Keeps a wrapped screen filling the widget and floats a small card in its bottom right corner
 * while a build waits to be installed. The updater's stream writes m_readyBuild, the two buttons
 * change the dismissed, restarting and failed fields, and refresh() turns those fields into text,
 * enabled state and visibility. A restart runs as a coroutine that may outlive the widget, so its
 * answer passes a QPointer check before it touches a member.
 */
#include "widgets/online/update_ready_pill.h"

#include "platform/base/async.h"
#include "state/online/auto_updater.h"
#include "theme/app_colors.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kReady = s("Update ready");
const QString kFailed = s("Couldn\u2019t start it. Quit to update.");
const QString kRestart = s("Restart to update");
const QString kRestarting = s("Restarting\u2026");
constexpr int kMargin = 16;

// One function-local static, so the handler is shared by every pill and is constructed on first
// use. While it is empty, the app ends through a plain exit with code 0.
std::function<void()>& endApp()
{
    static std::function<void()> end;
    return end;
}

// Gives #AARRGGBB; the default name() format would drop the alpha.
QString hex(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

Task<void> restartAndEnd(QPointer<UpdateReadyPill> pill, std::function<void(bool)> answered)
{
    const bool started = co_await state::AutoUpdater::restartNow();
    // The pill may have been destroyed during the await. Leaving here is what lets the callback
    // use its own pointer without testing it again.
    if (!pill)
        co_return;
    answered(started);
}

} // namespace

void UpdateReadyPill::setEndApp(std::function<void()> end) { endApp() = std::move(end); }

UpdateReadyPill::UpdateReadyPill(QWidget* parent) : ConsumerWidget(parent)
{
    m_card = new QFrame(this);
    m_card->setObjectName(s("UpdateReadyCard"));
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(16); // elevation 8
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 110));
    m_card->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(0);
    m_label = new QLabel(kReady, m_card);
    m_label->setTextFormat(Qt::PlainText);
    m_restart = new QPushButton(kRestart, m_card);
    m_restart->setObjectName(s("filled"));
    m_later = new QPushButton(s("Later"), m_card);
    m_later->setObjectName(s("text"));
    row->addWidget(m_label);
    row->addSpacing(12);
    row->addWidget(m_restart);
    row->addWidget(m_later);
    connect(m_restart, &QPushButton::clicked, this, [this] { restart(); });
    connect(m_later, &QPushButton::clicked, this, [this] { later(); });

    m_ready = state::AutoUpdater::ready().changes().listen([self = QPointer<UpdateReadyPill>(this)](const std::optional<qint64>& build) {
        if (!self)
            return;
        self->m_readyBuild = build;
        self->refresh();
    });
    refresh();
}

UpdateReadyPill::~UpdateReadyPill() = default;

void UpdateReadyPill::setChild(QWidget* child)
{
    m_child = child;
    if (m_child) {
        // setParent() hides the widget it moves, so show() has to follow. The raise() below then
        // puts the card back above the newly added child.
        m_child->setParent(this);
        m_child->setGeometry(rect());
        m_child->show();
    }
    m_card->raise();
}

// Reads the card's own hidden flag, so the answer does not depend on whether the window around it
// is on screen.
bool UpdateReadyPill::cardShown() const { return !m_card->isHidden(); }
QString UpdateReadyPill::labelText() const { return m_label->text(); }
QString UpdateReadyPill::restartText() const { return m_restart->text(); }
bool UpdateReadyPill::restartEnabled() const { return m_restart->isEnabled(); }

void UpdateReadyPill::later()
{
    // Stores the build number instead of a flag: after dismissing build 120 the card stays hidden
    // for 120 and returns when 121 is ready.
    m_dismissed = m_readyBuild;
    refresh();
}

void UpdateReadyPill::restart()
{
    if (m_restarting)
        return;
    // Set before the coroutine starts, so a second press returns above. A failed start clears it;
    // after a successful one it stays set and the button remains disabled until the app ends.
    m_restarting = true;
    m_failed = false;
    refresh();
    fireAndLog(s("restarting to update"), restartAndEnd(this, [self = QPointer<UpdateReadyPill>(this)](bool started) {
                   // The timer's context is the application, not the pill, so the delayed end
                   // still runs if the pill is destroyed in between.
                   if (started) {
                       // The installer, started detached, goes on without us.
                       QTimer::singleShot(kEndDelayMs, QCoreApplication::instance(), [] {
                           if (endApp())
                               endApp()();
                           else
                               QCoreApplication::exit(0);
                       });
                       return;
                   }
                   self->m_restarting = false;
                   self->m_failed = true;
                   self->refresh();
               }));
}

void UpdateReadyPill::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    m_card->setStyleSheet(
        s("#UpdateReadyCard { background: %1; border-radius: 12px; }"
          "QLabel { color: %2; }"
          "QPushButton#filled { background: %3; color: %4; border: none; border-radius: 16px; padding: 6px 14px; }"
          "QPushButton#filled:disabled { background: %5; color: %6; }"
          "QPushButton#text { background: transparent; color: %3; border: none; padding: 6px 12px; }")
            .arg(hex(colors.surface), hex(colors.text), hex(colors.accent), hex(colors.background),
                 hex(colors.surfaceRaised), hex(colors.textFaint)));
    place();
}

void UpdateReadyPill::refresh()
{
    // An empty m_dismissed differs from any build number, so the first build shows; with no build
    // ready the card is hidden.
    const bool shown = m_readyBuild && m_readyBuild != m_dismissed;
    m_label->setText(m_failed ? kFailed : kReady);
    m_restart->setText(m_restarting ? kRestarting : kRestart);
    m_restart->setEnabled(!m_restarting);
    m_card->setVisible(shown);
    place();
}

void UpdateReadyPill::place()
{
    m_card->adjustSize();
    const QSize size = m_card->sizeHint();
    // In an 800 by 600 pill, a 300 by 48 card lands at x = 800 - 16 - 300 = 484 and y = 600 - 16 -
    // 48 = 536.
    m_card->setGeometry(width() - kMargin - size.width(), height() - kMargin - size.height(), size.width(), size.height());
    m_card->raise();
}

void UpdateReadyPill::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    place();
}

} // namespace tavrin::widgets
