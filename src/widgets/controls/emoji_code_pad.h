#pragma once

// The input for the emoji codes of sealed tasks: 24 fixed keys, the entered
// sequence with a backspace, and a confirm button enabled from 3 emoji on.
// The pad only collects the code; the caller decides what it does.

#include "widgets/common/consumer_widget.h"

#include <QStringList>

#include <functional>

class QPushButton;
class QLabel;
class QToolButton;

namespace tavrin::widgets {

class EmojiCodePad : public ConsumerWidget {
    Q_OBJECT

public:
    using Submit = std::function<void(QString code)>;

    // The keys in pad order, one code point each.
    static const QStringList& keys();
    static constexpr int kMinimumLength = 3;

    EmojiCodePad(QString label, Submit onSubmit, QWidget* parent = nullptr);

    // What a tap on key `index`, the backspace and the button do.
    void tapKey(int index);
    void backspace();
    void submit();

    const QStringList& entered() const { return m_entered; }
    QString code() const { return m_entered.join(QString()); }
    bool canSubmit() const { return m_entered.size() >= kMinimumLength; }
    QPushButton* confirmButton() const { return m_confirm; }

protected:
    void rebuild() override;

private:
    void refresh();

    Submit m_onSubmit;
    QStringList m_entered;
    QList<QToolButton*> m_keys;
    QLabel* m_entry;
    QToolButton* m_backspace;
    QPushButton* m_confirm;
};

} // namespace tavrin::widgets
