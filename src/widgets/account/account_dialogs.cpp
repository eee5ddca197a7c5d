/*
 * Builds the two modal dialogs from shared helpers for the scroll area, the labelled fields and
 * the button row. Each dialog stores its result just before accept(), so a dialog that was
 * cancelled or closed leaves the optional empty. The ask functions run a dialog on the stack and
 * read that optional after exec() returns. The password dialog stays open and shows a message
 * until its checks pass.
 */
#include "widgets/account/account_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {

// The dialog's content in a scroll area, so a small window still reaches it.
QVBoxLayout* scrollingContent(QDialog* dialog)
{
    auto* outer = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return new QVBoxLayout(content);
}

// An obscured field also sets input method hints, because the echo mode only hides the characters
// on screen: the hints ask a keyboard not to predict, capitalise or store the text.
QLineEdit* labelledField(QVBoxLayout* layout, const QString& label, bool obscured)
{
    auto* title = new QLabel(label);
    title->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit;
    if (obscured) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                   | Qt::ImhSensitiveData);
    }
    title->setBuddy(field);
    layout->addWidget(title);
    layout->addWidget(field);
    return field;
}

// Push buttons in a QDialog are autoDefault unless told otherwise, and Enter in a field would then
// click one of them, possibly Cancel. With that off on both, Enter acts only through the
// returnPressed connections.
std::pair<QPushButton*, QPushButton*> buttonRow(QVBoxLayout* layout, const QString& cancel, const QString& confirm)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* no = new QPushButton(cancel);
    no->setFlat(true);
    no->setAutoDefault(false);
    auto* yes = new QPushButton(confirm);
    yes->setAutoDefault(false);
    row->addWidget(no);
    row->addWidget(yes);
    layout->addLayout(row);
    return {no, yes};
}

} // namespace

NameDialog::NameDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change name"));
    QVBoxLayout* layout = scrollingContent(this);
    auto* text = new QLabel(
        QStringLiteral("What to show instead of your email address. Leave it empty to go back to the address."));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_field = labelledField(layout, QStringLiteral("Name"), false);
    std::tie(m_cancel, m_save) = buttonRow(layout, QStringLiteral("Cancel"), QStringLiteral("Save"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { save(); });
    m_field->setFocus();
}

void NameDialog::save()
{
    // An empty text is still a result, distinct from none: it asks to go back to the address.
    m_result = m_field->text();
    accept();
}

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change password"));
    QVBoxLayout* layout = scrollingContent(this);
    m_current = labelledField(layout, QStringLiteral("Current password"), true);
    m_new = labelledField(layout, QStringLiteral("New password"), true);
    m_again = labelledField(layout, QStringLiteral("New password again"), true);
    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    QFont small = m_error->font();
    small.setPixelSize(13);
    m_error->setFont(small);
    m_error->setStyleSheet(QStringLiteral("color: #ef4444"));
    m_error->hide();
    layout->addWidget(m_error);
    QPushButton* cancel = nullptr;
    std::tie(cancel, m_change) = buttonRow(layout, QStringLiteral("Cancel"), QStringLiteral("Change it"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_change, &QPushButton::clicked, this, [this] { submit(); });
    // Enter submits from the last field only; in the first two it does nothing.
    connect(m_again, &QLineEdit::returnPressed, this, [this] { submit(); });
    m_current->setFocus();
}

// isHidden() reports the explicit hide() and not whether the window is on screen, so this also
// works before the dialog is shown.
QString PasswordDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void PasswordDialog::submit()
{
    QString error;
    // The first failing check decides the message, so a mismatch is reported only once the new
    // password has 8 characters. The size counts UTF-16 units, so a character outside the basic
    // plane counts as two.
    if (m_current->text().isEmpty())
        error = QStringLiteral("Type your current password first.");
    else if (m_new->text().size() < 8)
        error = QStringLiteral("Pick a longer password — at least 8 characters.");
    else if (m_new->text() != m_again->text())
        error = QStringLiteral("The two new passwords don't match.");
    if (!error.isEmpty()) {
        m_error->setText(error);
        m_error->show();
        return;
    }
    m_result = std::pair(m_current->text(), m_new->text());
    accept();
}

std::optional<QString> askForName(QWidget* parent)
{
    NameDialog dialog(parent);
    dialog.exec();
    return dialog.result();
}

std::optional<std::pair<QString, QString>> askForPasswordChange(QWidget* parent)
{
    PasswordDialog dialog(parent);
    dialog.exec();
    return dialog.result();
}

} // namespace tavrin::widgets
