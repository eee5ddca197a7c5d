#pragma once

// The account section's two small dialogs: they only collect what the user
// typed; the section hands it to the gateway.

#include <QDialog>
#include <QString>

#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin::widgets {

class NameDialog : public QDialog {
    Q_OBJECT

public:
    explicit NameDialog(QWidget* parent = nullptr);
    // The field's text, untrimmed, after "Save" or Enter; none otherwise.
    std::optional<QString> result() const { return m_result; }
    QLineEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void save();

    QLineEdit* m_field;
    QPushButton* m_save;
    QPushButton* m_cancel;
    std::optional<QString> m_result;
};

class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    // (current password, new password), untrimmed, once the checks passed.
    std::optional<std::pair<QString, QString>> result() const { return m_result; }
    QLineEdit* currentField() const { return m_current; }
    QLineEdit* newField() const { return m_new; }
    QLineEdit* againField() const { return m_again; }
    QPushButton* changeButton() const { return m_change; }
    QString errorText() const;
    void submit();

private:
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_again;
    QLabel* m_error;
    QPushButton* m_change;
    std::optional<std::pair<QString, QString>> m_result;
};

// Modal: the texts of the dialogs, or none when they were closed otherwise.
std::optional<QString> askForName(QWidget* parent);
std::optional<std::pair<QString, QString>> askForPasswordChange(QWidget* parent);

} // namespace tavrin::widgets
