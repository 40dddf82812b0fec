#pragma once
// The guard around everything a report module runs for the host: ExecuteReport and the report
// window's handlers. System::Exception (and its kin) is shown in the error box; anything else
// first leaves a trap report, then the box. A lost link reads in the lost-link words, as every
// box of the program says it. Nothing passes to the host.
#include <functional>

class QWidget;

namespace Report {

// False when the work failed (its error was shown).
bool RunGuarded(const char* where, const std::function<void()>& work, QWidget* parent = nullptr);

}  // namespace Report
