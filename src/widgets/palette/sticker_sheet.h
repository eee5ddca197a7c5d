#pragma once

// The sticker picker: a searchable grid of the animated stickers whose
// picture is on disk, fetching the ones the search needs in the background.
// A click hands the picture file and the sticker's name to the caller, then
// closes; a second click while the first is handed over does nothing.

#include "models/board/noto_animated_emoji.h"
#include "widgets/common/pickers.h"
#include "widgets/palette/palette_shell.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QMovie;

namespace tavrin::state {
class StickerCache;
}

namespace tavrin::widgets::palette {

class StickerGrid;

class StickerSheet : public PaletteSheet {
    Q_OBJECT

public:
    StickerSheet(QWidget* context, StickerPick pick, state::StickerCache* cache = nullptr);
    ~StickerSheet() override;

    struct Shown {
        models::Sticker sticker;
        QString file;
    };
    // The stickers of the search whose picture is on disk, catalogue order.
    QList<Shown> shown() const;
    // The message of an empty grid; "" while stickers show.
    QString emptyMessage() const;
    // "12 loaded".
    QString countText() const;
    bool busy() const { return m_busy; }
    PaletteField* field() const { return m_field; }

    void setQuery(const QString& query);
    // A click on the shown sticker at that index.
    void clickTile(int index);

private:
    Task<void> prime();
    void load();
    Task<void> fetchOne(models::Sticker sticker);
    Task<void> pick(QString file, QString label);
    void rebuild();

    StickerPick m_pick;
    state::StickerCache* m_cache;
    PaletteField* m_field;
    StickerGrid* m_grid;
    QLabel* m_empty;
    QLabel* m_count;
    QString m_query;
    QHash<QString, QString> m_loaded;
    QSet<QString> m_requested;
    bool m_busy = false;
    std::optional<QString> m_folder;
};

Task<void> showStickerPicker(QWidget* context, StickerPick pick);

} // namespace tavrin::widgets::palette
