#pragma once

// "Share as a form": publishes a collection as a public web form, shows its
// link, opens or closes it for responses and deletes it. Without the
// service it stays a local editor of the question list. Every answer of the
// web API is taken only while the dialog is still shown.

#include "models/online/web_api_records.h"
#include "models/tasks/property_schema.h"
#include "platform/base/async.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::widgets::inspector {

// "Short answer", "Pick one" … by kind.
QString formKindLabel(models::FormFieldKind kind);
// "3 questions: Name, author, rating" (plural even for one).
QString formQuestionsText(const QList<models::FormFieldSpec>& fields);

class CollectionFormDialog : public views::DialogFrame {
    Q_OBJECT
public:
    CollectionFormDialog(const data::TaskBlock& collection, const QStringList& columns,
                         const models::PropertySchema& schema, QWidget* parent);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<models::ApiForm>& form() const { return m_form; }
    const QList<models::FormFieldSpec>& fields() const { return m_fields; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* introField() const { return m_intro; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* deleteButton() const { return m_delete; }
    QCheckBox* openSwitch() const { return m_open; }
    QString questionsLine() const;
    // The required flag of a question; the first ("Name") stays required.
    void setRequired(qsizetype index, bool required);

    Task<void> publish();
    Task<void> setOpen(bool open);
    // Asks "Delete this form?" first.
    Task<void> deleteForm();
    void copyLink();

private:
    Task<void> load();
    void refresh();
    void rebuildQuestions();
    bool shown() const;

    QString m_target;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<models::ApiForm> m_form;
    QList<models::FormFieldSpec> m_fields;

    QStackedWidget* m_views = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_intro = nullptr;
    QVBoxLayout* m_questions = nullptr;
    QLabel* m_address = nullptr;
    QCheckBox* m_open = nullptr;
    QLabel* m_openLine = nullptr;
    QLabel* m_questionsLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_publish = nullptr;
};

} // namespace tavrin::widgets::inspector
