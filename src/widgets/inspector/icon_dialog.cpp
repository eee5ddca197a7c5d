/*
 * Lays out a one-field dialog that hands its outcome over through a shared optional. Set, Enter
 * and Clear fill it before accepting, while Cancel rejects and leaves it unset. Each edit of the
 * field either becomes the new kept text or is rolled back to the previous one.
 */
#include "widgets/inspector/icon_dialog.h"

#include "widgets/inspector/inspector_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets::inspector {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
} // namespace

// The kept text starts as the given icon, so a refused first edit has something to return to.
IconDialog::IconDialog(const QString& icon, bool canClear, QWidget* parent)
    : DialogFrame(parent), m_field(new QLineEdit(icon, this)), m_set(new QPushButton(s("Set"), this)), m_kept(icon)
{
    setObjectName(s("IconDialog"));
    setFixedWidth(300);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    auto* heading = makeHeading(s("Icon"));
    layout->addWidget(heading);
    layout->addSpacing(10);
    QFont big = m_field->font();
    big.setPixelSize(28);
    m_field->setFont(big);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setPlaceholderText(s("🙂 or ABC"));
    m_field->setStyleSheet(s("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; }")
                               .arg(theme::color(c.surface).name(), theme::color(c.border).name(), theme::color(c.text).name()));
    layout->addWidget(m_field);
    auto* hint = new QLabel(s("One emoji, or up to three letters"), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(s("color: %1; font-size: 11px;").arg(theme::color(c.textFaint).name()));
    layout->addWidget(hint);
    layout->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    // Without this branch m_clear stays null, and so does what clearButton() returns.
    if (canClear) {
        m_clear = new QPushButton(s("Clear"), this);
        m_clear->setStyleSheet(views::flatButtonStyle(c.danger));
        buttons->addWidget(m_clear);
        // Stores an empty string, not an empty optional, so the caller can tell Clear from Cancel.
        connect(m_clear, &QPushButton::clicked, this, [this] {
            *m_answer = QString();
            accept();
        });
    }
    buttons->addStretch();
    auto* cancel = new QPushButton(s("Cancel"), this);
    cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_set->setStyleSheet(views::flatButtonStyle(c.accent));
    m_set->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_set);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    const auto set = [this] {
        *m_answer = m_field->text();
        accept();
    };
    connect(m_set, &QPushButton::clicked, this, set);
    connect(m_field, &QLineEdit::returnPressed, this, set);
    // More than three characters: the edit is refused, the text kept.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // With "ABC" kept, typing D makes "ABCD", which does not fit, so the field goes back to
        // "ABC".
        if (iconEditFits(text)) {
            m_kept = text;
            return;
        }
        // setText would emit textChanged and enter this handler again, so the field's signals are
        // blocked until the lambda ends. The restore also puts the cursor at the end and clears
        // the field's undo history.
        const QSignalBlocker block(m_field);
        m_field->setText(m_kept);
    });
    m_field->setFocus();
}

} // namespace tavrin::widgets::inspector
