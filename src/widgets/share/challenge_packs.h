#pragma once

// Saving selected tasks as a challenge pack file: a name asked for in a
// small dialog, the pack built by the repository and offered through the
// save step.

#include "platform/base/async.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QLineEdit;
class QLabel;
class QPushButton;

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets {

// "Share as a challenge": the name, trimmed, on "Save pack" or Enter;
// nothing on "Cancel", Escape or a click outside.
class PackNameDialog : public views::DialogFrame {
    Q_OBJECT
public:
    PackNameDialog(int count, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QString bodyText() const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Set when the dialog closed with a name.
    std::shared_ptr<std::optional<QString>> answer() const { return m_answer; }

private:
    void submit();

    int m_count;
    QLineEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_cancel;
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
};

// Asks for a name over `context`'s window; with one, saves the pack of the
// tasks as JSON and, while `context` is still shown, names the saved path.
// The path, or nothing when any step was cancelled.
Task<std::optional<QString>> exportChallengePack(QPointer<QWidget> context, QPointer<ProviderScope> scope,
                                                 QStringList ids);

} // namespace tavrin::widgets
