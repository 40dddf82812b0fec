#pragma once
// The programs speak Russian whatever the desktop's locale: the toolkit's own texts (standard
// buttons, file, message and print dialogs) and the day and month names of date pickers.
// UI thread only.
class QDateTimeEdit;

namespace Helper {

// Loads the toolkit's Russian translations into the running application, once per process, with
// the file icon provider's texts the distribution's file misses; the translators live as long
// as the application. False (and logged) when the distribution's file
// is missing: the toolkit then stays in English.
bool InstallToolkitTranslations();

// Every file dialog of the program is the toolkit's own, the same on every desktop: its list
// writes sizes and dates in the user's locale (QLocale's default, as the program's own numbers),
// its detailed list widens its size, type and date columns to their Russian headers and texts
// (the toolkit sizes them for English dates) and its sidebar to its longest entry. Called once
// at start-up, before any dialog opens.
void UseToolkitFileDialogs();

// Russian day and month names in the picker's text and in its drop-down calendar.
void UseRussianDates(QDateTimeEdit* picker);

}  // namespace Helper
