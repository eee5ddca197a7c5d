#pragma once

// One moodboard card as drawn: its card (or, for a section, its tinted
// region) and its content by kind, painted in the card's own units at its
// own size. The colour rules and the texts each kind shows are plain
// functions, so the canvas, the board surface and the tests agree.

#include "data/tables.h"
#include "theme/tavrix_colors.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets::board {

// The tint of an uncoloured comment: a pale yellow in a light theme, an
// olive in a dark one.
quint32 commentTint(const data::BoardItem& item, theme::Brightness brightness);
// The tint a card's content sees: the comment tint for comments, none for
// pictures, else the card's colour.
std::optional<quint32> contentTint(const data::BoardItem& item, theme::Brightness brightness);
// Dark ink on a light tint (luminance above 0.45), light ink on a dark one;
// the tokens' ink without a tint.
QColor inkOn(std::optional<quint32> tint, const theme::TavrixColors& colors);
QColor mutedInkOn(std::optional<quint32> tint, const theme::TavrixColors& colors);
// The border of a tinted card: its lightness 0.14 lower on a light tint
// (luminance above 0.5), else 0.12 higher.
QColor edgeFor(quint32 tint);

enum class FileGlyph { pdf, document, table, archive, film, file, play, soundWave };

// What a file card shows of its stored path.
struct FileFace {
    QString name;      // the file's own name; "File" for none
    QString extension; // upper case, without the dot; empty for none
    QString detail;    // the extension, with " · select to play" for playable audio
    FileGlyph glyph = FileGlyph::file;
    bool playable = false;
    bool operator==(const FileFace&) const = default;
};
FileFace fileFace(const QString& path, bool playing);

// What a link card shows of its address and label.
struct LinkFace {
    QString title;
    QString subtitle; // empty for none
    bool operator==(const LinkFace&) const = default;
};
LinkFace linkFace(const QString& address, const QString& label);

// What a task card shows of the task's row; none for a task that is gone.
struct TaskFace {
    bool missing = false;
    QString title;
    QString time;
    bool struck = false;
    quint32 stripe = 0;
    bool operator==(const TaskFace&) const = default;
};
TaskFace taskFace(const std::optional<data::TaskBlock>& row);

// The picture of an image card, as far as it is known.
struct ItemPicture {
    bool fileExists = false;
    QImage image; // null while decoding or when decoding failed
    bool failed = false;
};

class BoardItemView {
public:
    BoardItemView(const data::BoardItem& item, const theme::TavrixColors& colors);

    // The card being edited leaves its text to the live editor.
    BoardItemView& editing(bool on);
    // A task card's row once it has arrived: none for a task that no longer
    // exists. Until then the card shows no content.
    BoardItemView& task(const std::optional<data::TaskBlock>& row);
    BoardItemView& playing(bool on);
    BoardItemView& picture(const ItemPicture* picture);

    // At (0, 0) in the card's units, width × height; unrotated.
    void paint(QPainter& p) const;

    // The note or comment hint for an empty text.
    static QString hintFor(const data::BoardItem& item);

private:
    void paintCard(QPainter& p) const;
    void paintSection(QPainter& p) const;
    void paintNote(QPainter& p) const;
    void paintTask(QPainter& p) const;
    void paintFile(QPainter& p) const;
    void paintLink(QPainter& p) const;
    void paintImage(QPainter& p) const;

    const data::BoardItem& m_item;
    const theme::TavrixColors& m_colors;
    std::optional<quint32> m_tint;
    bool m_editing = false;
    std::optional<data::TaskBlock> m_task;
    bool m_taskKnown = false;
    bool m_playing = false;
    const ItemPicture* m_picture = nullptr;
};

} // namespace tavrin::widgets::board
