#pragma once
// The box of an error that an operator's command or a window's timer met on the UI thread. A
// lost link reads in the lost-link words (Except::BoxText), the error's record and the engine's
// words under the box's details; an outage of the seat's database link is said once, in the
// first box that tells it, whichever window, dialog, report or timer shows that box (the
// operator cannot act on it again and again), a login the server refuses once it is back once
// more.
#include "foundation/widgets/MessagePrompt.h"
#include "platform/system/DateTime.h"

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace Helper {

// Shows `text`, the error's box text (its details under the box), with the prompt's flags unless
// the calling thread's current outage was said already. A text that leads with the lost-link
// words puts the thread in the seat's outage. True when the box was shown.
bool ShowErrorBox(const std::string& text, QWidget* parent, int flags = MB_OK | MB_ICONERROR);
bool ShowErrorBox(const std::exception& e, QWidget* parent);
// Shows `text` even when the outage was said already, for a box that tells more than the
// outage (what a run stored before it); it is then the outage's box, as ShowErrorBox's.
void ShowOutageReport(const std::string& text, QWidget* parent);

// What the seat shows of the outage the UI thread is in, beside its one box (the main window's
// status bar): told, with the time of the outage's first box, whenever a box of the outage is
// shown or held back because it was said already, so that no command in an outage ends in
// nothing. UI thread; an empty function: nobody is told.
using TOutageNotice = std::function<void(const System::TDateTime& since)>;
void SetOutageNotice(TOutageNotice notice);
// Tests: the clock an outage's first box takes its time from (Helper::Now when empty).
void SetBoxClockForTests(std::function<System::TDateTime()> clock);

}  // namespace Helper
