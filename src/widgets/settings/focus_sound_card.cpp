/*
 * Builds the settings card for focus sound, music, app sounds, pomodoro and streak grace out of
 * painted rows. In rebuild each section watches its providers, copies what it needs into members
 * and calls relayout; layOut then works out the geometry from those members, draws when given a
 * painter and registers the tap and slider callbacks. A callback never changes the shown setting
 * itself: it sends the new value to the repository, the companion settings or the music
 * controller, and the row changes when the watched state comes back. SliderRows adds the drag
 * handling the three slider sections share, and relies on layOut listing the sliders afresh.
 * Callbacks hold the widget through a QPointer, since they may run after it is gone.
 */
#include "widgets/settings/focus_sound_card.h"

#include "models/atmosphere/ambient_sound.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/settings/card_parts.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/settings/settings_panel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

// Decodes as UTF-8, which the literals with a middle dot, dash or ellipsis need.
QString s(const char* text) { return QString::fromUtf8(text); }

// The space between the music buttons when wrapRow places them.
constexpr double kGap = 8;
// The height of a slider row; the 20 px icons beside a track start 5 px down so that they sit in
// its middle.
constexpr double kRowH = 30;

// Finds the container through the widget, so the widget must already sit under its provider scope.
ProviderContainer& containerOf(QWidget* w) { return ProviderScope::of(w).container(); }

// Ties a row's text to the settings field it switches through a member pointer, so one loop can
// serve every sound switch.
struct SoundFlag {
    const char* label;
    bool models::CompanionSettings::*flag;
};
// SoundToggles::layOut pairs these by index with its array of shown values. An entry added,
// removed or moved here needs the same change there, or a row shows one setting and switches
// another.
constexpr SoundFlag kSoundFlags[] = {
    {"Tap as you type", &models::CompanionSettings::typingSounds},
    {"Tap when a reminder arrives", &models::CompanionSettings::reminderSounds},
    {"Satisfying sounds (redare devs, rain drops, finishing a task)", &models::CompanionSettings::asmrSounds},
};

// A rhythm in minutes with its chip text; the text is also the chip's hit key, so it has to stay
// unique within the picker.
struct Preset {
    int work, rest;
    const char* label;
};
constexpr Preset kPresets[] = {{25, 5, "25 / 5"}, {50, 10, "50 / 10"}};

QString groupHeading(models::SoundGroup group)
{
    // There is no default case, so a compiler that checks enum switches can point out a new group
    // without a heading.
    switch (group) {
    case models::SoundGroup::focus: return s("FOCUS");
    case models::SoundGroup::weather: return s("WEATHER");
    case models::SoundGroup::nature: return s("NATURE & PLACES");
    case models::SoundGroup::beats: return s("LO-FI BEATS");
    case models::SoundGroup::music: return s("CHILL MUSIC");
    }
    // Reached only by a value outside the cases above; the heading is then empty text, but its
    // space is still kept.
    return {};
}

} // namespace

// ---- sliders ----

void SliderRows::addSlider(QString key, QRectF track, int steps, std::function<void(double)> onChange)
{
    // Appends without looking for an equal key, so a layout pass has to call clearSliders first.
    // Otherwise old tracks stay in the list and, as the lookups take the first match, win over the
    // new ones.
    m_sliders.append({std::move(key), track, steps, std::move(onChange)});
}

// The grab zone is larger than the track, by 8 px at each end and 10 px above and below: a 30 px
// high track answers over 50 px. Where two zones overlap, the slider added first wins. The pointer
// returned is good only until the list is next cleared or added to.
const SliderRows::Slider* SliderRows::sliderAt(QPointF pos) const
{
    for (const Slider& slider : m_sliders)
        if (slider.track.adjusted(-8, -10, 8, 10).contains(pos))
            return &slider;
    return nullptr;
}

// Gives the bare track without the wider grab zone, as the last recording layout placed it.
std::optional<QRectF> SliderRows::sliderRect(const QString& key) const
{
    for (const Slider& slider : m_sliders)
        if (slider.key == key)
            return slider.track;
    return std::nullopt;
}

// Turns x into a value and passes it on only if it differs from the last one sent in this drag.
// Moving the pointer along a stepped slider therefore stores once per step, not once per mouse
// event.
void SliderRows::drag(const Slider& slider, double x)
{
    const double value = sliderValueAt(x, slider.track, slider.steps);
    // A drag within one step writes nothing new.
    if (m_last && *m_last == value)
        return;
    // Set before the callback runs, so a further drag brought on by the callback already compares
    // with the new value.
    m_last = value;
    if (slider.onChange)
        slider.onChange(value);
}

// Acts on the slider by key and does not touch m_dragging, so it works without a mouse event and
// leaves no drag open.
bool SliderRows::dragTo(const QString& key, double x)
{
    for (const Slider& slider : m_sliders)
        if (slider.key == key) {
            // Forgets the last value before and after the call, so that asking twice for the same
            // x calls onChange both times.
            m_last.reset();
            // The callback may lead to a new layout, which clears m_sliders; the copy keeps the
            // track and the running callback alive until drag returns.
            const Slider copy = slider;
            drag(copy, x);
            m_last.reset();
            return true;
        }
    return false;
}

// Sliders are asked before the tap targets, so in a grab zone that reaches over a button or chip
// the slider takes the press.
void SliderRows::mousePressEvent(QMouseEvent* event)
{
    if (const Slider* slider = sliderAt(event->position())) {
        // Remembers the key, not the pointer: a layout during the drag replaces the Slider
        // objects, while the key finds the new one with its new track.
        m_dragging = slider->key;
        m_last.reset();
        const Slider copy = *slider;
        drag(copy, event->position().x());
        event->accept();
        return;
    }
    ClockRows::mousePressEvent(event);
}

// Follows the drag even when the pointer has left the grab zone, as only the key is compared here.
// If a layout has dropped that slider in the meantime, the move goes to the base class.
void SliderRows::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        for (const Slider& slider : m_sliders)
            if (slider.key == *m_dragging) {
                const Slider copy = slider;
                drag(copy, event->position().x());
                return;
            }
    ClockRows::mouseMoveEvent(event);
}

// The press that began a drag was never handed to the base class, so its release is kept back too.
// The value was already sent by the press and the moves; nothing is stored here.
void SliderRows::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging.reset();
        m_last.reset();
        return;
    }
    ClockRows::mouseReleaseEvent(event);
}

// ---- focus sound ----

AmbientSoundPicker::AmbientSoundPicker(QWidget* parent) : SliderRows(parent)
{
    setObjectName(s("AmbientSoundPicker"));
}

// Without a stats row the picker falls back to an empty sound id and a volume of 0.5. relayout
// comes last because layOut reads these members.
void AmbientSoundPicker::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const state::AppStatsValue stats = watch(state::appStatsProvider);
    const data::AppStat* row = state::appStatsRow(stats);
    m_sound = models::AmbientSoundX::fromId(row ? row->ambientSoundId : std::nullopt);
    m_volume = row ? row->ambientVolume : 0.5;
    relayout();
}

double AmbientSoundPicker::layOut(double width, QPainter* p)
{
    // A plain measure, with neither painter nor placing, must leave the slider list alone: its
    // width may differ from the real one, and the tracks would then no longer lie where they are
    // drawn.
    const bool record = p || placing();
    if (record)
        clearSliders();
    const ControlFonts fonts = controlFonts(theme::textScaleOf(this));
    QPointer<AmbientSoundPicker> self(this);
    // Makes the tap action for one sound; nullopt stands for "Off". The sound is captured by
    // value, since the loop variable it came from is gone by the time of the tap.
    auto store = [self](std::optional<models::AmbientSound> sound) {
        return [self, sound] {
            if (self)
                fireAndLog(s("choosing the focus sound"), repositoryOf(self)->setAmbientSound(sound));
        };
    };
    // A chip's label doubles as its hit key, so two sounds with the same label would share a key.
    auto hit = [this](const PolicyChip& chip, const QRectF& r) { addHit(chip.label, r, chip.action, chip.selected); };
    double y = chipRowAt(p, {{s("Off"), !m_sound, store(std::nullopt)}}, width, 0, m_colors, fonts, hit);
    const QFont heading = fonts.label;
    // The order written here is the order on the card. A group added to the enum shows up only
    // once it is listed here as well.
    for (models::SoundGroup group : {models::SoundGroup::focus, models::SoundGroup::weather, models::SoundGroup::nature,
                                     models::SoundGroup::beats, models::SoundGroup::music}) {
        y += 10;
        // Measured with the normal weight although the text is painted bold; measuring and
        // painting use the same h, so the rows below agree in both passes.
        const double h = QFontMetricsF(heading).height() + 2;
        if (p) {
            QFont bold = heading;
            bold.setBold(true);
            paintLabel(*p, QRectF(0, y, width, h), groupHeading(group), m_colors, {bold, fonts.control, fonts.text});
        }
        y += h + 6;
        QList<PolicyChip> chips;
        for (models::AmbientSound sound : models::AmbientSoundX::inGroup(group))
            chips.append({models::AmbientSoundX::label(sound), m_sound == sound, store(sound)});
        y = chipRowAt(p, chips, width, y, m_colors, fonts, hit);
    }
    // The volume row exists only while a sound is chosen, so the card grows and shrinks with the
    // choice and sliderRect("volume") is empty under "Off".
    if (m_sound) {
        y += 12;
        const QRectF quiet(0, y + 5, 20, 20), loud(width - 20, y + 5, 20, 20);
        // At a width of 300 the icons take 0 to 20 and 280 to 300, and the track runs from 32 to
        // 268. The max keeps the track from getting a negative width when the card is very narrow.
        const QRectF track(quiet.right() + 12, y, std::max(0.0, loud.left() - 12 - quiet.right() - 12), kRowH);
        if (p) {
            paintGlyph(*p, quiet, card_glyph::volumeDown, theme::color(m_colors.textMuted));
            paintGlyph(*p, loud, card_glyph::volumeUp, theme::color(m_colors.textMuted));
            paintSlider(*p, track, m_volume, m_colors);
        }
        if (record)
            addSlider(s("volume"), track, 0, [self](double v) {
                if (self)
                    fireAndLog(s("storing the focus sound volume"), repositoryOf(self)->setAmbientVolume(v));
            });
        y += kRowH;
    }
    return y;
}

// ---- music library ----

MusicLibrarySection::MusicLibrarySection(QWidget* parent) : SliderRows(parent)
{
    setObjectName(s("MusicLibrarySection"));
}

// Rounds to whole seconds before splitting, so 59.6 gives 1:00 and not 0:60, and 125.4 gives 2:05.
// A negative or non-finite length counts as 0:00.
QString MusicLibrarySection::trackLabel(const models::GeneratedTrack& track)
{
    const qint64 total = std::isfinite(track.seconds) ? qint64(std::llround(std::max(0.0, track.seconds))) : 0;
    return (track.major ? s("Bright") : s("Calm")) + s(" \u00b7 ") + QString::number(total / 60) + u':' +
           QString::number(total % 60).rightJustified(2, u'0');
}

QString MusicLibrarySection::nowPlaying() const
{
    if (!m_player.current)
        return {};
    return m_player.current->name + s(" \u00b7 ") + trackLabel(*m_player.current);
}

// Fetched anew at each call for sending commands; the state those commands change arrives through
// the watches in rebuild.
state::MusicLibraryController& MusicLibrarySection::controller()
{
    return containerOf(this).read(state::musicLibraryControllerProvider.notifier());
}

void MusicLibrarySection::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_player = watch(state::musicLibraryControllerProvider);
    m_tracks = watch(state::musicLibraryProvider);
    relayout();
}

// Scrolls the track list inside its box. An ignored event goes on to the parent widget, so the
// page scrolls when the pointer is outside the list, when the tracks all fit, or when the list is
// already at its end.
void MusicLibrarySection::wheelEvent(QWheelEvent* event)
{
    if (!m_listRect.contains(event->position()) || m_listContent <= m_listRect.height()) {
        event->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the list by 60 px. With ten tracks the content is 340 px in
    // a box of 220, so the scroll stays within 0 and 120. The check above makes sure that the
    // upper bound is positive, as clamp needs.
    const double next =
        std::clamp(m_scroll - event->angleDelta().y() / 2.0, 0.0, m_listContent - m_listRect.height());
    if (next == m_scroll) {
        event->ignore();
        return;
    }
    m_scroll = next;
    relayout();
    event->accept();
}

double MusicLibrarySection::layOut(double width, QPainter* p)
{
    const bool record = p || placing();
    if (record)
        clearSliders();
    const ControlFonts fonts = controlFonts(theme::textScaleOf(this));
    QPointer<MusicLibrarySection> self(this);
    const state::MusicPlayerState player = m_player;
    const bool shuffling = player.mode == state::MusicPlaybackMode::shuffle;

    // Discover has to stay first: the loop below knows it by index 0 when it dims the button and
    // picks its key.
    QList<Btn> buttons;
    buttons.append({Glyph::sparkle, player.isGenerating ? s("Composing\u2026") : s("Discover"), [self] {
                        // Checks the live state again at the tap, since the player may have
                        // started composing after this layout captured its buttons.
                        if (self && !self->m_player.isGenerating)
                            fireAndLog(s("composing a track"), [](QPointer<MusicLibrarySection> self) -> Task<void> {
                                // The lambda is a coroutine, so it takes the pointer as a
                                // parameter, which is copied into the coroutine's frame. A capture
                                // would live in the temporary lambda and be gone after the first
                                // suspension.
                                try {
                                    co_await self->controller().discover();
                                } catch (...) {
                                    // Not reported: the button comes back.
                                }
                            }(self));
                    }});
    buttons.append({card_glyph::shuffle, shuffling ? s("Shuffling") : s("Shuffle"), [self, shuffling] {
                        if (!self)
                            return;
                        // Uses the mode that was on show when the button was laid out, so the tap
                        // does what its label said. Leaving shuffle is the same call as Stop.
                        if (shuffling)
                            self->controller().stop();
                        else
                            fireAndLog(s("shuffling the music"), self->controller().startShuffle());
                    }});
    // Pause and Stop appear only with a current track. The row can wrap to another line then,
    // which is why y is taken from the placed rectangles and not from a fixed height.
    if (player.current) {
        buttons.append({player.paused ? card_glyph::play : card_glyph::pause,
                        player.paused ? s("Resume") : s("Pause"), [self] {
                            if (self)
                                self->controller().togglePause();
                        }});
        buttons.append({card_glyph::stop, s("Stop"), [self] {
                            if (self)
                                self->controller().stop();
                        }});
    }
    double y = 0;
    {
        QList<QSizeF> sizes;
        for (const Btn& b : buttons)
            sizes.append(sizeOf(b, fonts, width));
        const QList<QRectF> rects = wrapRow(sizes, width, kGap);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            // Dimmed and deaf while a track is being composed.
            const bool dim = i == 0 && player.isGenerating;
            if (p) {
                p->save();
                if (dim)
                    p->setOpacity(0.55);
                paintBtn(*p, rects[i], buttons[i], m_colors, fonts);
                p->restore();
            }
            // The first button keeps the key "Discover" while its text reads "Composing…". The
            // others go by their text, so the shuffle button is found as "Shuffling" while that
            // mode is on. An empty function leaves the hit in place but makes the tap do nothing.
            addHit(i == 0 ? s("Discover") : buttons[i].label, rects[i], dim ? std::function<void()>() : buttons[i].action);
            y = std::max(y, rects[i].bottom());
        }
    }

    // Volume.
    y += 10;
    const QFont small = cardFont(theme::textScaleOf(this).px(11.5), QFont::Normal);
    const QString percent = QString::number(std::lround(player.volume * 100)) + u'%';
    // Measured on the widest text, so the track keeps its length while the number goes from 9% to
    // 100%.
    const double percentW = QFontMetricsF(small).horizontalAdvance(s("100%")) + 4;
    const QRectF icon(0, y + 5, 20, 20);
    // With a width of 300 and a percentW of 34 the track runs from 32 to 254, which leaves 12 px
    // before the number.
    const QRectF track(icon.right() + 12, y, std::max(0.0, width - percentW - 12 - icon.right() - 12), kRowH);
    if (p) {
        paintGlyph(*p, icon, player.volume <= 0 ? card_glyph::volumeOff : card_glyph::volumeUp,
                   theme::color(m_colors.textMuted));
        paintSlider(*p, track, player.volume, m_colors);
        p->setFont(small);
        p->setPen(theme::color(m_colors.textMuted));
        p->drawText(QRectF(width - percentW, y, percentW, kRowH), Qt::AlignRight | Qt::AlignVCenter, percent);
    }
    if (record)
        addSlider(s("music volume"), track, 0, [self](double v) {
            if (self)
                self->controller().setVolume(v);
        });
    y += kRowH;

    // Now playing.
    if (player.current) {
        y += 8;
        const QFont line = cardFont(theme::textScaleOf(this).px(12.5), QFont::DemiBold);
        const QRectF glyph(0, y + 2, 16, 16);
        if (p) {
            paintGlyph(*p, glyph, shuffling ? card_glyph::shuffle : card_glyph::repeat, theme::color(m_colors.accent));
            p->setFont(line);
            p->setPen(theme::color(m_colors.text));
            p->drawText(QRectF(24, y, width - 24, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        elidedTo(nowPlaying(), line, width - 24));
        }
        y += 20;
    }

    // The list.
    y += 10;
    if (m_tracks.isEmpty()) {
        // An empty rectangle contains no point, so wheelEvent hands every turn to the page when
        // there is no list.
        m_listRect = {};
        y += paintWrapped(p, QRectF(0, y, width, 0), s("No tracks yet \u2014 Discover makes the first one."), small,
                          theme::color(m_colors.textFaint));
        return y;
    }
    constexpr double kTrackRow = 34;
    const double content = m_tracks.size() * kTrackRow;
    // Six tracks need 204 px and are shown whole; seven need 238 and are cut to kMaxListHeight,
    // from where on the list scrolls.
    const double boxH = std::min(kMaxListHeight, content);
    const QRectF box(0, y, width, boxH);
    if (record) {
        m_listRect = box;
        m_listContent = content;
        // The list may have become shorter since the last scroll. At ten tracks the scroll can be
        // 120; with one removed the limit is 86, and without the clamp the box would show a gap at
        // its end.
        m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, content - boxH));
    }
    if (p) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(theme::color(m_colors.border), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->restore();
    }
    const QFont name = cardFont(theme::textScaleOf(this).px(12.5), QFont::Normal);
    const QFont nameBold = cardFont(theme::textScaleOf(this).px(12.5), QFont::Bold);
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        const models::GeneratedTrack& t = m_tracks[i];
        // Rows are placed by their scrolled position, so the first ones may lie above the box;
        // those wholly outside are skipped for drawing and for hits alike.
        const QRectF row(0, y + i * kTrackRow - m_scroll, width, kTrackRow);
        if (!row.intersects(box))
            continue;
        // The hit covers only the visible part. A row half scrolled out would otherwise take
        // presses meant for whatever lies above or below the box.
        const QRectF shown = row.intersected(box);
        const bool current = player.current && player.current->id == t.id;
        const QString label = trackLabel(t);
        const double labelW = QFontMetricsF(small).horizontalAdvance(label) + 8;
        const QRectF close(row.right() - 28, row.center().y() - 10, 20, 20);
        if (p) {
            p->save();
            // Keeps partly visible rows, and the divider that straddles a row's upper edge, from
            // being painted over the border's surroundings.
            p->setClipRect(box);
            if (i > 0)
                paintGradientDivider(*p, QRectF(12, row.top() - 4.5, width - 24, 9), m_colors);
            paintGlyph(*p, QRectF(12, row.center().y() - 8, 16, 16), current ? card_glyph::equalizer : card_glyph::musicNote,
                       theme::color(current ? m_colors.accent : m_colors.textFaint));
            // The name gets what is left between the icon and the length. With a row of 300 and a
            // labelW of 80 the cross starts at 272, so the name runs from 36 to 188 and is elided
            // beyond that.
            const double nameLeft = 36, nameRight = close.left() - labelW - 4;
            p->setFont(current ? nameBold : name);
            p->setPen(theme::color(current ? m_colors.accent : m_colors.text));
            p->drawText(QRectF(nameLeft, row.top(), nameRight - nameLeft, row.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        elidedTo(t.name, current ? nameBold : name, nameRight - nameLeft));
            p->setFont(small);
            p->setPen(theme::color(m_colors.textFaint));
            p->drawText(QRectF(nameRight + 4, row.top(), labelW, row.height()), Qt::AlignRight | Qt::AlignVCenter, label);
            paintGlyph(*p, close.adjusted(3, 3, -3, -3), Glyph::close, theme::color(m_colors.textFaint));
            p->restore();
        }
        // A copy for the callbacks, because m_tracks is replaced at each rebuild and the reference
        // would not outlive it.
        const models::GeneratedTrack track = t;
        addHit(s("track/") + t.id, shown, [self, track] {
            if (self)
                fireAndLog(s("playing a track"), self->controller().playTrack(track));
        }, current);
        // A cross cut by the edge of the box gets no hit of its own, so a track can be removed
        // only while its whole cross is visible.
        if (close.intersected(box) == close)
            addHit(s("remove/") + t.id, close, [self, track] {
                if (self)
                    fireAndLog(s("removing a track"), self->controller().remove(track));
            });
    }
    return y + boxH;
}

// ---- sound level ----

SoundLevelSlider::SoundLevelSlider(QWidget* parent) : SliderRows(parent) { setObjectName(s("SoundLevelSlider")); }

// Limits the level to 0 to 1 first: 0.55 gives "55%", 1.7 gives "100%", and a non-finite value
// reads as "off".
QString SoundLevelSlider::levelText(double level)
{
    const double v = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    return v > 0 ? QString::number(std::lround(v * 100)) + u'%' : s("off");
}

void SoundLevelSlider::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_level = std::clamp(watch(state::companionSettingsProvider).soundLevel, 0.0, 1.0);
    relayout();
}

double SoundLevelSlider::layOut(double width, QPainter* p)
{
    const bool record = p || placing();
    if (record)
        clearSliders();
    QPointer<SoundLevelSlider> self(this);
    const QFont small = cardFont(theme::textScaleOf(this).px(11.5), QFont::Normal);
    const double textW = QFontMetricsF(small).horizontalAdvance(s("100%")) + 6;
    const QRectF icon(0, 5, 20, 20), loud(width - textW - 8 - 20, 5, 20, 20);
    // The number is at the far right, with the loud icon 8 px before it. At a width of 300 and a
    // textW of 36 the icon starts at 236 and the track runs from 32 to 224.
    const QRectF track(icon.right() + 12, 0, std::max(0.0, loud.left() - 12 - icon.right() - 12), kRowH);
    if (p) {
        paintGlyph(*p, icon, m_level <= 0 ? card_glyph::volumeOff : card_glyph::volumeDown,
                   theme::color(m_colors.textMuted));
        paintSlider(*p, track, m_level, m_colors);
        paintGlyph(*p, loud, card_glyph::volumeUp, theme::color(m_colors.textMuted));
        p->setFont(small);
        p->setPen(theme::color(m_colors.textMuted));
        p->drawText(QRectF(width - textW, 0, textW, kRowH), Qt::AlignRight | Qt::AlignVCenter, levelText(m_level));
    }
    if (record)
        addSlider(s("level"), track, 10, [self](double v) {
            if (self)
                storeCompanionSettings(self, "storing the sound level", [v](models::CompanionSettings& c) { c.soundLevel = v; });
        });
    return kRowH;
}

// ---- sound rows ----

SoundToggles::SoundToggles(QWidget* parent) : ClockRows(parent) { setObjectName(s("SoundToggles")); }

void SoundToggles::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const models::CompanionSettings settings = watch(state::companionSettingsProvider);
    m_typing = settings.typingSounds;
    m_reminders = settings.reminderSounds;
    m_asmr = settings.asmrSounds;
    relayout();
}

double SoundToggles::layOut(double width, QPainter* p)
{
    const QFont font = cardFont(theme::textScaleOf(this).px(13), QFont::Normal);
    QPointer<SoundToggles> self(this);
    // Same order as kSoundFlags, which the loop indexes together with this array.
    const bool shown[] = {m_typing, m_reminders, m_asmr};
    double y = 0;
    for (std::size_t i = 0; i < std::size(kSoundFlags); ++i) {
        const SoundFlag flag = kSoundFlags[i];
        const QString label = s(flag.label);
        const double h = checkRowHeight(width, label, font);
        const QRectF r(0, y, width, h);
        if (p)
            paintCheckRow(*p, r, shown[i], label, m_colors, font);
        // Fixed when the row is laid out: a tap stores the opposite of what the user saw. Two taps
        // before the next rebuild store the same value twice and do not cancel out.
        const bool next = !shown[i];
        addHit(label, r, [self, flag, next] {
            // The member access binds tighter than the member pointer operator, so this reads
            // flag.flag first and then sets the field of c it points to.
            if (self)
                storeCompanionSettings(self, "switching a sound", [flag, next](models::CompanionSettings& c) { c.*flag.flag = next; });
        }, shown[i]);
        y += h;
    }
    return y;
}

// ---- pomodoro ----

PomodoroPicker::PomodoroPicker(QWidget* parent) : ClockRows(parent) { setObjectName(s("PomodoroPicker")); }

// Without a stats row the picker reads as off at 25 / 5, and those minutes are what a tap on "Off"
// would then store.
void PomodoroPicker::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const state::AppStatsValue stats = watch(state::appStatsProvider);
    const data::AppStat* row = state::appStatsRow(stats);
    m_on = row && row->pomodoroEnabled;
    m_work = row ? int(row->pomodoroWorkMinutes) : 25;
    m_break = row ? int(row->pomodoroBreakMinutes) : 5;
    relayout();
}

double PomodoroPicker::layOut(double width, QPainter* p)
{
    QPointer<PomodoroPicker> self(this);
    const int work = m_work, rest = m_break;
    QList<PolicyChip> chips;
    // Switching off hands back the present minutes, so the stored rhythm is kept while the
    // pomodoro is off.
    chips.append({s("Off"), !m_on, [self, work, rest] {
                      if (self)
                          fireAndLog(s("switching the pomodoro off"), repositoryOf(self)->setPomodoro(false, work, rest));
                  }});
    // A preset is selected only when the pomodoro is on and both numbers match. A stored 30 / 5
    // therefore leaves every chip unselected, "Off" included.
    for (const Preset& preset : kPresets)
        chips.append({s(preset.label), m_on && m_work == preset.work && m_break == preset.rest, [self, preset] {
                          if (self)
                              fireAndLog(s("choosing the pomodoro rhythm"),
                                         repositoryOf(self)->setPomodoro(true, preset.work, preset.rest));
                      }});
    return chipRowAt(p, chips, width, 0, m_colors, controlFonts(theme::textScaleOf(this)),
                   [this](const PolicyChip& chip, const QRectF& r) { addHit(chip.label, r, chip.action, chip.selected); });
}

// ---- streaks ----

StreakGraceToggle::StreakGraceToggle(QWidget* parent) : ClockRows(parent) { setObjectName(s("StreakGraceToggle")); }

void StreakGraceToggle::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const state::AppStatsValue stats = watch(state::appStatsProvider);
    const data::AppStat* row = state::appStatsRow(stats);
    // A missing stats row counts as off.
    m_on = row && row->streakGraceEnabled;
    relayout();
}

double StreakGraceToggle::layOut(double width, QPainter* p)
{
    const QFont font = cardFont(theme::textScaleOf(this).px(13), QFont::Normal);
    // Serves as the painted text, the measured text and the hit key, so rewording it also changes
    // the key for tap and selected.
    const QString label = s("Let earned skips protect a streak");
    const double h = checkRowHeight(width, label, font);
    if (p)
        paintCheckRow(*p, QRectF(0, 0, width, h), m_on, label, m_colors, font);
    QPointer<StreakGraceToggle> self(this);
    const bool next = !m_on;
    addHit(label, QRectF(0, 0, width, h), [self, next] {
        if (self)
            fireAndLog(s("switching the streak grace"), repositoryOf(self)->setStreakGraceEnabled(next));
    }, m_on);
    return h;
}

// ---- the card ----

QWidget* makeFocusSoundCard(QWidget* parent)
{
    // Every row is made with body as its parent, so Qt deletes them together with the card's body.
    return stackedCard(parent, s("FocusSoundCard"), [](QWidget* body) -> QList<QWidget*> {
        return {labelRow(s("FOCUS SOUND"), body),   new AmbientSoundPicker(body), new MusicLibrarySection(body),
                labelRow(s("VOLUME & TAPS"), body), new SoundLevelSlider(body),   new SoundToggles(body),
                labelRow(s("POMODORO"), body),      new PomodoroPicker(body),     labelRow(s("STREAKS"), body),
                new StreakGraceToggle(body)};
    });
}

void registerFocusSoundCard()
{
    // Hands over only the function's address; no widget is made here.
    setSettingsCardBody(SettingsCard::focusSound, &makeFocusSoundCard);
}

} // namespace tavrin::widgets::settings
