#pragma once

// The files of a task: one line per file with a glyph by type and a note
// when the file is gone, a tap that shows it in the file manager, a remove
// cross, and "Add file", which copies the picked files into the app's store
// first. Each change is one edit of the stored list, so an entry added
// meanwhile (another pane, an AI client) stays.

#include "widgets/inspector/painted_section.h"

#include "platform/base/async.h"

#include <QStringList>

namespace tavrin::widgets::inspector {

// The glyph of a file by its extension (lower-cased, after the last dot).
Glyph attachmentGlyph(const QString& path);
// The line under a missing file: a store copy or an original elsewhere.
QString missingText(const QString& path);

class AttachmentsSection : public PaintedSection {
    Q_OBJECT

public:
    explicit AttachmentsSection(const SectionContext& context, QWidget* parent = nullptr);

    const QStringList& paths() const { return m_paths; }
    // Picks files, keeps a copy of each, appends them in one write.
    Task<void> addFiles();
    // Drops the entry at that place while it still holds that path.
    void removeAt(qsizetype index);

protected:
    void pull() override;
    double layOut(double width) override;

private:
    QStringList m_paths;
};

} // namespace tavrin::widgets::inspector
