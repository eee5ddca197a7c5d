#pragma once

// The one text field of every text-bearing page block: titles, bodies, list
// lines, cells, captions. It keeps its own text while focused and hands the
// whole text to its owner 350 ms after the last keystroke, at once on focus
// loss, on Enter in a one-line field, and before it goes; it never writes to
// the repository itself. A field that knows its task, page and block also
// opens the mention bar for "@" and "[[" and announces itself as the last
// writing focus.

#include "data/tables.h"
#include "models/companion/companion_settings.h"
#include "models/text/link_graph.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/mention_bar.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;

namespace tavrin::widgets::page_blocks {

// How a field's text is drawn; unset parts take the default look (13 px in
// the ink colour, the app's body family). A markup field without a style
// takes the writing font and size at a line height of 1.5.
struct BlockTextStyle {
    double size = 13;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    bool strikeOut = false;
    std::optional<QString> family;
    std::optional<QColor> color;
    // A multiple of the font's line height; none keeps the font's own.
    std::optional<double> lineHeight;

    bool operator==(const BlockTextStyle&) const = default;
};

// A style from its usual parts; strike-out and line height keep their defaults.
inline BlockTextStyle textStyle(double size, QFont::Weight weight, bool italic, std::optional<QString> family,
                                std::optional<QColor> color)
{
    BlockTextStyle style;
    style.size = size;
    style.weight = weight;
    style.italic = italic;
    style.family = std::move(family);
    style.color = std::move(color);
    return style;
}

struct BlockFieldParams {
    QString text;
    QString hint;
    std::function<void(const QString& text)> onChanged;
    std::optional<BlockTextStyle> style;
    bool multiline = false;
    bool autofocus = false;
    std::optional<QString> taskId;
    std::optional<int> page;
    std::optional<QString> blockId;
    bool markup = false;
};

class BlockField : public QWidget {
    Q_OBJECT

public:
    explicit BlockField(BlockFieldParams params, QWidget* parent = nullptr);
    ~BlockField() override;

    // The owner rebuilt the field: a focused field keeps what the user
    // types; an unfocused one takes a new owner text, selection cleared.
    void setParams(BlockFieldParams params);
    const BlockFieldParams& params() const { return m_params; }

    QString text() const;
    // The owner's own change of what the field shows (a slash command cut
    // from its text): shown now, even while focused, with the caret at the
    // end; a pending edit is dropped and nothing is handed back.
    void replaceText(const QString& text);
    QTextEdit* editor() const { return m_edit; }
    bool savePending() const { return m_saveTimer.isActive(); }
    // Present only when task id, page and block id are all given.
    std::optional<models::WritingTarget> target() const;

    // A pending edit reaches the owner now; nothing pending does nothing.
    void flushPending();

    // The typing tools, as the published format controller calls them; the
    // line tools only in a markup field.
    void wrapSelection(const QString& marker);
    void setLineSize(int level);
    void toggleLinePrefix(const QString& kind);
    // The mention bar's choice: the open mention becomes the task's token,
    // handed over at once. A mention typed on since is left alone.
    void linkTo(const models::TavMention& mention, const data::TaskBlock& task);

    const std::optional<models::TavMention>& shownMention() const { return m_mentions.mention(); }
    // Present only for a field with a target.
    TavMentionBar* mentionBar() const { return m_bar; }
    LiveMarkupController* markupController() const { return m_markup; }
    const theme::TavrixColors& colors() const { return m_colors; }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuildLook();
    void applyStyle();
    void schedule();
    void userEdited();
    void focusChanged(bool focused, bool popup);
    void publishFocus();
    void withdrawFocus();
    void applyOwn(const std::function<MarkupEdit(const MarkupEdit&)>& rule);
    void scheduleMentionRefresh();
    void refreshMention();
    void ensureBar();
    void showMention();
    void layOut();
    int editHeight(int width) const;
    int barHeight() const;

    BlockFieldParams m_params;
    QTextEdit* m_edit = nullptr;
    LiveMarkupController* m_markup = nullptr;
    TavMentionBar* m_bar = nullptr;
    QTimer m_saveTimer;
    bool m_ownEdit = false;
    bool m_askedFocus = false;
    bool m_refreshScheduled = false;
    MentionWatch m_mentions;
    WidgetRef m_ref{this};
    QPointer<ProviderScope> m_scope;
    state::ChannelOwner m_owner = state::makeChannelOwner();
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    models::CompanionSettings m_settings;
    std::optional<models::MarkupLook> m_look;
};

} // namespace tavrin::widgets::page_blocks
