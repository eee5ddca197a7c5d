/*
 * Shows a web address as an underlined link or, once its preview arrives, as a rounded card with
 * text and an optional picture. rebuild() watches the colours and the preview, and a changed
 * picture address starts an asynchronous load that ends in m_thumbnail. Painting, height and hit
 * testing of the card all take their rectangles from layoutFor(), so they agree with each other.
 * m_thumbnailFor names the picture wanted now, and the shared m_alive flag tells a late load
 * whether the card still exists.
 */
#include "widgets/share/link_preview_card.h"

#include "platform/net/http_client.h"
#include "platform/net/online_addresses.h"
#include "state/online/web_api.h"
#include "theme/app_colors.h"
#include "widgets/common/open_link.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {

constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
constexpr int kImageTimeoutMs = 12'000;

// Starts from the widget's font and replaces size, weight and underline. Measuring and painting
// must use the same helper below, or the text no longer fits its rectangle.
QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal, bool underline = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setUnderline(underline);
    return font;
}

QFont linkFont(const QFont& base) { return pixelFont(base, 13, QFont::Normal, true); }
QFont siteFont(const QFont& base) { return pixelFont(base, 11); }
QFont titleFont(const QFont& base) { return pixelFont(base, 13, QFont::DemiBold); }
QFont descriptionFont(const QFont& base) { return pixelFont(base, 12); }

// 12 x 1.35 = 16.2, so lines are 16 pixels apart. The 12 is the pixel size in descriptionFont();
// change both together.
int descriptionLineHeight() { return int(std::lround(12 * LinkPreviewCard::kDescriptionLineHeight)); }

// The text broken into at most maxLines lines of the width, the last one
// ellipsised when text is left over.
QStringList wrapped(const QString& raw, const QFont& font, int width, int maxLines)
{
    QStringList out;
    // Line breaks and runs of spaces become single spaces, so the page's own breaks cannot add
    // lines. Blank text gives no lines and so takes no height.
    const QString text = raw.simplified();
    if (text.isEmpty() || width <= 0)
        return out;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set first: only then do textStart() and textLength() describe a broken
        // line.
        line.setLineWidth(width);
        // The last allowed line takes the whole remaining text, not just its own stretch. With
        // maxLines 2 that is everything after the first line, which elidedText() leaves unchanged
        // if it fits.
        if (out.size() == maxLines - 1) {
            out.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

Task<std::optional<QImage>> fetchImage(QString address)
{
    const QUrl url(address);
    if (!net::isUsableBase(url))
        co_return std::nullopt;
    // Held by the coroutine, so the client lives until the awaited reply is in.
    const auto client = std::make_shared<net::QtHttpClient>();
    net::HttpRequest request;
    request.url = url;
    const net::HttpLimits limits{kImageTimeoutMs, kImageTimeoutMs, kMaxImageBytes};
    try {
        const net::HttpResponse response = co_await client->send(std::move(request), limits);
        QImage image;
        // Only a complete 2xx reply is decoded. Any other status, a body over the limit or data Qt
        // cannot read as an image falls through to the empty result.
        if (response.status >= 200 && response.status <= 299 && !response.bodyTooLarge
            && image.loadFromData(response.body))
            co_return image;
    } catch (...) {
        // no picture: the card shows none
    }
    co_return std::nullopt;
}

} // namespace

LinkPreviewCard::LinkPreviewCard(QString address, QWidget* parent)
    : ConsumerWidget(parent), m_address(std::move(address)),
      m_opener([this](const QString& opened) { openLink(this, opened); }), m_loader(&fetchImage)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets a parent layout ask heightForWidth(), since the height depends on how the text wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Running loads hold their own reference to this flag, so they can still read it after the card is
// gone.
LinkPreviewCard::~LinkPreviewCard() { *m_alive = false; }

void LinkPreviewCard::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const AsyncValue<std::optional<models::LinkPreview>> value = watch(state::linkPreviewProvider(m_address));
    std::optional<models::LinkPreview> preview;
    // Loading and failure both count as no preview, so the card falls back to the bare link.
    if (value.hasValue() && !value.hasError())
        preview = value.value();
    if (preview != m_preview) {
        m_preview = std::move(preview);
        // Only a changed picture address reloads; new text with the same picture keeps the loaded
        // image. Losing the preview clears both picture and address.
        if (!m_preview || m_preview->image.value_or(QString()) != m_thumbnailFor) {
            m_thumbnail = QImage();
            m_thumbnailFor = m_preview ? m_preview->image.value_or(QString()) : QString();
            // The address is stored before the load starts because the load compares against it
            // when it finishes.
            if (!m_thumbnailFor.isEmpty())
                loadThumbnail(m_thumbnailFor);
        }
        updateGeometry();
    }
    update();
}

void LinkPreviewCard::loadThumbnail(const QString& image)
{
    if (!m_loader)
        return;
    // Everything the coroutine needs is passed as a parameter, which its frame keeps; captures
    // would die with the lambda when this function returns. The address is copied because `image`
    // refers to m_thumbnailFor, which may change during the wait.
    auto run = [](QPointer<LinkPreviewCard> self, std::shared_ptr<bool> alive, ImageLoader loader,
                  QString address) -> Task<void> {
        const std::optional<QImage> picture = co_await loader(address);
        // A result for an address no longer wanted is dropped, so a slow old load cannot replace a
        // newer picture.
        if (!*alive || !self || self->m_thumbnailFor != address || !picture || picture->isNull())
            co_return;
        self->m_thumbnail = *picture;
        self->updateGeometry();
        self->update();
    };
    fireAndLog(QStringLiteral("loading a link preview picture"), run(this, m_alive, m_loader, image));
}

LinkPreviewCard::Layout LinkPreviewCard::layoutFor(int width) const
{
    Layout out;
    if (!m_preview)
        return out;
    // At width 600 the card is 560 wide and the inside 540. With a picture the text gets 540 - 96
    // - 10 = 434 and the picture starts at x = 454, ending 10 pixels before the edge.
    const int cardWidth = std::min(width, kMaxWidth);
    const int inner = std::max(0, cardWidth - 2 * kPadding);
    const bool thumb = !m_thumbnail.isNull();
    const int textWidth = std::max(0, thumb ? inner - kThumbWidth - kThumbGap : inner);
    const QFont base = font();
    int y = kPadding;
    if (!m_preview->site.isEmpty()) {
        const int h = QFontMetrics(siteFont(base)).height();
        out.site = QRect(kPadding, y, textWidth, h);
        y += h;
    }
    out.titleLines = wrapped(m_preview->title, titleFont(base), textWidth, 2);
    const int titleHeight = QFontMetrics(titleFont(base)).height() * int(out.titleLines.size());
    out.title = QRect(kPadding, y, textWidth, titleHeight);
    y += titleHeight;
    if (!m_preview->description.isEmpty()) {
        out.descriptionLines = wrapped(m_preview->description, descriptionFont(base), textWidth, 3);
        y += kDescriptionGap;
        out.description = QRect(kPadding, y, textWidth, descriptionLineHeight() * int(out.descriptionLines.size()));
        y += out.description.height();
    }
    int contentBottom = y;
    if (thumb) {
        out.thumbnail = QRect(kPadding + textWidth + kThumbGap, kPadding, kThumbWidth, kThumbHeight);
        // Short text does not shrink the card below its picture: 10 + 72 + 10 gives at least 92
        // pixels.
        contentBottom = std::max(contentBottom, kPadding + kThumbHeight);
    }
    out.card = QRect(0, 0, cardWidth, contentBottom + kPadding);
    return out;
}

int LinkPreviewCard::heightForWidth(int width) const
{
    if (!m_preview)
        return QFontMetrics(linkFont(font())).height();
    return layoutFor(width).card.height();
}

QSize LinkPreviewCard::sizeHint() const
{
    if (!m_preview) {
        const QFontMetrics metrics(linkFont(font()));
        // A long address asks for no more than kMaxWidth; paintEvent() shortens it to the actual
        // width.
        return {std::min(metrics.horizontalAdvance(m_address), kMaxWidth), metrics.height()};
    }
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

void LinkPreviewCard::press()
{
    if (m_opener)
        m_opener(m_preview ? m_preview->url : m_address);
}

void LinkPreviewCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont base = font();
    if (!m_preview) {
        const QFont link = linkFont(base);
        p.setFont(link);
        p.setPen(theme::color(m_colors.accentAlt));
        const QString shown = QFontMetrics(link).elidedText(m_address, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        return;
    }
    const Layout layout = layoutFor(width());
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel border on pixels and keeps it inside the card.
    shape.addRoundedRect(QRectF(layout.card).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(shape, theme::color(m_colors.surface));
    p.setPen(QPen(theme::color(m_colors.borderSoft), 1));
    p.drawPath(shape);

    if (!layout.site.isEmpty()) {
        const QFont site = siteFont(base);
        p.setFont(site);
        p.setPen(theme::color(m_colors.textMuted));
        p.drawText(layout.site, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetrics(site).elidedText(m_preview->site, Qt::ElideRight, layout.site.width()));
    }
    p.setFont(titleFont(base));
    p.setPen(theme::color(m_colors.text));
    // Must be the same line height that layoutFor() multiplied by the number of lines.
    const int titleLine = QFontMetrics(titleFont(base)).height();
    for (qsizetype i = 0; i < layout.titleLines.size(); ++i)
        p.drawText(QRect(layout.title.left(), layout.title.top() + int(i) * titleLine, layout.title.width(), titleLine),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.titleLines.at(i));
    if (!layout.description.isEmpty()) {
        p.setFont(descriptionFont(base));
        p.setPen(theme::color(m_colors.textMuted));
        const int line = descriptionLineHeight();
        for (qsizetype i = 0; i < layout.descriptionLines.size(); ++i)
            p.drawText(QRect(layout.description.left(), layout.description.top() + int(i) * line,
                             layout.description.width(), line),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.descriptionLines.at(i));
    }
    if (!layout.thumbnail.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(layout.thumbnail), kThumbRadius, kThumbRadius);
        p.save();
        p.setClipPath(clip);
        // Cover the box, cropping what sticks out.
        const QImage scaled = m_thumbnail.scaled(layout.thumbnail.size(), Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation);
        // Centres the crop. A 200 x 100 picture is scaled to 144 x 72 for the 96 x 72 box, so 24
        // pixels go on each side.
        const QPoint offset((scaled.width() - layout.thumbnail.width()) / 2,
                            (scaled.height() - layout.thumbnail.height()) / 2);
        p.drawImage(layout.thumbnail.topLeft(), scaled, QRect(offset, layout.thumbnail.size()));
        p.restore();
    }
}

void LinkPreviewCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // In a widget wider than the card, the space beside it does not react. Without a preview the
    // whole widget does.
    const QRect area = m_preview ? layoutFor(width()).card : rect();
    if (area.contains(at))
        press();
}

} // namespace tavrin::widgets
