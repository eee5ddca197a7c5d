/*
 * Turns a board item into what its card shows and paints it. Plain functions first derive the
 * colours and the texts of file, link and task cards; the painting methods then only lay these
 * out. A BoardItemView is built for an item, given its extra state through the chained setters and
 * then painted. paint() sends sections to paintSection() and other kinds to paintCard(), which
 * draws the shadow and fill, clips to the rounded outline, calls the method for the kind and
 * strokes the border on top. Coordinates are card units from (0, 0), so the caller sets position,
 * scale and rotation on the painter.
 */
#include "widgets/board/board_item_view.h"

#include "models/board/board_item.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/files/attachment_store.h"
#include "state/atmosphere/board_audio_provider.h"
#include "theme/app_theme.h"
#include "theme/soft_blur.h"
#include "widgets/theme/icon_font.h"
#include "widgets/timeline/timeline_painters.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>

namespace tavrin::widgets::board {

using data::BoardItem;
using models::BoardItemKind;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Material Icons codepoints the shared glyph list does not name.
constexpr Glyph kTableGlyph = Glyph(0xe265);
constexpr Glyph kZipGlyph = Glyph(0xeb2c);
constexpr Glyph kFilmGlyph = Glyph(0xe02c);
constexpr Glyph kFileGlyph = Glyph(0xe24d);
constexpr Glyph kPlayGlyph = Glyph(0xe037);
constexpr Glyph kWaveGlyph = Glyph(0xe1b8);
constexpr Glyph kBubbleGlyph = Glyph(0xe0cb);
constexpr Glyph kBrokenImageGlyph = Glyph(0xe3ad);
constexpr Glyph kMissingImageGlyph = Glyph(0xf116);

constexpr double kCardRadius = 10;
// Opaque ARGB values; inkOn() and mutedInkOn() choose between them by the tint's luminance.
constexpr quint32 kDarkInk = 0xFF1A1715;
constexpr quint32 kLightInk = 0xFFFAF7F2;

// The size is kept at 1 or more because setPixelSize() does not accept zero or less.
QFont font(double px, int weight = QFont::Normal)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The switch has no default, so a compiler that checks enum switches can point out a new FileGlyph
// left without a case. The last return covers a value outside the enum.
Glyph glyphOf(FileGlyph glyph)
{
    switch (glyph) {
    case FileGlyph::pdf: return Glyph::pictureAsPdf;
    case FileGlyph::document: return Glyph::description;
    case FileGlyph::table: return kTableGlyph;
    case FileGlyph::archive: return kZipGlyph;
    case FileGlyph::film: return kFilmGlyph;
    case FileGlyph::file: return kFileGlyph;
    case FileGlyph::play: return kPlayGlyph;
    case FileGlyph::soundWave: return kWaveGlyph;
    }
    return kFileGlyph;
}

// Draws one line, cut with an ellipsis when it is wider than the box. It leaves its font and pen
// set on the painter, so callers set their own before drawing anything else.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& f, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(f);
    p.setPen(color);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, std::max(0.0, box.width()));
    p.drawText(box, int(align) | Qt::TextSingleLine, shown);
}

// The text broken into lines of at most `width`, the last of `maxLines`
// cut with an ellipsis when more follows.
QStringList wrappedLines(const QString& text, const QFont& f, double width, int maxLines)
{
    QTextLayout layout(text, f);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is too long for a whole line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, since it decides how much text
        // the line takes. The minimum of 1 keeps the layout moving forward on a very narrow card.
        line.setLineWidth(std::max(1.0, width));
        // The last allowed line takes all the remaining text and lets elidedText() cut it; text
        // that fits comes back unchanged. With maxLines 2, the first line is appended as laid out,
        // and the second pass finds one line in the list, takes the rest and stops.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetricsF(f).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The item's own colour wins; the brightness only matters for a comment without one.
quint32 commentTint(const BoardItem& item, theme::Brightness brightness)
{
    if (const auto tint = models::BoardItemX::tint(item))
        return *tint;
    return brightness == theme::Brightness::light ? 0xFFFFF3C4 : 0xFF5C532D;
}

// An image gets no tint even when the item stores a colour, so its border falls back to the
// theme's.
std::optional<quint32> contentTint(const BoardItem& item, theme::Brightness brightness)
{
    switch (models::BoardItemX::itemKind(item)) {
    case BoardItemKind::image: return std::nullopt;
    case BoardItemKind::comment: return commentTint(item, brightness);
    default: return models::BoardItemX::tint(item);
    }
}

// The pale comment tint for light themes gets the dark ink, the olive one for dark themes the
// light ink.
QColor inkOn(std::optional<quint32> tint, const theme::TavrixColors& colors)
{
    if (!tint)
        return theme::color(colors.text);
    return theme::color(theme::relativeLuminance(*tint) > 0.45 ? kDarkInk : kLightInk);
}

// Uses the same 0.45 limit as inkOn(). The two must change together, or a card could mix dark text
// with light secondary text.
QColor mutedInkOn(std::optional<quint32> tint, const theme::TavrixColors& colors)
{
    if (!tint)
        return theme::color(colors.textFaint);
    return theme::relativeLuminance(*tint) > 0.45 ? theme::withOpacity(kDarkInk, 0.58)
                                                  : theme::withOpacity(kLightInk, 0.68);
}

QColor edgeFor(quint32 tint)
{
    const QColor c = QColor::fromRgba(tint).toHsl();
    const double change = theme::relativeLuminance(tint) > 0.5 ? -0.14 : 0.12;
    QColor out;
    out.setHslF(c.hslHueF(), c.hslSaturationF(), std::clamp(c.lightnessF() + change, 0.0, 1.0), c.alphaF());
    return out;
}

// Playable audio is decided first and returns early, so the extension table below is only for
// other files. A display name of "song.mp3" that is playable gives the extension "MP3" and the
// detail "MP3 · select to play"; "report.pdf" gives "PDF" for both and the pdf glyph.
FileFace fileFace(const QString& path, bool playing)
{
    FileFace face;
    const QString name = AttachmentStore::displayName(path);
    face.name = name.isEmpty() ? s("File") : name;
    // The extension starts after the last dot, so "a.tar.gz" gives "GZ". A name ending in a dot
    // gives an empty extension and, with it, an empty detail.
    const qsizetype dot = face.name.lastIndexOf(u'.');
    if (dot >= 0 && !name.isEmpty())
        face.extension = face.name.mid(dot + 1).toUpper();
    face.playable = state::isPlayableAudio(path);
    face.detail = face.extension;
    if (face.playable) {
        face.glyph = playing ? FileGlyph::soundWave : FileGlyph::play;
        if (!face.extension.isEmpty())
            face.detail += s(" · select to play");
        return face;
    }
    const QString& e = face.extension;
    if (e == s("PDF"))
        face.glyph = FileGlyph::pdf;
    else if (e == s("DOC") || e == s("DOCX"))
        face.glyph = FileGlyph::document;
    else if (e == s("XLS") || e == s("XLSX") || e == s("CSV"))
        face.glyph = FileGlyph::table;
    else if (e == s("ZIP") || e == s("RAR") || e == s("7Z"))
        face.glyph = FileGlyph::archive;
    else if (e == s("MP4") || e == s("MOV") || e == s("AVI"))
        face.glyph = FileGlyph::film;
    else
        face.glyph = FileGlyph::file;
    return face;
}

// The title is the label or, when that is blank, the host, and the subtitle is whichever part the
// title does not already show. With a label the host goes below it; without one the path does, and
// a bare "/" counts as no path. An address that does not parse strictly stands in for the host as
// a whole, with no path.
LinkFace linkFace(const QString& address, const QString& label)
{
    const QUrl url(address, QUrl::StrictMode);
    QString host = address;
    QString path;
    if (url.isValid()) {
        host = url.host();
        path = url.path();
        if (path == s("/"))
            path.clear();
    }
    LinkFace face;
    const QString trimmed = label.trimmed();
    face.title = trimmed.isEmpty() ? host : trimmed;
    face.subtitle = face.title == host ? path : host;
    return face;
}

// An empty row means the task is gone, and the other fields then keep their defaults. A title of
// spaces only counts as untitled, but any other title is shown with its spaces kept.
TaskFace taskFace(const std::optional<data::TaskBlock>& row)
{
    TaskFace face;
    if (!row) {
        face.missing = true;
        return face;
    }
    face.title = row->title.trimmed().isEmpty() ? s("(untitled)") : row->title;
    face.struck = models::TaskBlockX::blockState(*row) == models::BlockState::completed;
    face.stripe = models::TaskBlockX::color(*row);
    face.time = row->unscheduled ? s("no time yet")
                                 : models::formatDate(row->start) + s(" · ") + models::formatTimeRange(row->start, row->end);
    return face;
}

// Keeps references to the item and the colours, so both must outlive the view. The tint is worked
// out once here; a later change of the item's colour or the theme's brightness needs a new view.
BoardItemView::BoardItemView(const BoardItem& item, const theme::TavrixColors& colors)
    : m_item(item), m_colors(colors), m_tint(contentTint(item, colors.brightness))
{
}

BoardItemView& BoardItemView::editing(bool on)
{
    m_editing = on;
    return *this;
}

// m_taskKnown tells a row that has not arrived from one that arrived empty. Without this call the
// card's content stays blank; with an empty row it says that the task no longer exists.
BoardItemView& BoardItemView::task(const std::optional<data::TaskBlock>& row)
{
    m_task = row;
    m_taskKnown = true;
    return *this;
}

BoardItemView& BoardItemView::playing(bool on)
{
    m_playing = on;
    return *this;
}

// The picture is not copied or owned, so the pointer must stay valid until paint() has returned.
BoardItemView& BoardItemView::picture(const ItemPicture* picture)
{
    m_picture = picture;
    return *this;
}

QString BoardItemView::hintFor(const BoardItem& item)
{
    return models::BoardItemX::itemKind(item) == BoardItemKind::comment ? s("Double-click to comment")
                                                                        : s("Double-click to write");
}

// The painting methods change pen, brush and font freely; the save and restore here hand the
// painter back as it came.
void BoardItemView::paint(QPainter& p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (models::BoardItemX::itemKind(m_item) == BoardItemKind::section)
        paintSection(p);
    else
        paintCard(p);
    p.restore();
}

void BoardItemView::paintSection(QPainter& p) const
{
    const QRectF r(0, 0, m_item.width, m_item.height);
    const quint32 base = models::BoardItemX::tint(m_item).value_or(m_colors.accent);
    p.setPen(QPen(theme::withOpacity(base, 0.4), 1.4));
    p.setBrush(theme::withOpacity(base, 0.08));
    // The inset of 0.7 is half the pen's 1.4, so the whole stroke stays inside the section's
    // rectangle.
    p.drawRoundedRect(r.adjusted(0.7, 0.7, -0.7, -0.7), 12, 12);
    // The region is still drawn while editing; only the label is left out. The editor's field
    // starts at the same (10, 10).
    if (m_editing)
        return;
    const QString label = m_item.label.trimmed().isEmpty() ? s("Section") : m_item.label.trimmed();
    drawLine(p, QRectF(10, 10, std::max(0.0, r.width() - 20), 18), label, font(13, QFont::DemiBold),
             theme::color(m_colors.text), Qt::AlignLeft | Qt::AlignTop);
}

void BoardItemView::paintCard(QPainter& p) const
{
    const QRectF r(0, 0, m_item.width, m_item.height);
    const bool light = m_colors.brightness == theme::Brightness::light;
    // A blurred shadow below the card; a blur radius is two sigmas.
    p.setPen(Qt::NoPen);
    const double opacity = light ? 0.08 : 0.3;
    const double blur = light ? 12 : 10;
    // Drawn before the fill, which then covers the part under the card and leaves the shadow
    // showing around it. The radius of 12 or 10 is halved to a sigma of 6 or 5.
    theme::drawBlurredRoundedRect(p, r.translated(0, 3), kCardRadius, blur / 2, theme::withOpacity(0xFF000000, opacity));
    QPainterPath outline;
    outline.addRoundedRect(r, kCardRadius, kCardRadius);
    p.fillPath(outline, m_tint ? theme::color(*m_tint) : theme::color(m_colors.surfaceRaised));

    p.save();
    // Content such as a cover image or a task's stripe reaches the card's edge, and this clip
    // rounds it off at the corners.
    p.setClipPath(outline);
    switch (models::BoardItemX::itemKind(m_item)) {
    case BoardItemKind::image: paintImage(p); break;
    case BoardItemKind::link: paintLink(p); break;
    case BoardItemKind::task: paintTask(p); break;
    case BoardItemKind::file: paintFile(p); break;
    case BoardItemKind::note:
    case BoardItemKind::comment:
    case BoardItemKind::section: paintNote(p); break;
    }
    p.restore();

    p.setBrush(Qt::NoBrush);
    // Stroked after the clip is lifted and the content drawn, so nothing covers the border. The
    // half-unit inset keeps the 1-unit line inside the card.
    p.setPen(QPen(m_tint ? edgeFor(*m_tint) : theme::color(m_colors.border), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    if (models::BoardItemX::itemKind(m_item) == BoardItemKind::comment)
        paintGlyph(p, QRectF(r.right() - 18, 6, 12, 12), kBubbleGlyph, mutedInkOn(m_tint, m_colors));
}

// Uses the same 10-unit margin as the editor's field. The hint appears only for truly empty
// content, so a note of spaces paints as blank.
void BoardItemView::paintNote(QPainter& p) const
{
    if (m_editing)
        return;
    const QRectF box = QRectF(0, 0, m_item.width, m_item.height).adjusted(10, 10, -10, -10);
    const bool empty = m_item.content.isEmpty();
    p.setFont(font(12));
    p.setPen(empty ? mutedInkOn(m_tint, m_colors) : inkOn(m_tint, m_colors));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, empty ? hintFor(m_item) : m_item.content);
}

void BoardItemView::paintTask(QPainter& p) const
{
    if (!m_taskKnown)
        return;
    const QRectF r(0, 0, m_item.width, m_item.height);
    const TaskFace face = taskFace(m_task);
    if (face.missing) {
        p.setFont(font(11));
        p.setPen(mutedInkOn(m_tint, m_colors));
        p.drawText(r.adjusted(10, 10, -10, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   s("That task no longer exists"));
        return;
    }
    p.fillRect(QRectF(0, 0, 3.5, r.height()), theme::color(face.stripe));
    const QRectF box = r.adjusted(12, 9, -10, -9);
    QFont title = font(12, QFont::DemiBold);
    title.setStrikeOut(face.struck);
    const QFont time = tabularFont(10, QFont::Normal);
    // At most two title lines; a longer title ends in an ellipsis.
    const QStringList lines = wrappedLines(face.title, title, box.width(), 2);
    const double titleH = lines.size() * QFontMetricsF(title).height();
    const double timeH = QFontMetricsF(time).height();
    // Centres the title, a gap of 4 and the time line as one block. With a box 62 high, a title of
    // 30 and a time of 12, 16 remain and the block starts 8 below the box's top. When it does not
    // fit, the maximum with 0 keeps the title's start visible and lets the overflow run off the
    // bottom, where the card's clip cuts it.
    const double top = box.top() + std::max(0.0, (box.height() - titleH - 4 - timeH) / 2);
    const double lineH = QFontMetricsF(title).height();
    for (qsizetype i = 0; i < lines.size(); ++i)
        drawLine(p, QRectF(box.left(), top + i * lineH, box.width(), lineH), lines[i], title, inkOn(m_tint, m_colors));
    drawLine(p, QRectF(box.left(), top + titleH + 4, box.width(), timeH), face.time, time,
             mutedInkOn(m_tint, m_colors));
}

void BoardItemView::paintFile(QPainter& p) const
{
    const QRectF box = QRectF(0, 0, m_item.width, m_item.height).adjusted(10, 10, -10, -10);
    const FileFace face = fileFace(m_item.content, m_playing);
    const double glyph = face.playable ? 20 : 18;
    QColor glyphColor = m_tint ? inkOn(m_tint, m_colors) : theme::color(m_colors.accent);
    // A playing file keeps the accent on its wave even on a tinted card, where other glyphs take
    // the ink.
    if (face.glyph == FileGlyph::soundWave)
        glyphColor = theme::color(m_colors.accent);
    paintGlyph(p, QRectF(box.left(), box.center().y() - glyph / 2, glyph, glyph), glyphOf(face.glyph), glyphColor);
    const double left = box.left() + glyph + 8;
    const QRectF text(left, box.top(), std::max(0.0, box.right() - left), box.height());
    const QFont nameFont = font(12, QFont::Medium);
    const QFont detailFont = font(10);
    const double nameH = QFontMetricsF(nameFont).height();
    // An empty detail counts as no height, so the name alone is centred.
    const double detailH = face.detail.isEmpty() ? 0 : QFontMetricsF(detailFont).height();
    const double top = text.center().y() - (nameH + detailH) / 2;
    drawLine(p, QRectF(text.left(), top, text.width(), nameH), face.name, nameFont, inkOn(m_tint, m_colors));
    if (!face.detail.isEmpty())
        drawLine(p, QRectF(text.left(), top + nameH, text.width(), detailH), face.detail, detailFont,
                 mutedInkOn(m_tint, m_colors));
}

void BoardItemView::paintLink(QPainter& p) const
{
    const QRectF box = QRectF(0, 0, m_item.width, m_item.height).adjusted(10, 8, -10, -8);
    const LinkFace face = linkFace(m_item.content, m_item.label);
    const QColor linkColor = m_tint ? inkOn(m_tint, m_colors) : theme::color(m_colors.accent);
    // The badge is 28 square and centred on the box's height, with a 15-unit glyph in its middle.
    // The text starts 9 to its right, at x = 10 + 28 + 9 = 47.
    const QRectF badge(box.left(), box.center().y() - 14, 28, 28);
    QColor fill = linkColor;
    // Only the badge's fill is made faint; linkColor itself stays as it was for the glyph.
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(badge, 7, 7);
    paintGlyph(p, QRectF(badge.center().x() - 7.5, badge.center().y() - 7.5, 15, 15), Glyph::link, linkColor);
    const double left = badge.right() + 9;
    const QRectF text(left, box.top(), std::max(0.0, box.right() - left), box.height());
    const QFont titleFont = font(12, QFont::DemiBold);
    const QFont subFont = font(10);
    const double titleH = QFontMetricsF(titleFont).height();
    const double subH = face.subtitle.isEmpty() ? 0 : QFontMetricsF(subFont).height();
    const double top = text.center().y() - (titleH + subH) / 2;
    drawLine(p, QRectF(text.left(), top, text.width(), titleH), face.title, titleFont, inkOn(m_tint, m_colors));
    if (!face.subtitle.isEmpty())
        drawLine(p, QRectF(text.left(), top + titleH, text.width(), subH), face.subtitle, subFont,
                 mutedInkOn(m_tint, m_colors));
}

// Has four outcomes: the decoded picture, a plain surface while it is being decoded, a
// broken-image glyph when decoding failed, and a "Missing file" note. A view that was never given
// a picture also shows the note.
void BoardItemView::paintImage(QPainter& p) const
{
    const QRectF r(0, 0, m_item.width, m_item.height);
    const bool exists = m_picture && m_picture->fileExists;
    if (exists && !m_picture->image.isNull()) {
        // Cover: the picture fills the card, cut at the longer sides.
        const QSizeF size = m_picture->image.size();
        // The larger ratio makes both sides cover the card. A 720 × 720 picture on a 200 × 100
        // card is scaled to 200 × 200 and drawn from y = -50 to 150, and the clip set in
        // paintCard() cuts 50 off the top and the bottom.
        const double k = std::max(r.width() / size.width(), r.height() / size.height());
        const QSizeF shown = size * k;
        p.drawImage(QRectF(r.center().x() - shown.width() / 2, r.center().y() - shown.height() / 2, shown.width(),
                           shown.height()),
                    m_picture->image);
        return;
    }
    p.fillRect(r, theme::color(m_colors.surface));
    if (exists) {
        if (m_picture->failed)
            paintGlyph(p, QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), kBrokenImageGlyph,
                       theme::color(m_colors.textFaint));
        return;
    }
    const QRectF box = r.adjusted(10, 10, -10, -10);
    const QFont missing = font(11);
    const QFont name = font(10);
    // The height of the centred block: a glyph of 20, a gap of 6 and two text lines. The step of
    // 26 below is that glyph and gap, so the two must change together.
    const double h = 20 + 6 + QFontMetricsF(missing).height() + QFontMetricsF(name).height();
    double y = box.center().y() - h / 2;
    paintGlyph(p, QRectF(box.center().x() - 10, y, 20, 20), kMissingImageGlyph, theme::color(m_colors.textFaint));
    y += 26;
    const double missingH = QFontMetricsF(missing).height();
    drawLine(p, QRectF(box.left(), y, box.width(), missingH), s("Missing file"), missing,
             theme::color(m_colors.textMuted), Qt::AlignHCenter | Qt::AlignVCenter);
    y += missingH;
    drawLine(p, QRectF(box.left(), y, box.width(), QFontMetricsF(name).height()),
             AttachmentStore::displayName(m_item.content), name, theme::color(m_colors.textFaint),
             Qt::AlignHCenter | Qt::AlignVCenter);
}

} // namespace tavrin::widgets::board
