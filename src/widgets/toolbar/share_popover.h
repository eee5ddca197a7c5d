#pragma once

// The share popover of the flex slot: every way of taking one task out of
// the app (a share card, a public link, a PDF, Markdown on the clipboard, a
// JSON file), and the dialog that asks how long a link lives. The work an
// entry starts outlives the popover: it reads the app's state and the main
// window when it needs them.

#include "data/tables.h"
#include "models/online/share_link.h"
#include "platform/base/async.h"
#include "state/online/share_host.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets {

// One entry: an icon, a title, an optional subtitle; the whole row taps.
class SharePopoverAction : public QWidget {
    Q_OBJECT
public:
    // With the 2 px between entries, 48 px of the 56 the opener reserves
    // for each, the frame's padding taking the rest.
    static constexpr int kHeight = 46;

    SharePopoverAction(Glyph glyph, QString title, QString subtitle, std::function<void()> onTap,
                       const theme::TavrixColors& colors, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    bool isActionEnabled() const { return bool(m_onTap); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph m_glyph;
    QString m_title;
    QString m_subtitle;
    std::function<void()> m_onTap;
    theme::TavrixColors m_colors;
    bool m_hover = false;
};

class SharePopover : public ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit SharePopover(data::TaskBlock task, QWidget* parent = nullptr);

    QList<SharePopoverAction*> actions() const { return m_actions; }
    SharePopoverAction* action(const QString& title) const;

protected:
    void rebuild() override;

private:
    // The main window and the app's scope, taken before the popover closes.
    struct Afterwards {
        QPointer<QWidget> window;
        QPointer<ProviderScope> scope;
    };
    Afterwards closeFirst();

    data::TaskBlock m_task;
    QVBoxLayout* m_column;
    QList<SharePopoverAction*> m_actions;
    std::optional<bool> m_shownAvailable;
    QString m_shownHost;
};

// The lifetime of a link, or nothing when cancelled.
class ExpiryDialog : public views::DialogFrame {
    Q_OBJECT
public:
    ExpiryDialog(const QString& host, QWidget* parent);

    QString bodyText() const { return m_body; }
    void choose(models::Expiry expiry);
    std::shared_ptr<std::optional<models::Expiry>> answer() const { return m_answer; }

private:
    QString m_body;
    std::shared_ptr<std::optional<models::Expiry>> m_answer = std::make_shared<std::optional<models::Expiry>>();
};

// The dialog's labels and subtitles, in the order offered.
QString expiryLabel(models::Expiry expiry);
QString expirySubtitle(models::Expiry expiry);

// The notice of a link that could not be published.
QString shareFailureNotice(state::ShareFailure failure);
// The name proposed for a task's JSON file: its trimmed title made safe for
// a file name, "tavrin-task" when that is empty.
QString jsonExportName(const QString& title);

Task<void> copyTaskAsMarkdown(QPointer<QWidget> window, data::TaskBlock task);
Task<void> exportTaskAsJson(QPointer<QWidget> window, QPointer<ProviderScope> scope, data::TaskBlock task);
Task<void> shareTaskLink(QPointer<QWidget> window, QPointer<ProviderScope> scope, data::TaskBlock task);

} // namespace tavrin::widgets
