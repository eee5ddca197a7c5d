/*
 * Edits the page blocks that hold files: a picture, a gallery, a single file and a voice clip. The
 * first three let a picker answer, have the attachment store keep what was picked, then put the
 * kept path into a copy of m_block and pass that copy to emitBlock(). showBlock() takes a new
 * block and restyle() carries it into the child widgets, ending in relayout(). arrange() measures
 * and places with the same arithmetic, so its height holds whether or not it applies. The pickers
 * and the picture decoding are coroutines, so after a wait they check that their widget still
 * exists before touching it.
 */
#include "widgets/inspector/page_blocks/file_editors.h"

#include "models/text/fuzzy_match.h"
#include "platform/base/off_thread.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/files/attachment_store.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/voice_note_section.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageImageFit;
using theme::color;
using theme::withOpacity;

namespace files {

double pictureHeight(const models::PageImage& image) { return image.drawHeight(); }

// Twice the shown height keeps a picture sharp on screens with up to two device pixels per unit.
// The result is whole, 110.3 giving 221, so setPicture() can compare it exactly.
int decodeHeight(double displayHeight) { return int(std::lround(displayHeight * 2)); }

double thumbSize(double height) { return std::clamp(height > 0 ? height : 220.0, 80.0, 160.0); }

QImage decodePicture(const QString& path, int height)
{
    // A null image is the one sign of failure here: PictureArea shows its missing view for it,
    // whether the file is gone or can't be read.
    if (height <= 0 || !AttachmentStore::exists(path))
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only a known size can be scaled by shape; otherwise the picture is read at its own size. For
    // height 440 a picture of 4000 x 3000 is read at 587 x 440. The lower bound of 1 keeps a very
    // narrow picture from rounding to a width of zero.
    if (size.isValid() && size.height() > 0) {
        // Keeps the shape; a very wide picture is held to a sane width.
        const double w = std::clamp(std::round(size.width() * double(height) / size.height()), 1.0, 8192.0);
        reader.setScaledSize(QSize(int(w), height));
    }
    QImage image = reader.read();
    return image;
}

QString missingText(const QString& path)
{
    return AttachmentStore::isManaged(path) ? QStringLiteral("Missing \u2014 this copy is gone")
                                            : QStringLiteral("Missing \u2014 the original has moved or been deleted");
}

} // namespace files

namespace {

// Serves the picture, file and voice clip editors, which differ only in text size and in where an
// edit goes. The callback is handed over afresh with each restyle().
BlockFieldParams captionParams(const PageBlock& block, double size, const theme::TavrixColors& colors,
                               std::function<void(const QString&)> onChanged)
{
    BlockFieldParams params;
    params.text = block.title;
    params.hint = QStringLiteral("Caption (optional)");
    params.style = fieldStyle(size, colors.textFaint);
    params.onChanged = std::move(onChanged);
    return params;
}

// The paths the dialog answered that are paths, each kept in the store in
// the order given.
Task<QStringList> keepAll(QStringList picked, QString blockId)
{
    // The files are kept one after another, so the kept paths follow the picked order. A cancelled
    // dialog with no paths gives an empty list, which the gallery takes as nothing to add.
    QStringList kept;
    for (const QString& path : std::as_const(picked))
        if (!path.isEmpty())
            kept.append(co_await AttachmentStore::keep(path, blockId));
    co_return kept;
}

} // namespace

// ---- picture area ----

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {}

// Runs at each restyle() of its owner, so it must be cheap when nothing changed: a new fit or look
// only repaints, while a new path or decode height loads again. The image already held is not
// cleared, so it stays painted until the new decoding answers.
void PictureArea::setPicture(const QString& path, PageImageFit fit, double displayHeight, Look look)
{
    const int decode = files::decodeHeight(displayHeight);
    m_fit = fit;
    m_look = std::move(look);
    // A picture shown stays; one that was missing is looked for again at
    // every build.
    const bool again = path != m_path || decode != m_decodeHeight || !m_settled || m_image.isNull();
    m_path = path;
    m_decodeHeight = decode;
    if (again)
        load();
    update();
}

void PictureArea::load()
{
    // Each load takes the next number, which makes the answers of earlier loads stale. If load 1
    // for one path ends after load 2 for another, the counter reads 2 and answer 1 is dropped
    // instead of replacing the newer picture.
    const quint64 generation = ++*m_generation;
    // The lambda captures nothing and takes all it needs as parameters, because a coroutine's
    // frame keeps its parameters while captures would die with the lambda at the end of load().
    auto run = [](QPointer<PictureArea> self, std::shared_ptr<quint64> current, quint64 generation, QString path,
                  int height) -> Task<void> {
        QImage image = co_await offThread([path, height] { return files::decodePicture(path, height); });
        // The widget may be gone by now, so self is tested before anything of it is used.
        if (!self || *current != generation)
            co_return;
        self->m_image = std::move(image);
        // Set for a null image as well: it separates a picture that is missing from one still
        // being decoded.
        self->m_settled = true;
        self->update();
    };
    fireAndLog(QStringLiteral("decoding a picture"), run(this, m_generation, generation, m_path, m_decodeHeight));
}

void PictureArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, m_look.radius, m_look.radius);
    p.setClipPath(clip);
    if (!m_image.isNull()) {
        const QSizeF img = m_image.size();
        const double sx = box.width() / img.width(), sy = box.height() / img.height();
        // For a box of 100 x 100 and an image of 200 x 100 the scales are 0.5 and 1. Cover takes 1
        // and draws 200 x 100, the clip cutting 50 from each side; otherwise 0.5 draws 100 x 50
        // with bare bands above and below.
        const double s = m_fit == PageImageFit::cover ? std::max(sx, sy) : std::min(sx, sy);
        const QSizeF drawn(img.width() * s, img.height() * s);
        const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        p.drawImage(target, m_image);
        return;
    }
    p.fillRect(box, color(m_look.colors.surface));
    // Until the first decoding answers only the plain surface shows, so the broken picture icon
    // doesn't flash up before a good picture.
    if (!m_settled)
        return;
    const QColor faint = color(m_look.colors.textFaint);
    const double icon = m_look.iconSize;
    if (m_look.missingText.isEmpty()) {
        paintGlyph(p, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon), kBrokenImage, faint);
        return;
    }
    const QFont font = blockFont(this, 11, 400);
    const double th = QFontMetricsF(font).height();
    // Icon, gap and text are centred as one piece: an icon of 20 and a line of 14 make 38, so the
    // icon starts 19 above the middle.
    const double top = box.center().y() - (icon + 4 + th) / 2;
    paintGlyph(p, QRectF(box.center().x() - icon / 2, top, icon, icon), kBrokenImage, faint);
    p.setFont(font);
    p.setPen(faint);
    p.drawText(QRectF(0, top + icon + 4, box.width(), th), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               m_look.missingText);
}

// ---- picture ----

ImageBlockEditor::ImageBlockEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent),
      m_choose(new GhostButton(kAddPhoto, QStringLiteral("Choose a picture"), false,
                               [this] { fireAndLog(QStringLiteral("choosing a picture"), pick()); }, this)),
      m_picture(new PictureArea(this)), m_caption(new BlockField({}, this)),
      m_replace(new GhostButton(kSwap, QStringLiteral("Replace"), true,
                                [this] { fireAndLog(QStringLiteral("choosing a picture"), pick()); }, this))
{
    restyle();
}

// Fields are settled here, not left to a base destructor, because this class's members and
// overrides are still in place only at this point.
ImageBlockEditor::~ImageBlockEditor() { settleFields(); }

void ImageBlockEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

// Switches between the lone choose button and the picture with its caption row, judged by whether
// the path is blank after trimming. The caption's callback copies m_block when the text arrives,
// not now, so an edit doesn't bring back an older path or fit.
void ImageBlockEditor::restyle()
{
    const bool none = empty();
    m_choose->setColors(colors());
    m_replace->setColors(colors());
    m_choose->setVisible(none);
    m_picture->setVisible(!none);
    m_caption->setVisible(!none);
    m_replace->setVisible(!none);
    m_caption->setParams(captionParams(m_block, 11, colors(), [this](const QString& text) {
        PageBlock next = m_block;
        next.title = text;
        emitBlock(next);
    }));
    // An empty path is not passed on, since PictureArea would look for it and settle as missing.
    if (!none)
        m_picture->setPicture(m_block.image.path, m_block.image.fit, files::pictureHeight(m_block.image),
                              PictureArea::Look{8, 20, QStringLiteral("That picture has moved or been deleted"), colors()});
    relayout();
}

// Runs for both the choose and the replace button. A cancelled dialog, or an answer other than one
// path, leaves the block as it was.
Task<void> ImageBlockEditor::pick()
{
    QPointer<ImageBlockEditor> self(this);
    const QStringList picked = co_await desktop::FileDialogs::current()->open(
        desktop::OpenRequest{QStringLiteral("Choose a picture"), files::pictureExtensions(), false});
    if (!self || picked.size() != 1 || picked.first().isEmpty())
        co_return;
    const QString kept = co_await AttachmentStore::keep(picked.first(), m_block.id);
    if (!self)
        co_return;
    // Copied only after both waits, so a caption changed while the dialog was open or the file was
    // being kept is not overwritten.
    PageBlock next = m_block;
    next.image.path = kept;
    emitBlock(next);
}

int ImageBlockEditor::arrange(int width, bool apply) const
{
    if (empty()) {
        const QSize s = m_choose->sizeHint();
        if (apply)
            m_choose->setGeometry(0, 0, std::min(width, s.width()), s.height());
        return s.height();
    }
    const int ph = int(std::lround(files::pictureHeight(m_block.image)));
    if (apply)
        m_picture->setGeometry(0, 0, width, ph);
    int y = ph + 4;
    const QSize r = m_replace->sizeHint();
    // The caption gets what the button and a gap of 6 leave: with a width of 300 and a button 80
    // wide that is 214. In a very narrow card it stops at 0 instead of going negative.
    const int fieldWidth = std::max(0, width - r.width() - 6);
    const int fh = m_caption->heightForWidth(fieldWidth);
    // The taller of caption and button sets the row and the other is centred in it. With a picture
    // of 220, a caption of 18 and a button of 24, the row starts at 224, the caption sits 3 lower
    // and the height is 248.
    const int h = std::max(fh, r.height());
    if (apply) {
        m_caption->setGeometry(0, y + (h - fh) / 2, fieldWidth, fh);
        m_replace->setGeometry(width - r.width(), y + (h - r.height()) / 2, r.width(), r.height());
    }
    return y + h;
}

// ---- gallery ----

GalleryThumb::GalleryThumb(std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_picture(new PictureArea(this)), m_remove(new TapGlyph(12, 11, std::move(onRemove), this))
{
    // The half-transparent black disc keeps the white cross readable on light pictures.
    m_remove->setDisc(QColor(0, 0, 0, 128));
}

// Fixes the thumbnail's own size, so GalleryEditor::arrange() only has to move it. Both round the
// side the same way and must go on doing so, or the rows would overlap or drift apart.
void GalleryThumb::setThumb(const QString& path, double side, const theme::TavrixColors& colors)
{
    const int s = int(std::lround(side));
    setFixedSize(s, s);
    m_picture->setGeometry(0, 0, s, s);
    m_picture->setPicture(path, PageImageFit::cover, side, PictureArea::Look{6, 18, QString(), colors});
    m_remove->setLook(Glyph::close, Qt::white, QStringLiteral("Remove"));
    const QSize r = m_remove->sizeHint();
    m_remove->setGeometry(s - 3 - r.width(), 3, r.width(), r.height());
}

GalleryEditor::GalleryEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent),
      m_choose(new GhostButton(kAddPhoto, QStringLiteral("Choose pictures"), false,
                               [this] { fireAndLog(QStringLiteral("choosing pictures"), pick()); }, this)),
      m_add(new GhostButton(kAddPhoto, QStringLiteral("Add more"), true,
                            [this] { fireAndLog(QStringLiteral("choosing pictures"), pick()); }, this))
{
    restyle();
}

void GalleryEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

// The index comes from a thumbnail's callback and is checked against the links as they are now, so
// one out of range changes nothing.
void GalleryEditor::removeAt(int index)
{
    if (index < 0 || index >= m_block.links.size())
        return;
    PageBlock next = m_block;
    next.links.removeAt(index);
    emitBlock(next);
}

void GalleryEditor::restyle()
{
    const bool none = m_block.links.isEmpty();
    m_choose->setColors(colors());
    m_add->setColors(colors());
    m_choose->setVisible(none);
    m_add->setVisible(!none);
    const int n = int(m_block.links.size());
    // Surplus thumbnails go from the end only, so the index each remaining one captured for its
    // remove button still matches its place. Removing the first of three links keeps thumbnails 0
    // and 1, gives them the paths of the later two, and drops thumbnail 2.
    while (m_thumbs.size() > n)
        discard(m_thumbs.takeLast());
    const double side = files::thumbSize(m_block.image.height);
    for (int i = 0; i < n; ++i) {
        if (i >= m_thumbs.size()) {
            auto* thumb = new GalleryThumb([this, i] { removeAt(i); }, this);
            // A child made after its parent is already visible stays hidden until it is shown.
            thumb->show();
            m_thumbs.append(thumb);
        }
        m_thumbs[i]->setThumb(m_block.links.at(i), side, colors());
    }
    relayout();
}

// Adds to the end of the links and removes no repeats, so picking the same file again gives
// another entry. The links are read after the copies are kept, so changes made meanwhile survive.
Task<void> GalleryEditor::pick()
{
    QPointer<GalleryEditor> self(this);
    const QStringList picked = co_await desktop::FileDialogs::current()->open(
        desktop::OpenRequest{QStringLiteral("Choose pictures"), files::pictureExtensions(), true});
    if (!self)
        co_return;
    const QStringList kept = co_await keepAll(picked, m_block.id);
    if (!self || kept.isEmpty())
        co_return;
    PageBlock next = m_block;
    next.links.append(kept);
    emitBlock(next);
}

int GalleryEditor::arrange(int width, bool apply) const
{
    if (m_block.links.isEmpty()) {
        const QSize s = m_choose->sizeHint();
        if (apply)
            m_choose->setGeometry(0, 0, std::min(width, s.width()), s.height());
        return s.height();
    }
    const int side = int(std::lround(files::thumbSize(m_block.image.height)));
    int x = 0, y = 0;
    for (GalleryThumb* thumb : m_thumbs) {
        // The test for x above 0 puts at least one thumbnail in each row, even when the card is
        // narrower than a thumbnail. With side 160 and width 500, three sit at 0, 168 and 336; the
        // fourth would start at 504, so it wraps to y 168.
        if (x > 0 && x + side > width) {
            x = 0;
            y += side + 8;
        }
        if (apply)
            thumb->move(x, y);
        x += side + 8;
    }
    y += side + 6;
    const QSize a = m_add->sizeHint();
    if (apply)
        m_add->setGeometry(0, y, std::min(width, a.width()), a.height());
    return y + a.height();
}

// ---- file ----

FileCard::FileCard(std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_remove(new TapGlyph(14, 12, std::move(onRemove), this))
{
}

// Asks once whether the file exists and keeps the answer, so the cursor, height, painting and tap
// agree until the next call. The geometry is renewed because a missing file adds a second line.
void FileCard::setFile(const QString& path, const theme::TavrixColors& colors)
{
    m_path = path;
    m_exists = AttachmentStore::exists(path);
    m_colors = colors;
    m_remove->setLook(Glyph::close, color(colors.textFaint), QStringLiteral("Remove"));
    setCursor(m_exists ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

QString FileCard::name() const { return AttachmentStore::displayName(m_path); }

QString FileCard::missingLine() const { return m_exists ? QString() : files::missingText(m_path); }

void FileCard::tap()
{
    if (!m_exists)
        return;
    // The path goes in as a parameter, so the coroutine owns a copy that outlives both this
    // temporary lambda and the card.
    fireAndLog(QStringLiteral("showing a file"), [](QString path) -> Task<void> {
        co_await revealFile(path);
    }(m_path));
}

QSize FileCard::sizeHint() const
{
    const double nameLine = QFontMetricsF(blockFont(this, 13, 600)).height();
    const double missing = m_exists ? 0 : QFontMetricsF(blockFont(this, 11, 400)).height();
    // The text is measured against the icon's 18, with 9 above and below. A name line of 17 gives
    // 36; with a missing line of 14 it is 49. The fonts must match those in paintEvent().
    return QSize(300, int(std::ceil(std::max(18.0, nameLine + missing) + 2 * 9)));
}

void FileCard::resizeEvent(QResizeEvent*)
{
    const QSize r = m_remove->sizeHint();
    m_remove->setGeometry(width() - 8 - r.width(), (height() - r.height()) / 2, r.width(), r.height());
}

void FileCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(color(m_colors.border), 1));
    p.setBrush(color(m_colors.surfaceRaised));
    p.drawRoundedRect(box, 8, 8);
    const double pad = 10;
    paintGlyph(p, QRectF(pad, (height() - 18) / 2.0, 18, 18), kFile,
               color(m_exists ? m_colors.textMuted : m_colors.danger));
    const double x = pad + 18 + 8;
    // What is left between the icon and the remove button: at width 300 with a button 18 wide, the
    // text starts at 36 and has 232. Longer names are elided to it.
    const double room = std::max(0.0, width() - x - 8 - m_remove->width() - 6);
    const QFont nameFont = blockFont(this, 13, 600);
    const QFont missingFont = blockFont(this, 11, 400);
    const double nh = QFontMetricsF(nameFont).height();
    const double mh = m_exists ? 0 : QFontMetricsF(missingFont).height();
    double y = (height() - nh - mh) / 2;
    p.setFont(nameFont);
    p.setPen(color(m_colors.text));
    p.drawText(QRectF(x, y, room, nh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(name(), Qt::ElideRight, room));
    if (!m_exists) {
        p.setFont(missingFont);
        p.setPen(color(m_colors.danger));
        p.drawText(QRectF(x, y + nh, room, mh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(missingFont).elidedText(missingLine(), Qt::ElideRight, room));
    }
}

void FileCard::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing outside the card does nothing, so a press can be called off by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

FileEditor::FileEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent),
      m_choose(new GhostButton(kAttach, QStringLiteral("Choose a file"), false,
                               [this] { fireAndLog(QStringLiteral("choosing a file"), pick()); }, this)),
      m_card(new FileCard(
          [this] {
              // Only the links are emptied; the caption stays in the title and shows again with
              // the next file picked.
              PageBlock next = m_block;
              next.links.clear();
              emitBlock(next);
          },
          this)),
      m_caption(new BlockField({}, this))
{
    restyle();
}

FileEditor::~FileEditor() { settleFields(); }

void FileEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

void FileEditor::restyle()
{
    const bool none = path().isEmpty();
    m_choose->setColors(colors());
    m_choose->setVisible(none);
    m_card->setVisible(!none);
    m_caption->setVisible(!none);
    if (!none)
        m_card->setFile(path(), colors());
    // Set even while the caption is hidden, so its text and callback are current once a file is
    // chosen.
    m_caption->setParams(captionParams(m_block, 12, colors(), [this](const QString& text) {
        PageBlock next = m_block;
        next.title = text;
        emitBlock(next);
    }));
    relayout();
}

Task<void> FileEditor::pick()
{
    QPointer<FileEditor> self(this);
    const QStringList picked =
        co_await desktop::FileDialogs::current()->open(desktop::OpenRequest{QStringLiteral("Choose a file"), {}, false});
    if (!self || picked.isEmpty() || picked.first().isEmpty())
        co_return;
    const QString kept = co_await AttachmentStore::keep(picked.first(), m_block.id);
    if (!self)
        co_return;
    PageBlock next = m_block;
    // Replaces the whole list, since path() reads only the first link.
    next.links = QStringList{kept};
    emitBlock(next);
}

int FileEditor::arrange(int width, bool apply) const
{
    if (path().isEmpty()) {
        const QSize s = m_choose->sizeHint();
        if (apply)
            m_choose->setGeometry(0, 0, std::min(width, s.width()), s.height());
        return s.height();
    }
    // The card's height depends on whether its file exists, so setFile() has to run before this,
    // as restyle() sees to.
    const int ch = m_card->sizeHint().height();
    if (apply)
        m_card->setGeometry(0, 0, width, ch);
    const int y = ch + 3;
    const int fh = m_caption->heightForWidth(width);
    if (apply)
        m_caption->setGeometry(0, y, width, fh);
    return y + fh;
}

// ---- voice clip ----

VoiceClipEditor::VoiceClipEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent),
      m_latest(std::make_shared<PageBlock>(block)), m_voice(nullptr), m_caption(new BlockField({}, this))
{
    // A recording still running when the editor goes is finished after it:
    // then the clip reaches the block through the repository, by its id.
    QPointer<VoiceClipEditor> self(this);
    // Read now and held by the callback, because the editor's ref() can't be used once the editor
    // is gone.
    std::shared_ptr<state::TaskRepository> repo = ref().read(state::taskRepositoryProvider);
    inspector::VoiceNoteArgs args;
    args.ownerId = block.id;
    args.path = clipPath();
    // While the editor lives the report goes through clipChanged(). Afterwards the callback works
    // from the shared block, which carries the last known caption along with the new clip, or with
    // no links if the clip was deleted.
    args.onChanged = [self, repo, latest = m_latest](std::optional<QString> path) {
        if (self) {
            self->clipChanged(path);
            return;
        }
        if (!repo)
            return;
        PageBlock late = *latest;
        late.links = path ? QStringList{*path} : QStringList();
        fireAndLog(QStringLiteral("keeping a voice clip recorded as its block went"),
                   repo->updatePageBlockAnywhere(late));
    };
    // Made before restyle(), since arrange() measures the section without a null check.
    m_voice = new inspector::VoiceNoteSection(std::move(args), this);
    restyle();
}

// A caption edit delivered while settling is also written to the shared block, so a clip reported
// later doesn't undo it.
VoiceClipEditor::~VoiceClipEditor() { settleFields(); }

void VoiceClipEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    *m_latest = m_block;
    // The section gets its path here and not in restyle(), which also runs after the section
    // itself has reported a clip.
    m_voice->setPath(clipPath());
    restyle();
}

std::optional<QString> VoiceClipEditor::clipPath() const
{
    if (m_block.links.isEmpty())
        return std::nullopt;
    return m_block.links.first();
}

QString VoiceClipEditor::shownName() const { return models::fileNameOf(clipPath().value_or(QString())); }

// The new block is stored in m_block and the shared copy before the owner is told, so whatever the
// owner does in response finds both up to date. Telling it comes last, after the editor's own
// layout.
void VoiceClipEditor::clipChanged(const std::optional<QString>& path)
{
    PageBlock next = m_block;
    next.links = path ? QStringList{*path} : QStringList();
    m_block = next;
    *m_latest = m_block;
    restyle();
    if (m_onChanged)
        m_onChanged(next);
}

void VoiceClipEditor::restyle()
{
    m_caption->setParams(captionParams(m_block, 12, colors(), [this](const QString& text) {
        PageBlock next = m_block;
        next.title = text;
        m_block = next;
        *m_latest = m_block;
        // No restyle() here: the text came from the field, which already shows it.
        if (m_onChanged)
            m_onChanged(next);
    }));
    relayout();
}

int VoiceClipEditor::arrange(int width, bool apply) const
{
    const int vh = m_voice->heightForWidth(width);
    if (apply)
        m_voice->setGeometry(0, 0, width, vh);
    const int y = vh + 3;
    const int fh = m_caption->heightForWidth(width);
    if (apply)
        m_caption->setGeometry(0, y, width, fh);
    return y + fh;
}

} // namespace tavrin::widgets::page_blocks
