/*
 * Covers the app with a white page whose one button opens the download address in the browser. The
 * page has no state of its own beyond m_shown, which rebuild() copies from a provider and turns
 * into visibility, stacking and focus. Painting and mouse handling are overridden so that what
 * lies underneath is neither seen nor clicked through it.
 */
#include "widgets/online/update_required_gate.h"

#include "platform/desktop/platform_profile.h"
#include "platform/net/online_addresses.h"
#include "state/workspace/shell_state.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
constexpr int kColumnWidth = 420;
} // namespace

UpdateRequiredGate::UpdateRequiredGate(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(s("UpdateRequiredGate"));
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnWidth);
    auto* inner = new QVBoxLayout(column);
    inner->setSpacing(16);
    auto* title = new QLabel(s("This version is no longer available"), column);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(s("color: #111111; font-size: 22px; font-weight: 600;"));
    auto* text = new QLabel(s("Tavrin has moved on. Get the latest version to keep going. Everything you made is still "
                              "here, and it will be waiting for you."),
                            column);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(s("color: #333333; font-size: 14px;"));
    m_button = new QPushButton(s("Get the latest version"), column);
    m_button->setStyleSheet(s("QPushButton { background: #111111; color: #FFFFFF; border: none; border-radius: 18px; "
                              "padding: 9px 18px; }"));
    connect(m_button, &QPushButton::clicked, this, [this] { openDownloadPage(); });
    inner->addWidget(title);
    inner->addWidget(text);
    inner->addWidget(m_button, 0, Qt::AlignLeft);
    outer->addWidget(column);
    // An explicit hide() keeps the page from appearing together with its parent; it stays away
    // until rebuild() finds the flag set.
    hide();
}

void UpdateRequiredGate::openDownloadPage()
{
    desktop::PlatformProfile::current().openInBrowser(net::OnlineAddresses::current().downloadPage);
}

void UpdateRequiredGate::rebuild()
{
    m_shown = watch(state::updateRequiredProvider);
    setVisible(m_shown);
    if (m_shown) {
        // Siblings created or raised later would otherwise lie above the page, and the keyboard
        // focus would stay with a widget behind it.
        raise();
        setFocus();
    }
}

void UpdateRequiredGate::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A plain QWidget subclass does not fill itself, so without this the app would show through
    // around the text.
    p.fillRect(rect(), Qt::white);
}

// QWidget's default handlers ignore mouse events, which passes them on to the parent. Accepting
// the press and the release ends them here.
void UpdateRequiredGate::mousePressEvent(QMouseEvent* event) { event->accept(); }
void UpdateRequiredGate::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

} // namespace tavrin::widgets
