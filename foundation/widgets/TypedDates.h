#pragma once
// Date and time pickers that take a value typed in the shown format ("01.11.2026", "08:30:00"),
// wherever the operator starts typing, and say so beside the picker when a typed value cannot
// be read. UI thread only.
#include "platform/system/DateTime.h"

class QDateTimeEdit;
class QString;
class QTime;

namespace Helper {

// Typing starts at the first field when the whole text (or more than one field) is selected or
// the cursor stands at the start, and replaces a complete field the cursor stands in; a
// separator typed right after a field filled itself up and moved on is not taken as a second
// move, and a modifier pressed for a separator (Shift for the colon) is no key of its own. A
// value typed from the first field is read whole when it ends (its last character, Enter, the
// focus leaving): a date that does not exist or a field out of range is refused. A date shown
// with day or month names takes the short form "01.11.2026" typed from its first field. A
// digit the picker refuses, a value refused whole, or a value left unreadable on Enter or when
// the focus leaves, shows TypedValueHint beside the picker; the picker then keeps its last
// good value. The behaviour lives as long as the picker.
void AcceptTypedValues(QDateTimeEdit* picker);

// Every date and time picker of the application takes typed values: each picker gets
// AcceptTypedValues when it is first polished. Called once by each program at start-up, after the
// application object exists.
void AcceptTypedValuesEverywhere();

// "Неправильный ввод даты..." with the picker's format spelled in Russian letters (the short
// form for a date shown with names).
QString TypedValueHint(const QDateTimeEdit* picker);

// The time of day a time picker shows, to its whole seconds: what it hides never counts (the
// milliseconds of a preset moment, the seconds of a time shown to the minute), so that a
// period starting at 08:30 shown starts at 08:30:00 and takes the point stored then. An
// invalid time counts as 00:00.
QTime ShownTime(const QDateTimeEdit* picker);
// The date of the date picker at the time ShownTime takes from the time picker.
System::TDateTime PickedSecond(const QDateTimeEdit* date, const QDateTimeEdit* time);

}  // namespace Helper
