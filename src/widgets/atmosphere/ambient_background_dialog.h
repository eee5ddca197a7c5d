#pragma once

// The atmosphere dialog: the wallpaper (the pack's own, the liquid marble,
// or the user's photo and video scenes), live or still motion, the theme
// layers, colour adjustments and the ambient sound. It keeps nothing but a
// busy flag: every control writes the settings row at once and the body is
// laid out again from the holders when the row comes back.

#include "models/atmosphere/ambient_records.h"
#include "state/settings/atmosphere_providers.h"
#include "theme/tavrix_colors.h"
#include "theme/theme_pack.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/views/dialog_frame.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace tavrin::widgets::atmosphere {

// ---- texts ----

// The value × 100 to the nearest whole number and "%": 0.734 → "73%".
QString percentText(double value);
// Degrees to the nearest whole number: 359.6 → "360°".
QString hueText(double value);
// One decimal and "×", or "Still" for exactly 0.
QString motionSpeedText(double value);
QString themeBackgroundSubtitle(const std::optional<state::AmbientBackground>& active, const models::AmbientTuning& tuning,
                                const theme::ThemePack& pack);
QString themeParticlesSubtitle(const models::AmbientTuning& tuning, const theme::ThemePack& pack);
QString bunnySubtitle(bool on);
QString themeSoundSubtitle(const models::AmbientTuning& tuning, const theme::ThemePack& pack);
// The theme tile's gradient: the pack's colours, or the dark fallback when
// it gives fewer than two.
QList<quint32> themeTileColors(const theme::HeroBackdrop& backdrop);

// ---- the body ----

// A slider as laid out: its track and what a drag sets.
struct TuningSliderSpot {
    QString key;
    QRectF track;
    double max = 1;
    std::function<void(double)> onChange;
};

class AmbientBackgroundDialog;

// The scrolling column of the dialog, painted with its hit rects.
class AmbientDialogBody : public ConsumerWidget {
    Q_OBJECT

public:
    explicit AmbientDialogBody(AmbientBackgroundDialog* dialog, QWidget* parent = nullptr);

    const QList<HitRect>& hits() const { return m_hits.all(); }
    const HitRect* hit(const QString& key) const { return m_hits.find(key); }
    bool tap(const QString& key) { return m_hits.tap(key); }
    // The texts drawn now, in order (captions, titles, subtitles, values).
    const QStringList& texts() const { return m_texts; }
    // Moves a slider as a drag to that value would; false without it.
    bool slide(const QString& key, double value);
    const TuningSliderSpot* slider(const QString& key) const;
    // Lays out again from the holders now.
    void refreshNow() { rebuildNow(); }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    using Op = std::function<void(QPainter&)>;
    double layOut(double width);
    // Once per failure: the notice that the stored active scene's file would
    // not play or decode.
    void tellUnplayable(const QList<models::AmbientScene>& scenes, const models::AmbientTuning& tuning);
    // A tile's picture, decoded small once per path.
    QImage tileImage(const QString& key, const std::function<QImage()>& load);
    void slideAt(const TuningSliderSpot& spot, double x);

    AmbientBackgroundDialog* m_dialog;
    HitRectInput m_hits{{.buttons = Qt::LeftButton}};
    std::vector<Op> m_ops;
    QList<TuningSliderSpot> m_sliders;
    QStringList m_texts;
    QHash<QString, QImage> m_tileImages;
    QStringList m_toldUnplayable;
    QString m_dragging;
    // Horizontal strips scroll by the wheel: their rect and offset.
    QRectF m_tileStrip, m_chipStrip;
    double m_tileOffset = 0, m_chipOffset = 0;
    double m_tileExtent = 0, m_chipExtent = 0;
    double m_height = 0;
    QTimer m_spin;
    double m_spinAngle = 0;
};

// The modal dialog on the pack's popup surface, at most 440 × 680.
class AmbientBackgroundDialog : public views::DialogFrame {
    Q_OBJECT

public:
    explicit AmbientBackgroundDialog(QWidget* parent);

    AmbientDialogBody* body() const { return m_body; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);

    // The scene actions; each runs to its end or to the dialog's closing.
    Task<void> pickImages();
    Task<void> pickVideos();
    Task<void> removeScene(models::AmbientScene scene);
    Task<void> saveTemplate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Task<void> pick(models::AmbientSceneKind kind);

    bool m_busy = false;
    QWidget* m_surface = nullptr;
    QScrollArea* m_scroll = nullptr;
    AmbientDialogBody* m_body = nullptr;
};

// How a picked video gets its thumbnail (the stored picture's path, or
// none); tests put their own in.
using VideoThumbnailMaker = std::function<Task<std::optional<QString>>(QString videoPath)>;
extern const Provider<VideoThumbnailMaker> videoThumbnailMakerProvider;

// Opens the dialog over the context; completes when it closes.
Task<void> showAmbientBackgroundDialog(QWidget* context);
// Makes it the opener of the ambient scene sheet.
void registerAmbientBackgroundDialog();

} // namespace tavrin::widgets::atmosphere
