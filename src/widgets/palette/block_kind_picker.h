#pragma once

// The block kind picker: the kinds of page block a user may add by hand,
// each with its glyph, label and group tag, narrowed by a substring of the
// label. Completes with the chosen kind, or none when closed.

#include "models/pages/page_block.h"
#include "widgets/palette/palette_shell.h"

#include <QList>

#include <optional>

namespace tavrin::widgets::palette {

class BlockKindPicker : public PaletteSheet {
    Q_OBJECT

public:
    explicit BlockKindPicker(QWidget* context);

    // Every kind but the placement kinds and the table, in declaration order.
    static QList<models::PageBlockKind> selectable();
    // "WRITE", "SHOW" or "SIGN".
    static QString groupTag(models::PageBlockKind kind);

    const QList<models::PageBlockKind>& shown() const { return m_shown; }
    PaletteField* field() const { return m_field; }
    PaletteList* list() const { return m_list; }
    QString emptyMessage() const;

    void search(const QString& text);

private:
    void pick(models::PageBlockKind kind);

    PaletteField* m_field;
    PaletteList* m_list;
    QLabel* m_empty;
    QList<models::PageBlockKind> m_shown;
};

Task<std::optional<models::PageBlockKind>> showBlockKindPicker(QWidget* context);

} // namespace tavrin::widgets::palette
