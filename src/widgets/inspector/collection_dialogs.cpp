/*
 * Builds a dialog from a list of field descriptions and records what was typed when it is
 * accepted. The constructor creates the fields in order, links Enter from one to the next and then
 * adds the buttons. "Add" and Enter in the last field share one lambda, which fills the shared
 * answer object before it closes the dialog. Whoever holds that object can still read it after the
 * dialog is destroyed.
 */
#include "widgets/inspector/collection_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets::inspector {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
} // namespace

CollectionInputDialog::CollectionInputDialog(const QString& title, const QList<InputField>& fields, QWidget* parent)
    : DialogFrame(parent), m_add(new QPushButton(s("Add"), this))
{
    setObjectName(s("CollectionInputDialog"));
    setFixedWidth(360);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(m_look.font(16, QFont::Bold));
    heading->setStyleSheet(s("color: %1;").arg(theme::color(c.text).name()));
    layout->addWidget(heading);
    layout->addSpacing(10);
    // The texts are stored before the dialog closes, so code woken by the closing finds them.
    // Cancel skips this and leaves the optional empty, which differs from a list of blank texts.
    const auto accept = [this] {
        QStringList texts;
        for (QLineEdit* f : m_fields)
            texts.append(f->text());
        *m_answer = texts;
        this->accept();
    };
    for (const InputField& spec : fields) {
        auto* field = new QLineEdit(this);
        field->setPlaceholderText(spec.hint);
        field->setStyleSheet(s("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; "
                               "padding: 6px 8px; }")
                                 .arg(theme::color(c.surface).name(), theme::color(c.border).name(),
                                      theme::color(c.text).name()));
        layout->addWidget(field);
        if (!spec.note.isEmpty()) {
            auto* note = new QLabel(spec.note, this);
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            // Caps a long note at three lines plus 2 pixels: a line spacing of 14 gives 44.
            note->setMaximumHeight(QFontMetrics(note->font()).lineSpacing() * 3 + 2);
            note->setStyleSheet(s("color: %1; font-size: 11px;").arg(theme::color(c.textFaint).name()));
            layout->addWidget(note);
        }
        layout->addSpacing(6);
        m_fields.append(field);
    }
    // A second loop, since a field can only be linked once the one after it exists. With three
    // fields, Enter goes 0 to 1, 1 to 2, and 2 accepts.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (i + 1 < m_fields.size()) {
            QLineEdit* next = m_fields[i + 1];
            connect(m_fields[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
        } else {
            connect(m_fields[i], &QLineEdit::returnPressed, this, accept);
        }
    }
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"), this);
    cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_add->setStyleSheet(views::flatButtonStyle(c.accent));
    buttons->addWidget(cancel);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, accept);
    if (!m_fields.isEmpty())
        m_fields.front()->setFocus();
}

} // namespace tavrin::widgets::inspector
