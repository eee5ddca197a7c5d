/*
 * Shows one stored file in a modal dialog as a picture, selectable text, a sound, a video or a
 * plain note. FileViewer picks the kind from the path. Pictures, text and PDFs go through reader
 * functions that run off the UI thread and report failure in their result, as a message or a null
 * image; sound and video get a preview widget that drives a player. Whatever is shown sits in
 * m_body, and a new body is put in after the old one is deleted. showFileViewer() wraps the viewer
 * in the dialog and waits for it to close.
 */
#include "widgets/palette/file_viewer.h"

#include "models/tasks/stored_file.h"
#include "platform/base/off_thread.h"
#include "platform/media/clip_player.h"
#include "platform/media/video_player.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "theme/app_theme.h"
#include "widgets/inspector/voice_note_section.h"
#include "widgets/inspector/painted_section.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/timeline/timeline_painters.h"
#include "widgets/views/dialog_frame.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const char* const kGone = "That file is not on this machine any more.";
const char* const kNotText = "That file is not readable as text.";
const char* const kBadPdf = "That PDF could not be read.";
const char* const kScan = "No text in this one \u2014 it is probably a scan. Attach it to Tavrin with the paperclip and a "
                          "model that can see will read it.";
const char* const kBadImage = "That image could not be decoded.";
const char* const kReading = "Reading\u2026";
const char* const kPdfCaption = "The text of this PDF \u2014 not its layout or pictures.";
// Enough for any picture a person attaches; a bomb of a header is refused
// before its pixels are allocated.
constexpr int kImageMegabytes = 256;
// The limit counts screen pixels per picture pixel, not zoom steps. A picture fitted at 0.5 may be
// zoomed by up to 12, which shows it at 6 times its own size.
constexpr double kMostZoom = 6;

// The bytes at the end that begin a UTF-8 sequence the cut left unfinished.
qsizetype unfinishedTail(const QByteArray& bytes)
{
    // Steps back from the end to the last byte that is not a continuation byte. Four steps are
    // enough, as no UTF-8 sequence is longer.
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, n); ++back) {
        const auto byte = uchar(bytes[n - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        // The top bits of a lead byte tell how long its sequence should be, and back is how many
        // of those bytes are there. For E2 82, cut from E2 82 AC, the lead is found at back 2 with
        // 3 wanted, so 2 is returned; the whole sequence gives 0. A byte that cannot lead counts
        // as length 1 and is left for the decoder to judge.
        const int wanted = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return back < wanted ? back : 0;
    }
    // Reached for empty input, or when all the bytes looked at are continuation bytes. Nothing is
    // cut then.
    return 0;
}

QFont displayFont(const views::Look& look, double px, int weight)
{
    theme::TextStyle style;
    style.weight = weight;
    style.display = true;
    QFont font = style.font(look.scale.px(px));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* makeNote(const views::Look& look, const QString& text, QWidget* parent)
{
    QLabel* note = makeSheetNote(look, 13, look.colors.textMuted, QMargins(24, 24, 24, 24), parent);
    note->setFont(displayFont(look, 13, QFont::Normal));
    note->setText(text);
    return note;
}

// Selectable, never editable, in our colours, with the line height asked.
QPlainTextEdit* makeTextView(const views::Look& look, const QFont& font, quint32 ink, QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    // setReadOnly() sets interaction flags of its own, so this wider set, which adds selection by
    // keyboard, has to come after it.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(font);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette pal = view->palette();
    // The transparent base, together with the viewport not filling itself below, lets the panel
    // behind show through the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, theme::color(ink));
    pal.setColor(QPalette::Highlight, theme::withOpacity(look.colors.accent, 0.3));
    pal.setColor(QPalette::HighlightedText, theme::color(look.colors.text));
    view->setPalette(pal);
    view->viewport()->setAutoFillBackground(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin thumb in the border colour, no arrows: the app's look, not the platform's.
    view->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(theme::color(look.colors.border).name()));
    return view;
}

// Formats the blocks that are in the document now, so it has to run after setPlainText(). A factor
// of 1.5 becomes 150 percent, and merging leaves the other block properties alone.
void setLineHeight(QPlainTextEdit* view, double factor)
{
    QTextBlockFormat format;
    format.setLineHeight(factor * 100, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}

QString clock(qint64 ms) { return inspector::voiceClock(ms); }

} // namespace

// ---- readers ----

QString readTextPreview(const QString& path)
{
    QFile file(path);
    // isFile() turns away folders and missing paths before an open is tried.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return s(kNotText);
    QByteArray bytes = file.read(kMostTextBytes);
    if (file.error() != QFileDevice::NoError)
        return s(kNotText);
    // One byte past the limit is asked for, which tells a file of exactly the limit from a longer
    // one.
    char next = 0;
    const bool more = file.getChar(&next);
    // A sequence the limit cut in two is dropped; any other bad byte fails.
    if (more)
        bytes.chop(unfinishedTail(bytes));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a proxy that converts when it becomes a QString, so the error state can be
    // asked for only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return s(kNotText);
    // Text within both limits is returned whole and without the ellipsis. A file over the byte
    // limit gets the ellipsis even when its characters are within theirs.
    if (!more && text.size() <= kMostTextChars)
        return text;
    qsizetype cut = std::min(kMostTextChars, text.size());
    // Characters outside the basic plane take two UTF-16 units. If the cut falls between them, the
    // first half is dropped too, so the preview does not end in half a character.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + s("\n\n\u2026");
}

QString readPdfPreview(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return s(kBadPdf);
    const int pages = document.pageCount();
    if (pages <= 0)
        return s(kBadPdf);
    QString out;
    // Each page read adds a line break, even one without text, so the text of two pages does not
    // run together. The trim below removes what that leaves at both ends.
    for (int page = 0; page < std::min(kMostPdfPages, pages); ++page) {
        const QString text = document.getAllText(page).text();
        if (!text.trimmed().isEmpty())
            out += text;
        out += QLatin1Char('\n');
    }
    out = out.trimmed();
    // This test comes before the page notice is added. The other way round, a long scan would
    // count as text because of the notice alone.
    if (out.isEmpty())
        return s(kScan);
    if (pages > kMostPdfPages)
        out += s("\n\n\u2026 (first ") + QString::number(kMostPdfPages) + s(" of ") + QString::number(pages) + s(" pages)");
    return out;
}

QImage decodePreviewImage(const QString& path)
{
    QImageReader reader(path);
    // The limit is static in QImageReader, so setting it here sets it for the whole process. It
    // has to be in place before read().
    reader.setAllocationLimit(kImageMegabytes);
    // Applies the orientation stored in the picture, so a photo taken sideways comes out upright.
    // A failed read gives a null image, which readImage() tests for.
    reader.setAutoTransform(true);
    return reader.read();
}

// ---- sound ----

AudioPreview::AudioPreview(QString path, std::unique_ptr<media::ClipPlayer> player, const views::Look& look,
                           QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_player(std::move(player)), m_look(look)
{
    setObjectName(s("AudioPreview"));
    setCursor(Qt::PointingHandCursor);
    // The player may be null when there is no factory to make one. The widget still paints its
    // button, and a press does nothing.
    if (m_player) {
        connect(m_player.get(), &media::ClipPlayer::finished, this, [this] {
            m_playing = false;
            update();
        });
        // A sound that cannot play says so under its button.
        connect(m_player.get(), &media::ClipPlayer::failed, this, [this] {
            m_playing = false;
            // Forgetting the load makes the next press open the file again instead of resuming a
            // player that failed.
            m_loaded = false;
            m_error = s("That sound could not be played.");
            update();
        });
    }
}

// Stops the sound while the members that the connected slots write to still exist.
AudioPreview::~AudioPreview()
{
    if (m_player)
        m_player->stop();
}

// A circle of radius 28 in the middle. The hit test in mouseReleaseEvent() uses the same 28, so
// the corners of this box do not count.
QRectF AudioPreview::button() const { return {width() / 2.0 - 28, height() / 2.0 - 28, 56, 56}; }

void AudioPreview::toggle()
{
    if (!m_player)
        return;
    if (m_playing) {
        m_player->pause();
        m_playing = false;
    } else {
        // A clip played to its end, or never opened, starts from the file
        // again; a paused one goes on.
        if (!m_loaded || (m_player->duration() > 0 && m_player->position() >= m_player->duration())) {
            // A length of 0 does not count as played to the end, or a clip of unknown length would
            // be loaded again on every press. With a length of 5000, position 5000 loads again and
            // 3000 resumes.
            m_player->load(m_path);
            m_loaded = true;
        }
        // Has to be cleared before play(). If the player reports a failure from inside that call,
        // the slot fills m_error again, and the line after it then leaves m_playing false.
        m_error.clear();
        m_player->play();
        m_playing = m_error.isEmpty();
    }
    update();
}

void AudioPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = button();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(m_look.colors.accent));
    p.drawEllipse(box);
    inspector::paintGlyphAt(p, box.center(), 28, Glyph(m_playing ? 0xe034 : 0xe037), theme::color(m_look.colors.background));
    if (!m_error.isEmpty())
        views::drawLine(p, QRectF(24, box.bottom() + 16, width() - 48, 24), m_error, m_look.font(13),
                        theme::color(m_look.colors.textMuted), Qt::AlignCenter);
}

void AudioPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && QLineF(event->position(), button().center()).length() <= 28)
        toggle();
}

// ---- video ----

VideoPreview::VideoPreview(QString path, std::shared_ptr<media::VideoPlayer> player, const views::Look& look,
                           QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_player(std::move(player)), m_look(look)
{
    setObjectName(s("VideoPreview"));
    if (m_player) {
        // The signals are connected before open() starts, so an early frame or length is not
        // missed. The empty qOverload picks the update() without arguments.
        connect(m_player.get(), &media::VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
        connect(m_player.get(), &media::VideoPlayer::positionChanged, this, qOverload<>(&QWidget::update));
        connect(m_player.get(), &media::VideoPlayer::durationChanged, this, qOverload<>(&QWidget::update));
        connect(m_player.get(), &media::VideoPlayer::playingChanged, this, qOverload<>(&QWidget::update));
        fireAndLog(s("opening a video"), open());
    }
}

// The player is shared, and a suspended open() may hold it too. It is therefore disposed of here
// by name instead of waiting for the last owner to let go.
VideoPreview::~VideoPreview()
{
    if (m_player && !m_player->disposed())
        m_player->dispose();
}

Task<void> VideoPreview::open()
{
    QPointer<VideoPreview> self(this);
    // This copy keeps the player alive for the await even if the widget, and with it m_player, is
    // destroyed meanwhile.
    const std::shared_ptr<media::VideoPlayer> player = m_player;
    bool failed = false;
    try {
        co_await player->open(m_path);
    } catch (...) {
        // The failure is turned into a flag, so paintEvent() can say so in the picture area and
        // the exception goes no further.
        failed = true;
    }
    if (!self)
        co_return;
    // Until this point both flags are unset: the play button is dim, presses do nothing and no
    // error text shows.
    self->m_opened = !failed;
    self->m_failed = failed;
    self->update();
}

// No playing flag is kept here. The player is asked each time, and its playingChanged signal
// brings the repaint.
void VideoPreview::togglePlay()
{
    if (!m_player || !m_opened)
        return;
    if (m_player->playing())
        m_player->pause();
    else
        m_player->play();
}

QRectF VideoPreview::controls() const { return {0, height() - 40.0, double(width()), 40}; }
QRectF VideoPreview::playButton() const { return {8, height() - 36.0, 32, 32}; }
// Starts after the play button and leaves 150 at the right for the time and the full screen
// button. At a width of 600 the bar runs from 52 to 450, the time from 460 to 560 and the button
// from 564 to 596.
QRectF VideoPreview::bar() const { return {52, height() - 22.0, width() - 52 - 150.0, 4}; }
QRectF VideoPreview::fullScreenButton() const { return {width() - 36.0, height() - 36.0, 32, 32}; }

// It is the window around the preview that changes, not the preview itself. A preview that is its
// own window is left alone.
void VideoPreview::toggleFullScreen()
{
    QWidget* dialog = window();
    if (!dialog || dialog == this)
        return;
    if (dialog->isFullScreen())
        dialog->showNormal();
    else
        dialog->showFullScreen();
}

void VideoPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    const QRectF picture(0, 0, width(), height() - 44.0);
    p.fillRect(picture, Qt::black);
    const QImage frame = m_player ? m_player->frame() : QImage();
    if (!frame.isNull()) {
        QSizeF size = frame.size();
        // The frame keeps its shape and is centred on black. A 1280 by 720 frame in an area of 640
        // by 400 becomes 640 by 360, with 20 of black above and below.
        size.scale(picture.size(), Qt::KeepAspectRatio);
        const QRectF target(picture.center() - QPointF(size.width() / 2, size.height() / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, frame);
    } else if (m_failed) {
        views::drawLine(p, picture, s("That video could not be played."), m_look.font(13), theme::color(c.textMuted),
                        Qt::AlignCenter);
    }
    const bool playing = m_player && m_player->playing();
    const QRectF play = playButton();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(c.accent, m_opened ? 1.0 : 0.3));
    p.drawEllipse(play);
    inspector::paintGlyphAt(p, play.center(), 18, Glyph(playing ? 0xe034 : 0xe037), theme::color(c.background));
    const QRectF track = bar();
    p.setBrush(theme::color(c.border));
    p.drawRoundedRect(track, 2, 2);
    const qint64 duration = m_player ? m_player->duration() : 0;
    const qint64 position = m_player ? m_player->position() : 0;
    // The length is 0 while it is unknown, and dividing by it has to be avoided. The clamp keeps
    // the filled part inside the track if the position runs past the end.
    if (duration > 0) {
        const double done = std::clamp(double(position) / double(duration), 0.0, 1.0);
        p.setBrush(theme::color(c.accent));
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * done, track.height()), 2, 2);
    }
    const QRectF time(track.right() + 10, height() - 40.0, 100, 40);
    const QFont font = tabularFont(m_look.scale.px(11), QFont::Normal);
    views::drawLine(p, time, clock(position) + s(" / ") + clock(duration), font, theme::color(c.textMuted));
    const bool full = window() && window() != this && window()->isFullScreen();
    inspector::paintGlyphAt(p, fullScreenButton().center(), 20, Glyph(full ? 0xe5d1 : 0xe5d0), theme::color(c.textMuted));
}

void VideoPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_player || !m_opened)
        return;
    const QPointF at = event->position();
    // The order matters: this button lies inside the control strip, so it is tested first. Next
    // come the play button and the picture above the strip, which both toggle playback, and what
    // is left of the strip can only seek.
    if (fullScreenButton().contains(at)) {
        toggleFullScreen();
        return;
    }
    if (playButton().contains(at) || !controls().contains(at)) {
        togglePlay();
        return;
    }
    // The bar is just 4 high, so 10 is added above and below to make it easier to hit. With the
    // bar from 52 to 450, a press at 251 is half way and seeks a 60000 ms video to 30000.
    const QRectF track = bar().adjusted(0, -10, 0, 10);
    if (track.contains(at) && m_player->duration() > 0)
        m_player->seek(qint64((at.x() - track.left()) / track.width() * double(m_player->duration())));
}

// ---- picture ----

ImagePreview::ImagePreview(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
{
    setObjectName(s("ImagePreview"));
    setCursor(Qt::OpenHandCursor);
}

// The scale at zoom 1. The 1.0 in the minimum keeps a small picture at its own size, while one of
// 4000 by 3000 in 800 by 600 gives 0.2. With no picture or no area it returns 1, so callers may
// divide by it.
double ImagePreview::fitted() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1;
    return std::min({1.0, double(width()) / m_image.width(), double(height()) / m_image.height()});
}

void ImagePreview::clampPan()
{
    const double scale = fitted() * m_zoom;
    // Half of what sticks out is how far the picture may move either way. At 1000 wide in an 800
    // wide widget that is 100 to each side. A picture that fits has nothing to spare and stays
    // centred.
    const double spareX = std::max(0.0, (m_image.width() * scale - width()) / 2);
    const double spareY = std::max(0.0, (m_image.height() * scale - height()) / 2);
    m_pan = {std::clamp(m_pan.x(), -spareX, spareX), std::clamp(m_pan.y(), -spareY, spareY)};
}

void ImagePreview::zoomBy(double factor, QPointF about)
{
    // Zoom 1 is the fitted size and the lowest allowed. As fitted() is at most 1, the upper bound
    // is at least 6 and the clamp's range is valid.
    const double next = std::clamp(m_zoom * factor, 1.0, kMostZoom / fitted());
    const QPointF centre = QPointF(width(), height()) / 2 + m_pan;
    // The point under the pointer stays there.
    const QPointF fromCentre = about - centre;
    // The pointer's distance from the centre grows by next / m_zoom, so the centre moves back by
    // the difference. Going from 1 to 2 with the pointer 100 to the right shifts the pan by -100,
    // and the point is then 200 from the centre. It uses the clamped next and the old m_zoom, so
    // there is no drift at the limits and m_zoom has to be set afterwards.
    m_pan += fromCentre - fromCentre * (next / m_zoom);
    m_zoom = next;
    clampPan();
    update();
}

void ImagePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = fitted() * m_zoom;
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    const QPointF centre = QPointF(width(), height()) / 2 + m_pan;
    p.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), m_image);
}

void ImagePreview::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, which gives a factor of about 1.2. Turning back gives the
    // inverse, so one notch up and one down cancel out.
    zoomBy(std::pow(1.0015, event->angleDelta().y()), event->position());
}

void ImagePreview::mousePressEvent(QMouseEvent* event) { m_dragFrom = event->position(); }

void ImagePreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The pan takes the step since the last event, and m_dragFrom then moves along. Without that
    // update the whole distance would be added again on every move.
    m_pan += event->position() - m_dragFrom;
    m_dragFrom = event->position();
    clampPan();
    update();
}

// ---- the viewer ----

FileViewer::FileViewer(QWidget* context, QString path) : PaletteSheet(context), m_path(std::move(path))
{
    setObjectName(s("FileViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    const QFileInfo info(m_path);
    // A missing file gets the note alone, without a name above it. The layout is already set,
    // which showNote() relies on.
    if (!info.exists()) {
        m_missing = true;
        showNote(s(kGone));
        return;
    }
    QLabel* name = makePlainLabel(displayFont(look(), 15, QFont::Bold), look().colors.text, this);
    // The width allowed for the name is the panel's maximum less the 16 margin on both sides.
    // Longer names end in an ellipsis.
    name->setText(QFontMetrics(name->font()).elidedText(info.fileName(), Qt::ElideRight, kPanelMaxWidth - 32));
    layout->addWidget(name);
    layout->addSpacing(10);
    switch (models::FilePreviews::of(m_path)) {
    case models::PreviewKind::image:
        fireAndLog(s("decoding a picture"), readImage());
        break;
    case models::PreviewKind::text:
        fireAndLog(s("reading a text file"), readText(false));
        break;
    case models::PreviewKind::pdfText:
        fireAndLog(s("reading a PDF"), readText(true));
        break;
    case models::PreviewKind::audio: {
        const media::ClipPlayerFactory make = container().read(state::clipPlayerFactoryProvider);
        // The factory may be empty. The preview then gets a null player, which it accepts.
        m_body = new AudioPreview(m_path, make ? make() : nullptr, look(), this);
        layout->addWidget(m_body, 1);
        break;
    }
    case models::PreviewKind::video: {
        const media::VideoPlayerFactory make = container().read(state::canvasVideoPlayerFactoryProvider);
        m_body = new VideoPreview(m_path, make ? std::shared_ptr<media::VideoPlayer>(make()) : nullptr, look(), this);
        layout->addWidget(m_body, 1);
        break;
    }
    case models::PreviewKind::none:
        showNote(models::FilePreviews::cannotShow(info.size(), m_path));
        break;
    }
}

// The 32 is the top and bottom margin of 16 each. The dialog takes this as its size.
QSize FileViewer::sizeHint() const { return {kPanelMaxWidth, kViewerHeight + 32}; }

QString FileViewer::shownText() const { return m_text; }

// Deleting the old body also takes it out of the layout, so the column does not hold two. The
// layout has to exist before the first call. m_text follows what is shown, for shownText().
void FileViewer::showNote(const QString& text)
{
    delete m_body;
    m_text = text;
    m_body = makeNote(look(), text, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body, 1);
}

Task<void> FileViewer::readImage()
{
    QPointer<FileViewer> self(this);
    m_pending = true;
    showNote(s(kReading));
    // The worker gets its own copy of the path and does not touch the viewer, which may be
    // destroyed while the file is being decoded.
    const QString path = m_path;
    const QImage image = co_await offThread([path] { return decodePreviewImage(path); });
    // The dialog may have been closed during the decode, and then there is no widget left to fill.
    if (!self)
        co_return;
    self->m_pending = false;
    if (image.isNull()) {
        self->showNote(s(kBadImage));
        co_return;
    }
    delete self->m_body;
    // A picture has no text, so the "Reading" note must not stay behind as the shown text.
    self->m_text.clear();
    self->m_body = new ImagePreview(image, self);
    static_cast<QVBoxLayout*>(self->layout())->addWidget(self->m_body, 1);
}

Task<void> FileViewer::readText(bool pdf)
{
    QPointer<FileViewer> self(this);
    m_pending = true;
    showNote(s(kReading));
    const QString path = m_path;
    // Both readers return their error messages as ordinary text, so a failure goes through the
    // same path and appears in the text view.
    const QString text = co_await offThread([path, pdf] { return pdf ? readPdfPreview(path) : readTextPreview(path); });
    if (!self)
        co_return;
    self->m_pending = false;
    delete self->m_body;
    self->m_text = text;
    const views::Look& look = self->look();
    // The caption and the text view share one parent widget, so m_body stays a single widget that
    // can be deleted in one go.
    auto* body = new QWidget(self);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPlainTextEdit* view = nullptr;
    if (pdf) {
        QLabel* caption = makePlainLabel(look.font(11), look.colors.textFaint, body);
        caption->setText(s(kPdfCaption));
        column->addWidget(caption);
        column->addSpacing(8);
        view = makeTextView(look, look.font(13), look.colors.text, body);
    } else {
        QFont mono = look.font(12);
        // The families are tried in this order, and the style hint asks for a fixed-width font if
        // none of them is installed.
        mono.setFamilies({s("monospace"), s("Consolas"), s("Courier New")});
        mono.setStyleHint(QFont::Monospace);
        view = makeTextView(look, mono, look.colors.text, body);
    }
    view->setPlainText(text);
    // Comes after setPlainText(), because the line height is set on the blocks that exist at that
    // moment.
    setLineHeight(view, pdf ? 1.5 : 1.45);
    column->addWidget(view, 1);
    self->m_body = body;
    static_cast<QVBoxLayout*>(self->layout())->addWidget(body, 1);
}

namespace {

// The modal dialog: the palette's panel around the viewer; Escape or a
// press outside it closes it.
class FileViewerDialog : public views::DialogFrame {
    Q_OBJECT

public:
    FileViewerDialog(QWidget* context, QString path) : views::DialogFrame(context->window(), 16)
    {
        setObjectName(s("FileViewerDialog"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_viewer = new FileViewer(context, std::move(path));
        auto* shell = new PaletteShell(m_viewer, this);
        layout->addWidget(shell);
        const QSize size = m_viewer->sizeHint();
        resize(size);
        if (QWidget* window = context->window()) {
            // The dialog is a window of its own, so its place is given in screen coordinates: the
            // middle of the context's window less half the dialog's size.
            const QPoint centre = window->mapToGlobal(window->rect().center());
            move(centre - QPoint(size.width() / 2, size.height() / 2));
        }
        // A filter on the application sees events meant for other windows too, which is how a
        // press outside the dialog is noticed. The destructor removes it first, so it is not
        // called on a dialog that is partly destroyed.
        qApp->installEventFilter(this);
    }
    ~FileViewerDialog() override { qApp->removeEventFilter(this); }
    FileViewer* viewer() const { return m_viewer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && isVisible()) {
            // Events also pass through here for objects that are not widgets. The cast gives null
            // for those, and they go on untouched.
            auto* widget = qobject_cast<QWidget*>(watched);
            // Menus and tooltips of the viewer's own widgets are windows of their own.
            const bool popup = widget && (widget->window()->windowType() == Qt::Popup ||
                                          widget->window()->windowType() == Qt::ToolTip);
            if (widget && !popup && widget->window() != this) {
                reject();
                // Swallows the press, so it closes the dialog without also acting on the widget
                // under the pointer.
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    FileViewer* m_viewer;
};

} // namespace

Task<void> showFileViewer(QWidget* context, QString path)
{
    if (!context)
        co_return;
    auto* dialog = new FileViewerDialog(context, std::move(path));
    // The dialog deletes itself once closed, so the pointer must not be used after the await
    // below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the event loop is not nested. The await then holds
    // this task until the dialog is answered.
    dialog->open();
    co_await views::DialogAnswer(dialog);
}

} // namespace tavrin::widgets::palette

#include "file_viewer.moc"
