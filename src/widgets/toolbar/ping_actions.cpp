/*
 * Puts the tools for the selected ping into the tool bar row. buildPingActions looks the selected
 * id up in the list of markers and adds nothing when it finds no match. Edits in the name field,
 * the reminder switch and Delete go straight to the task repository, while Select, Return and
 * Delete end in finish, which drops the selection and goes back to the select tool. The name field
 * keeps the typed text across builds because load ignores a ping it already holds.
 */
#include "widgets/toolbar/toolbar_groups.h"

#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_theme.h"

#include <QTimer>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kFieldWidth = 160;

void finish(ProviderContainer& c)
{
    c.read(state::selectedPingIdProvider.notifier()).set(std::nullopt);
    c.read(state::timelineToolProvider.notifier()).set(state::TimelineTool::select);
}

} // namespace

PingNameField::PingNameField(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(s("PingNameField"));
    setPlaceholderText(s("Ping"));
    setFont(theme::AppTheme::bodyFont(13));
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setColors(theme::TavrixColors::dark());
}

// The text is set only when another ping comes in. Typing renames the marker, and putting its
// label back on a later build could overwrite newer typing and move the cursor to the end.
void PingNameField::load(const QString& pingId, const QString& label)
{
    if (m_loadedId == pingId)
        return;
    m_loadedId = pingId;
    setText(label);
}

void PingNameField::setColors(const theme::TavrixColors& colors)
{
    const QString sheet = s("QLineEdit { border: none; border-radius: 6px; padding: 6px 8px; color: %1; "
                            "background: %2; selection-background-color: %3; }")
                              .arg(QColor::fromRgba(colors.text).name(QColor::HexArgb),
                                   theme::withOpacity(colors.surfaceRaised, 0.6).name(QColor::HexArgb),
                                   theme::withOpacity(colors.accentAlt, 0.35).name(QColor::HexArgb));
    // This runs on each build that shows a ping, so an unchanged sheet is not set again, which
    // would make Qt restyle the field.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors.textMuted));
    setPalette(pal);
}

void buildPingActions(ToolbarBuild& build)
{
    ProviderContainer& c = build.container();
    const std::optional<QString> id = build.watch(state::selectedPingIdProvider);
    if (!id)
        return;
    const AsyncValue<QList<data::Marker>> markers = build.watch(state::allMarkersProvider);
    // Points into the list of markers, so the actions below copy the id and the flag instead of
    // keeping the pointer.
    const data::Marker* ping = nullptr;
    if (markers.hasValue())
        for (const data::Marker& m : markers.value())
            if (m.id == *id) {
                ping = &m;
                break;
            }
    if (!ping) {
        // Deleted elsewhere: the selection goes after this turn, while it
        // still names that ping. Nothing is dropped while the list loads.
        if (markers.hasValue())
            QTimer::singleShot(0, &build.row(), [&c, gone = *id] {
                // The timer is dropped if the row is destroyed, but the container can be disposed
                // on its own before it fires.
                if (c.isDisposed())
                    return;
                auto& selected = c.read(state::selectedPingIdProvider.notifier());
                if (selected.state() == gone)
                    selected.set(std::nullopt);
            });
        return;
    }
    const int side = build.look().metrics->toolButtonSize;
    auto* field = build.widget<PingNameField>(s("ping:name"), [&c] {
        auto* made = new PingNameField;
        // textEdited reports the user's edits alone, so the setText in load doesn't come back as a
        // rename. The id is asked for at that moment, as one field can serve several pings.
        QObject::connect(made, &QLineEdit::textEdited, made, [&c, made](const QString& text) {
            if (const std::optional<QString> ping = made->loadedId())
                fireAndLog(s("renaming a ping"), c.read(state::taskRepositoryProvider)->renameMarker(*ping, text));
        });
        QObject::connect(made, &QLineEdit::returnPressed, made, [&c] { finish(c); });
        return made;
    });
    field->load(ping->id, ping->label);
    field->setColors(build.look().colors);

    build.add(std::make_shared<GlyphMarkControl>(s("ping:mark"), iconGlyph(Glyph::locationPin), 15,
                                                 build.look().colors.accentAlt));
    build.gap(6);
    build.icon(s("ping:select"), {iconGlyph(Glyph::navigation), s("Select"), [&c] { finish(c); }});
    build.gap(6);
    build.add(std::make_shared<WidgetControl>(s("ping:name"), field, QSize(kFieldWidth, side)));
    build.gap(6);
    const bool notify = ping->notify;
    ToolIcon reminder{iconGlyph(notify ? Glyph::notificationsActive : Glyph::notificationsOff),
                      notify ? s("Reminder on — tap to turn off") : s("Reminder off — tap to turn on"),
                      [&c, pingId = ping->id, notify] {
                          fireAndLog(s("switching a ping's reminder"),
                                     c.read(state::taskRepositoryProvider)->setMarkerNotify(pingId, !notify));
                      }};
    reminder.active = notify;
    build.icon(s("ping:reminder"), reminder);
    build.gap(2);
    ToolIcon remove{iconGlyph(Glyph::deleteBin), s("Delete"), [&c, pingId = ping->id] {
                        // The selection is cleared without waiting for the marker to leave the
                        // list, so a delete made here doesn't depend on the deferred clearing
                        // above.
                        fireAndLog(s("deleting a ping"), c.read(state::taskRepositoryProvider)->deleteMarker(pingId));
                        finish(c);
                    }};
    remove.danger = true;
    build.icon(s("ping:delete"), remove);
}

} // namespace tavrin::widgets
