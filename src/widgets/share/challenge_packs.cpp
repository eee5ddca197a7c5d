/*
 * Asks for a name and exports the chosen tasks as a challenge pack file. exportChallengePack()
 * opens the dialog, waits for it to close, has the repository build the pack and passes the
 * encoded text to the export service. The dialog and the coroutine share an answer that stays
 * unset unless submit() runs.
 */
#include "widgets/share/challenge_packs.h"

#include "exchange/export_service.h"
#include "models/habits/challenge_pack.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/common/snack_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }


} // namespace

PackNameDialog::PackNameDialog(int count, QWidget* parent)
    : DialogFrame(parent), m_count(count), m_field(new QLineEdit(this)), m_save(new QPushButton(s("Save pack"), this)),
      m_cancel(new QPushButton(s("Cancel"), this))
{
    setObjectName(s("PackNameDialog"));
    // A click outside dismisses it, like Escape.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFixedWidth(360);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = makeHeading(s("Share as a challenge"));
    layout->addWidget(heading);
    layout->addSpacing(10);
    auto* body = new QLabel(bodyText(), this);
    body->setObjectName(s("text"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(s("color: %1;").arg(theme::color(c.textMuted).name()));
    layout->addWidget(body);
    layout->addSpacing(12);
    m_field->setPlaceholderText(s("e.g. 30-day reading challenge"));
    m_field->setStyleSheet(fieldStyle());
    layout->addWidget(m_field);
    layout->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Keeps Enter in the field from also clicking a button; returnPressed alone submits it.
    for (QPushButton* b : {m_cancel, m_save}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_save->setStyleSheet(views::flatButtonStyle(c.accent));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Comes before the move, since centring needs the final size.
    adjustSize();
    if (QWidget* window = parent ? parent->window() : nullptr)
        move(window->mapToGlobal(window->rect().center()) - rect().center());
    m_field->setFocus();
}

QString PackNameDialog::bodyText() const
{
    return s("These ") + QString::number(m_count) +
           s(" tasks become a pack anyone can import, starting on whichever day they choose.");
}

// Stores the trimmed name before accept(), because closing lets the waiting coroutine go on to
// read it. A blank name closes the dialog too and is then treated like a cancel.
void PackNameDialog::submit()
{
    *m_answer = m_field->text().trimmed();
    accept();
}

// Context and scope are weak pointers because either can go away during a wait. The result is
// empty when one is missing at the start, when the dialog is cancelled or the name blank, and when
// the scope is gone or its container disposed afterwards.
Task<std::optional<QString>> exportChallengePack(QPointer<QWidget> context, QPointer<ProviderScope> scope,
                                                 QStringList ids)
{
    if (!context || !scope)
        co_return std::nullopt;
    auto* dialog = new PackNameDialog(int(ids.size()), context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Fetched while the dialog still exists; it deletes itself on closing, so it cannot be asked
    // after the wait.
    const auto answer = dialog->answer();
    dialog->open();
    co_await views::DialogAnswer(dialog);
    // The scope is tested again since it may have vanished while the dialog was open, and before
    // its container is touched.
    if (!*answer || (*answer)->isEmpty() || !scope || scope->container().isDisposed())
        co_return std::nullopt;
    const auto repo = scope->container().read(state::taskRepositoryProvider);
    const models::ChallengePack pack = co_await repo->buildPackFrom(ids, **answer);
    const std::optional<QString> path =
        co_await exchange::ExportService::writeText(pack.encode(), s("Save challenge pack"), s("json"), s("tavrin-pack"));
    // Losing the context only drops the notice; the path is still returned.
    if (path && context)
        showSnackBar(context, s("Saved to ") + *path);
    co_return path;
}

} // namespace tavrin::widgets
