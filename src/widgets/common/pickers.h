#pragma once

// The pickers and the mention bar that writing fields open, as seams: the
// views that draw them register themselves; until then a picker answers
// none and a field has no mention bar.

#include "data/tables.h"
#include "models/pages/page_block.h"
#include "models/text/link_graph.h"
#include "platform/base/async.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin::widgets {

using BlockKindPicker = std::function<Task<std::optional<models::PageBlockKind>>(QWidget* context)>;
using BlockLinkPicker = std::function<Task<std::optional<data::TaskBlock>>(QWidget* context, QString sourceId)>;

// What the sticker picker hands over: the picture file and the sticker's
// name; the picker closes once it is done.
using StickerPick = std::function<Task<void>(QString file, QString label)>;
using StickerPicker = std::function<Task<void>(QWidget* context, StickerPick pick)>;

// Each replaces the registered picker (null removes it); the previous one.
BlockKindPicker setBlockKindPicker(BlockKindPicker picker);
BlockLinkPicker setBlockLinkPicker(BlockLinkPicker picker);
StickerPicker setStickerPicker(StickerPicker picker);
bool hasStickerPicker();

// The chosen kind, none when dismissed or no picker is registered.
Task<std::optional<models::PageBlockKind>> showBlockKindPicker(QWidget* context);
// The chosen task to link from the source, none likewise.
Task<std::optional<data::TaskBlock>> showBlockLinkPicker(QWidget* context, QString sourceId);

// Completes when the picker closes; at once when none is registered.
Task<void> showStickerPicker(QWidget* context, StickerPick pick);

// The bar under a writing field that searches tasks for the mention being
// typed; shows nothing while there is none.
class MentionBarView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setMention(const std::optional<models::TavMention>& mention) = 0;
};

using MentionLink = std::function<void(const models::TavMention& mention, const data::TaskBlock& task)>;
using MentionBarMaker = std::function<MentionBarView*(QString sourceId, MentionLink onLink, QWidget* parent)>;

MentionBarMaker setMentionBarMaker(MentionBarMaker maker);
// Null when no bar is registered.
MentionBarView* makeMentionBar(QString sourceId, MentionLink onLink, QWidget* parent);

} // namespace tavrin::widgets
