#pragma once

// The app's keyboard shortcuts: one fixed table that the home screen binds
// and the shortcut sheet lists.

#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tavrin {
class ProviderContainer;
}

namespace tavrin::widgets {

struct ShortcutEntry {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    // Refused while the keyboard focus is in an editable text field.
    bool typingSafe = false;
    QString keys;
    QString label;
    QString group;
    // Given the home screen (the context of sheets, and the way to the
    // state container).
    std::function<void(QWidget* screen)> run;

    // Exactly these modifiers (Ctrl, Shift, Alt, Meta); repeats count.
    bool matches(const QKeyEvent& event) const;
    // matches, unless the key is the focused editor's: any key of a
    // typing-safe row while the focus is in editable text, and any key the
    // editor claims for itself (its text-editing chords, Ctrl+Z among them).
    bool accepts(const QKeyEvent& event, QWidget* focus) const;
};

const QList<ShortcutEntry>& kShortcuts();
// "Creating", "Editing", "Moving", "Getting around".
QStringList shortcutGroups();

// The widget the keys reach: the focus, or, when that is a graphics view
// whose scene has the focus on an embedded widget, that widget's focus.
QWidget* keyTarget(QWidget* focus);
// The widget the keys reach, or one of its ancestors, takes typed text: a
// line, text or spin editor that is not read-only, an editable combo box,
// or a widget marked with the property "tavrinEditableText".
bool inEditableText(QWidget* widget);
// The focus is in editable text and the key is that editor's own: undo or
// redo, or a key it claims (it accepts the key's shortcut override). A
// widget marked with the property "tavrinClaimsKeys" claims keys the same
// way without counting as editable text.
bool editorClaims(const QKeyEvent& event, QWidget* focus);

// The selection actions, on the board's selected cards while the board is on
// screen with a selection, else on the selected tasks.
namespace shortcut_actions {
void nudgeSelection(QWidget* screen, int steps);
void nudgeBoardSelection(QWidget* screen, double dx, double dy);
void deleteSelection(QWidget* screen);
void duplicateSelection(QWidget* screen);
void newUnscheduledNote(QWidget* screen);
void deselectEverything(QWidget* screen);
} // namespace shortcut_actions

} // namespace tavrin::widgets
