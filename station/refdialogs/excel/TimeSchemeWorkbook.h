#pragma once
// A car's time scheme as a workbook: sheet "TimeScheme", the shift starts as dates in column A
// from row 1, no header. Both directions write the user-action journal (201 save, 200 load)
// before they start, committed on its own: the entry of an operation the operator started stays
// when the operation then fails or the dialogs are left with Cancel.
#include <string>

namespace TimeScheme {
class CTimeScheme;
}

namespace Excel {

extern const char* const kTimeSchemeSheet;  // "TimeScheme"

void SaveTimeScheme(TimeScheme::CTimeScheme& scheme, const std::string& fileName);
// Reads the first column of the sheet's used range (an empty cell is 00:00:00), then replaces
// the car's stored scheme in one transaction. A missing sheet or an unreadable cell raises and
// leaves the stored scheme as it was.
void LoadTimeScheme(const std::string& fileName, TimeScheme::CTimeScheme& scheme);

}  // namespace Excel
