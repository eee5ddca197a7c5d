#pragma once

// The notes field of one page: live markup while typing, saved 400 ms after
// the last change and at once on focus loss or when it goes, "/" at a line
// start for a new page block, "[[" and "@" for links through the mention
// bar, and the typing tools' commands while it has the focus. Under the
// text a painted corner bar: word count, writing font, link, history and
// preview. The field itself (`WritingField`) is what block text fields
// reuse.

#include "models/companion/companion_settings.h"
#include "models/text/inline_markup.h"
#include "models/text/link_graph.h"
#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/live_markup.h"
#include "widgets/common/mention_bar.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/inspector/writing_look.h"

#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace tavrin::widgets::inspector {

// A plain-text field growing with its text, drawn with live markup in the
// writing look at a line height of 1.5; at least three lines high.
class WritingField : public QTextEdit {
    Q_OBJECT
public:
    explicit WritingField(QWidget* parent = nullptr);

    LiveMarkupController* markup() const { return m_markup; }
    // Sets the family and size the text is drawn in, and the live markup.
    void setLook(const models::MarkupLook& look);
    // Replaces the text as one step that leaves the undo history alone.
    void takeText(const QString& text);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Focus in or out; a popup taking the focus for a moment is not a loss.
    std::function<void(bool focused, bool popup)> onFocus;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void spaceLines();
    int minimumHeight() const;

    LiveMarkupController* m_markup = nullptr;
    std::optional<models::MarkupLook> m_look;
};

class DescriptionEditor : public SectionView {
    Q_OBJECT
public:
    DescriptionEditor(const SectionContext& context, QWidget* parent = nullptr);
    ~DescriptionEditor() override;

    void setContext(const SectionContext& context) override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    WritingField* field() const { return m_field; }
    QString text() const;
    bool preview() const { return m_preview; }
    void setPreview(bool preview);
    QString wordLabel() const { return m_words; }
    const std::optional<models::TavMention>& shownMention() const { return m_mentions.mention(); }
    MentionBarView* mentionBar() const { return m_bar; }
    bool savePending() const { return m_saveTimer.isActive(); }
    models::MarkupLook look() const { return m_look; }

    // The corner bar's controls as laid out now: "words", "font", "link",
    // "history", "mode".
    QRectF barRect(const QString& key) const;
    QString barTooltip(const QString& key) const;
    // Runs a control as a click would; false for an unknown key.
    bool tapBar(const QString& key);

    // The typing tools' commands, as the published controller calls them.
    void wrapSelection(const QString& marker);
    void setLineSize(int level);
    void toggleLinePrefix(const QString& kind);
    // The mention bar's choice: the mention's text becomes the task's token,
    // while that mention is still the one open.
    void linkTo(const models::TavMention& mention, const data::TaskBlock& task);

    // The menu the font button opened, while it is open.
    WritingFontMenu* fontMenu() const { return m_fontMenu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BarItem {
        QString key;
        QRectF rect;
        QString tooltip;
    };

    void rebuildLook();
    void handleTyping();
    void scheduleSave();
    void flushPending();
    void save();
    void scheduleMentionRefresh();
    void refreshMention();
    void focusChanged(bool focused);
    void publishFormatController();
    void withdrawFormatController();
    // Applies one of the editor's own edits to the field.
    void applyOwn(const std::function<MarkupEdit(const MarkupEdit&)>& rule);
    Task<void> handleSlash(qsizetype at);
    Task<void> insertLink();
    Task<void> showHistory();
    // While the stored text is wanted back: follows each step of the undo
    // history, and takes the page's stored text once it differs.
    void takeStoredText();
    Task<void> readStoredText();
    // Keeps the caret in view in the scroll area the editor sits in, once
    // the area has made room for a grown field.
    void revealCaret();
    void openFontMenu();
    void layOut();
    int fieldHeight(int width) const;
    QRectF boxRect() const;

    SectionContext m_context;
    WidgetRef m_ref{this};
    QPointer<ProviderScope> m_scope;
    state::ChannelOwner m_owner = state::makeChannelOwner();
    theme::TavrixColors m_colors;
    models::MarkupLook m_look;
    models::CompanionSettings m_settings;

    WritingField* m_field = nullptr;
    MentionBarView* m_bar = nullptr;
    QPointer<WritingFontMenu> m_fontMenu;
    QTimer m_saveTimer;
    QVariantAnimation m_focusLook;
    double m_focusAmount = 0;
    bool m_preview = false;
    bool m_ownEdit = false;
    bool m_selectionValid = false;
    // The user asked for the stored text back (an undo key in the field, a
    // version put back): the next text from outside is taken even while the
    // field has the focus, until the user types again.
    bool m_takeIncoming = false;
    Subscription m_undoSteps;
    bool m_revealPending = false;
    QPointer<QWidget> m_scrolled;
    QString m_lastText;
    // The stored text the editor last took; what its saves name as their
    // basis, so a text written meanwhile elsewhere is kept as a version.
    QString m_basis;
    QString m_words;
    MentionWatch m_mentions;
    bool m_refreshScheduled = false;
    QList<BarItem> m_barItems;
    QString m_pressed;
};

} // namespace tavrin::widgets::inspector
