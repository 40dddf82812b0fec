#pragma once
// The start of every program with windows, in one place, so that no program misses a part:
// right after the application object exists, numbers in stored texts go locale-free again, the
// toolkit's own texts and file dialogs speak Russian and follow the user's locale, and every
// window shows the program's icon. Typed values in date and time pickers are installed by each
// program's own start function (RunStartUp, RunLiveBoard, RunPortwarden, RunChartLoader), which
// the tests drive too. UI thread only.

namespace Helper {

// program: the icon's name ("TorvelStation", "LiveBoard", "Portwarden", "ChartLoader").
// False (and logged by the part that failed) when the translations or the icon are missing;
// the program still runs, in English or without its icon.
bool PrepareProgram(const char* program);

}  // namespace Helper
