#pragma once

// The "Icon" dialog of the inspector header: one field of at most three
// user-perceived characters. Its answer is the field's text ("Set" or
// Enter), the empty text ("Clear") or nothing ("Cancel", closed).

#include "widgets/views/dialog_frame.h"

#include <QString>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin::widgets::inspector {

class IconDialog : public views::DialogFrame {
    Q_OBJECT
public:
    IconDialog(const QString& icon, bool canClear, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* setButton() const { return m_set; }
    // Filled when the dialog answers; shared so it outlives the dialog.
    std::shared_ptr<std::optional<QString>> answerHolder() const { return m_answer; }

private:
    QLineEdit* m_field;
    QPushButton* m_clear = nullptr;
    QPushButton* m_set;
    QString m_kept;
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
};

} // namespace tavrin::widgets::inspector
