#pragma once

// The blocks that hold files: a picture, a gallery of pictures, any file and
// a voice clip. Picked files are first copied into the attachment store, so
// a block refers to the app's own copy; whether a file is there is asked
// again at every build, and a gone file shows its missing state, never an
// error.

#include "models/pages/page_block.h"
#include "platform/base/async.h"
#include "widgets/inspector/page_blocks/painted_editor.h"

#include <QImage>
#include <QPointer>

#include <memory>

namespace tavrin::widgets::inspector {
class VoiceNoteSection;
}

namespace tavrin::widgets::page_blocks {

using inspector::VoiceNoteSection;

class GhostButton;

namespace files {
// What a picture area is drawn high: its height, or 220 when 0 or less.
double pictureHeight(const models::PageImage& image);
// Pictures decode at twice the display height, rounded.
int decodeHeight(double displayHeight);
// A gallery's thumbnail side: the picture height (220 when 0 or less)
// clamped to 80 .. 160.
double thumbSize(double height);
// The file at the path decoded at that height (keeping its shape), or a
// null image when it is missing or no picture.
QImage decodePicture(const QString& path, int height);
// The second line of a file card whose file is gone.
QString missingText(const QString& path);
inline const QStringList& pictureExtensions()
{
    static const QStringList list{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    return list;
}
} // namespace files

// A picture fitted into its box with rounded corners, decoded off the UI
// thread; the missing view when the file is gone or no picture.
class PictureArea : public QWidget {
    Q_OBJECT

public:
    struct Look {
        double radius = 8;
        double iconSize = 20;
        QString missingText; // none on thumbnails
        theme::TavrixColors colors;
    };
    explicit PictureArea(QWidget* parent);
    void setPicture(const QString& path, models::PageImageFit fit, double displayHeight, Look look);

    const QString& path() const { return m_path; }
    int decodedHeight() const { return m_decodeHeight; }
    // Decoding has answered, and with what.
    bool settled() const { return m_settled; }
    bool missing() const { return m_settled && m_image.isNull(); }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void load();

    QString m_path;
    models::PageImageFit m_fit = models::PageImageFit::contain;
    int m_decodeHeight = 0;
    Look m_look;
    QImage m_image;
    bool m_settled = false;
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};

class ImageBlockEditor : public PaintedEditor {
    Q_OBJECT

public:
    ImageBlockEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~ImageBlockEditor() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    GhostButton* chooseButton() const { return m_choose; }
    GhostButton* replaceButton() const { return m_replace; }
    PictureArea* picture() const { return m_picture; }
    BlockField* captionField() const { return m_caption; }
    Task<void> pick();

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:
    bool empty() const { return m_block.image.path.trimmed().isEmpty(); }

    GhostButton* m_choose;
    PictureArea* m_picture;
    BlockField* m_caption;
    GhostButton* m_replace;
};

class GalleryThumb : public QWidget {
    Q_OBJECT

public:
    GalleryThumb(std::function<void()> onRemove, QWidget* parent);
    void setThumb(const QString& path, double side, const theme::TavrixColors& colors);
    PictureArea* picture() const { return m_picture; }
    TapGlyph* removeButton() const { return m_remove; }

private:
    PictureArea* m_picture;
    TapGlyph* m_remove;
};

class GalleryEditor : public PaintedEditor {
    Q_OBJECT

public:
    GalleryEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    GhostButton* chooseButton() const { return m_choose; }
    GhostButton* addButton() const { return m_add; }
    const QList<GalleryThumb*>& thumbs() const { return m_thumbs; }
    Task<void> pick();
    void removeAt(int index);

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:

    GhostButton* m_choose;
    GhostButton* m_add;
    QList<GalleryThumb*> m_thumbs;
};

// The card of a file block: icon, name, the missing line, a remove button.
class FileCard : public QWidget {
    Q_OBJECT

public:
    FileCard(std::function<void()> onRemove, QWidget* parent);
    void setFile(const QString& path, const theme::TavrixColors& colors);
    const QString& path() const { return m_path; }
    bool exists() const { return m_exists; }
    QString name() const;
    QString missingLine() const;
    TapGlyph* removeButton() const { return m_remove; }
    // A tap on the card: the file shown in the file manager while it is there.
    void tap();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_path;
    bool m_exists = false;
    theme::TavrixColors m_colors;
    TapGlyph* m_remove;
};

class FileEditor : public PaintedEditor {
    Q_OBJECT

public:
    FileEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~FileEditor() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    GhostButton* chooseButton() const { return m_choose; }
    FileCard* card() const { return m_card; }
    BlockField* captionField() const { return m_caption; }
    Task<void> pick();

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:
    QString path() const { return m_block.links.value(0); }

    GhostButton* m_choose;
    FileCard* m_card;
    BlockField* m_caption;
};

// Shows the clip's file name over its caption; recording comes with the
// inspector's voice note section.
class VoiceClipEditor : public PaintedEditor {
    Q_OBJECT

public:
    VoiceClipEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~VoiceClipEditor() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    BlockField* captionField() const { return m_caption; }
    VoiceNoteSection* voiceSection() const { return m_voice; }
    // The clip's path: the first link, or none.
    std::optional<QString> clipPath() const;
    QString shownName() const;
    // What the voice note section reports: a new clip, or none once deleted.
    void clipChanged(const std::optional<QString>& path);

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:
    // The block as last shown or changed, for a clip reported after the editor went.
    std::shared_ptr<models::PageBlock> m_latest;
    VoiceNoteSection* m_voice;
    BlockField* m_caption;
};

} // namespace tavrin::widgets::page_blocks
