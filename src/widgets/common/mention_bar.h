#pragma once

// Linking while writing: the mention a field has open at its caret
// (`MentionWatch`), and the bar under the field that searches the tasks for
// it and offers to create a note of that title (`TavMentionBar`). The
// description editor and the block text field share both.

#include "data/tables.h"
#include "models/text/link_graph.h"
#include "platform/base/async.h"
#include "platform/time/date_time.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/live_markup.h"
#include "widgets/common/pickers.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

QT_FORWARD_DECLARE_CLASS(QEvent)
QT_FORWARD_DECLARE_CLASS(QTextCursor)

namespace tavrin::widgets {

// The open mention of one field and the one the user closed with Escape.
class MentionWatch {
public:
    const std::optional<models::TavMention>& mention() const { return m_mention; }

    // After a change of the text: the mention at a collapsed caret, unless
    // it is the one closed with Escape. True when the open mention changed.
    bool refresh(const QString& text, const QTextCursor& cursor);
    // Escape in the field (a shortcut override or a key press): consumed
    // while a mention is open, which then stays shut while typed on.
    bool handleKey(QEvent* event);
    // Closes the open mention after a link; the closed start stays.
    void close() { m_mention.reset(); }
    // A pick applies only to the mention still open: typed on meanwhile,
    // its offsets no longer hold.
    bool isOpen(const models::TavMention& mention) const;

    // The text with the mention (clamped into it) replaced by the task's
    // token, the caret after the token.
    static MarkupEdit linked(const QString& text, const models::TavMention& mention, const QString& title,
                             const QString& id);

private:
    std::optional<models::TavMention> m_mention;
    std::optional<qsizetype> m_dismissedStart;
};

// The bar under a writing field while a mention is open: up to six tasks
// matching the typed words, and "Create & link" when none has that title.
// It keeps its results while hidden, so the same query shows them again
// without a new search.
class TavMentionBar : public MentionBarView {
    Q_OBJECT

public:
    static constexpr int kMaxResults = 6;
    using Search = std::function<Task<QList<data::TaskBlock>>(QString query, DateTime now, QSet<QString> unsealed)>;

    TavMentionBar(QString sourceTaskId, MentionLink onPick, QWidget* parent = nullptr);

    // Where the words are looked up; the repository's search unless set.
    void setSearch(Search search) { m_searchFn = std::move(search); }

    void setMention(const std::optional<models::TavMention>& mention) override;
    const std::optional<models::TavMention>& mention() const { return m_mention; }
    const QList<data::TaskBlock>& results() const { return m_results; }
    bool creating() const { return m_creating; }
    int searchCount() const { return m_generation; }

    // What the bar shows now: "hint", "row:<id>", "divider", "create".
    QStringList shownRows() const;
    QRectF rowRect(const QString& key) const;
    // The hint line, or the create row's text; "" when absent.
    QString hintText() const;
    QString createText() const;
    // Runs a row as a click would; false when there is no such row.
    bool tapRow(const QString& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QString key;
        QRectF rect;
    };

    void searchIfNeeded();
    Task<void> search(QString query);
    Task<void> createAndLink(models::TavMention mention, QString title);
    QString displayQuery() const;
    bool exactTitleMatch() const;
    void layOut();
    void readColors();

    QString m_sourceTaskId;
    MentionLink m_onPick;
    Search m_searchFn;
    std::optional<models::TavMention> m_mention;
    QList<data::TaskBlock> m_results;
    int m_generation = 0;
    QString m_lastQuery;
    bool m_creating = false;
    theme::TavrixColors m_colors;
    QList<Row> m_rows;
    QString m_hover;
    QString m_pressed;
};

} // namespace tavrin::widgets
