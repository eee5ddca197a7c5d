#pragma once

// One task page: its top-level blocks and the fixed sections it hides, plus
// the pure edits of block trees that the editor and the page tools share.

#include "models/pages/page_block.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class PageSection {
    title,
    properties,
    description,
    checklist,
    subtasks,
    comments,
    canvas,
    board,
    voice,
    attachments,
    utilities,
};

QString toName(PageSection section);

namespace PageSectionX {
inline constexpr int kCount = 11;
const QList<PageSection>& all();
std::optional<PageSection> fromName(QStringView name);
// The section a placement kind puts on the page; nothing for other kinds.
std::optional<PageSection> placedBy(PageBlockKind kind);
} // namespace PageSectionX

struct PageLayout {
    QList<PageBlock> blocks;
    // A set kept in insertion order; written in section order.
    QList<PageSection> hidden;

    bool operator==(const PageLayout&) const = default;

    // Never throws: no text, unreadable text or an unexpected value gives the
    // empty layout.
    static PageLayout decode(const std::optional<QString>& text);
    // Nothing for no blocks and no hidden section; the bare block array when
    // nothing is hidden; else {"b":[...],"h":[...]}.
    std::optional<QString> encode() const;

    bool shows(PageSection section) const;
    // Every block of the page, each top-level block followed by its
    // descendants.
    QList<PageBlock> allBlocks() const;

    PageLayout toggle(PageSection section) const;
    PageLayout full() const;
    PageLayout focused() const;
    bool isFocused() const;
    // The sections placed by placement blocks at any depth, in the order met.
    QList<PageSection> placedSections() const;
    bool isPlaced(PageSection section) const;
};

// A copy of the tree under fresh ids; a sourceId that names a block inside
// the copied tree follows it to the copy.
PageBlock duplicateBlockTree(const PageBlock& block, const IdSource& nextId);

// Puts the stored bars of linked charts (found in previous) back into
// updated, whose bars may have been computed from tables for display.
QList<PageBlock> restoreLinkedBars(const QList<PageBlock>& updated, const QList<PageBlock>& previous);

} // namespace tavrin::models
