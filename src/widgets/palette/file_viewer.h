#pragma once

// The file viewer: one stored file shown in place, in a modal dialog built
// from the palette's panel. A picture to zoom into (up to 6×), the text of
// a text or code file, the text of a PDF's first ten pages, a play button
// for a sound, a player for a video, or a short note when the file cannot
// be shown. Escape or a click outside closes it, which stops any playback.

#include "platform/base/async.h"
#include "widgets/palette/palette_shell.h"

#include <QImage>
#include <QString>

#include <memory>

namespace tavrin::media {
class ClipPlayer;
class VideoPlayer;
} // namespace tavrin::media

namespace tavrin::widgets::palette {

inline constexpr int kViewerHeight = 420;
// Texts longer than this many characters are cut with "\n\n…".
inline constexpr qsizetype kMostTextChars = 200'000;
// No more than this is read of a text file: enough for the characters
// shown in any encoding, and a large log is never read whole.
inline constexpr qint64 kMostTextBytes = 800'000;
inline constexpr int kMostPdfPages = 10;

// What the viewer shows of a text or PDF file; failures come back as the
// fixed texts. Both block: the viewer runs them off the UI thread.
QString readTextPreview(const QString& path);
QString readPdfPreview(const QString& path);
// The picture, or a null image when it cannot be decoded (within the
// reader's allocation bound).
QImage decodePreviewImage(const QString& path);

// The round play or pause button of a sound.
class AudioPreview : public QWidget {
    Q_OBJECT

public:
    AudioPreview(QString path, std::unique_ptr<media::ClipPlayer> player, const views::Look& look, QWidget* parent);
    ~AudioPreview() override;
    bool playing() const { return m_playing; }
    // What is said under the button when the sound could not be played.
    QString errorText() const { return m_error; }
    void toggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF button() const;

    QString m_path;
    std::unique_ptr<media::ClipPlayer> m_player;
    views::Look m_look;
    bool m_playing = false;
    bool m_loaded = false;
    QString m_error;
};

// The video's picture fitted in black with our own controls under it: play
// or pause, the position bar (a click seeks), the time and full screen.
class VideoPreview : public QWidget {
    Q_OBJECT

public:
    VideoPreview(QString path, std::shared_ptr<media::VideoPlayer> player, const views::Look& look, QWidget* parent);
    ~VideoPreview() override;
    media::VideoPlayer* player() const { return m_player.get(); }
    bool opened() const { return m_opened; }
    void togglePlay();
    // The viewer fills the screen, or goes back.
    void toggleFullScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Task<void> open();
    QRectF fullScreenButton() const;
    QRectF controls() const;
    QRectF playButton() const;
    QRectF bar() const;

    QString m_path;
    std::shared_ptr<media::VideoPlayer> m_player;
    views::Look m_look;
    bool m_opened = false;
    bool m_failed = false;
};

// The zoom-and-pan view of a picture: fitted at first, the wheel zooms
// about the pointer between fitted and 6×, a drag pans.
class ImagePreview : public QWidget {
    Q_OBJECT

public:
    ImagePreview(QImage image, QWidget* parent);
    double zoom() const { return m_zoom; }
    void zoomBy(double factor, QPointF about);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double fitted() const;
    void clampPan();

    QImage m_image;
    double m_zoom = 1; // over the fitted scale
    QPointF m_pan;
    QPointF m_dragFrom;
};

// The viewer's content.
class FileViewer : public PaletteSheet {
    Q_OBJECT

public:
    FileViewer(QWidget* context, QString path);
    const QString& path() const { return m_path; }
    // The note or the text shown now ("" for a picture, a sound, a video).
    QString shownText() const;
    bool pending() const { return m_pending; }
    QSize sizeHint() const override;

private:
    void showNote(const QString& text);
    QWidget* body();
    Task<void> readText(bool pdf);
    Task<void> readImage();

    QString m_path;
    QWidget* m_body = nullptr;
    QString m_text;
    bool m_pending = false;
    bool m_missing = false;
};

Task<void> showFileViewer(QWidget* context, QString path);

} // namespace tavrin::widgets::palette
