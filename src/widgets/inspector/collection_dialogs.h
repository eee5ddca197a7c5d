#pragma once

// The small dialogs of a collection's top line: one or more single-line
// fields, "Cancel" and "Add". The answer is the fields' texts ("Add", or
// Enter in the last field) or nothing.

#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin::widgets::inspector {

struct InputField {
    QString hint;
    QString note; // under the field; "" for none
};

class CollectionInputDialog : public views::DialogFrame {
    Q_OBJECT
public:
    CollectionInputDialog(const QString& title, const QList<InputField>& fields, QWidget* parent);

    QLineEdit* field(qsizetype index) const { return m_fields.value(index); }
    QPushButton* addButton() const { return m_add; }
    std::shared_ptr<std::optional<QStringList>> answerHolder() const { return m_answer; }

private:
    QList<QLineEdit*> m_fields;
    QPushButton* m_add;
    std::shared_ptr<std::optional<QStringList>> m_answer = std::make_shared<std::optional<QStringList>>();
};

} // namespace tavrin::widgets::inspector
