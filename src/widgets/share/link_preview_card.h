#pragma once

// A web address as a small card with the page's site, title, description and
// picture, from the web API's preview of it; the bare address as a link
// while there is no preview.

#include "models/online/web_api_records.h"
#include "platform/base/async.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets {

class LinkPreviewCard : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kRadius = 10;
    static constexpr int kPadding = 10;
    static constexpr int kThumbWidth = 96;
    static constexpr int kThumbHeight = 72;
    static constexpr int kThumbRadius = 6;
    static constexpr int kThumbGap = 10;
    static constexpr int kDescriptionGap = 3;
    static constexpr double kDescriptionLineHeight = 1.35;

    using Opener = std::function<void(const QString& address)>;
    using ImageLoader = std::function<Task<std::optional<QImage>>(QString address)>;

    explicit LinkPreviewCard(QString address, QWidget* parent = nullptr);
    ~LinkPreviewCard() override;

    // Tests catch what a tap opens, and serve the pictures. By default a
    // tap goes through openLink, so only http and https addresses leave.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    void setImageLoader(ImageLoader loader) { m_loader = std::move(loader); }

    const QString& address() const { return m_address; }
    const std::optional<models::LinkPreview>& preview() const { return m_preview; }
    bool showsThumbnail() const { return m_preview && !m_thumbnail.isNull(); }

    struct Layout {
        QRect card;
        QRect site;        // empty when the site is not shown
        QRect title;
        QRect description; // empty when not shown
        QRect thumbnail;   // empty without a loaded picture
        QStringList titleLines;
        QStringList descriptionLines;
    };
    // Where everything goes at a width; only with a preview.
    Layout layoutFor(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What a tap does: opens the preview's own address, else the typed one.
    void press();
    const theme::TavrixColors& colors() const { return m_colors; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadThumbnail(const QString& image);

    QString m_address;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    Opener m_opener;
    ImageLoader m_loader;
    std::optional<models::LinkPreview> m_preview;
    QString m_thumbnailFor; // the image address asked for
    QImage m_thumbnail;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tavrin::widgets
