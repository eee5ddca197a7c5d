#pragma once

// The one way the app hands a web address to the browser. Only http and
// https addresses with a host go out: a note's text, a board item or a
// pasted word never starts another kind of program or opens a local file.

#include <QString>

class QWidget;

namespace tavrin::widgets {

// True when the trimmed text parses as an http or https address with a host.
bool isOpenableLink(const QString& text);

// Opens the address in the browser, without waiting for it. A text that is
// no openable link, or a browser that does not start, shows a 4 s notice
// under `view` while it is still on screen; false tells the caller.
bool openLink(QWidget* view, const QString& text);

} // namespace tavrin::widgets
