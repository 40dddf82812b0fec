#pragma once
// Date and time pickers that take a value typed in the shown format ("01.11.2026", "08:30:00"),
// wherever the operator starts typing, and say so beside the picker when a typed value cannot
// be read. UI thread only.
class QDateTimeEdit;
class QString;

namespace Helper {

// Typing starts at the first field when the whole text (or more than one field) is selected or
// the cursor stands at the start, and replaces a complete field the cursor stands in; a
// separator typed right after a field filled itself up and moved on is not taken as a second
// move. A digit the picker refuses, or a value left unreadable on Enter or when the focus
// leaves, shows TypedValueHint beside the picker; the picker then keeps its last good value.
// The behaviour lives as long as the picker.
void AcceptTypedValues(QDateTimeEdit* picker);

// Every date and time picker of the application takes typed values: each picker gets
// AcceptTypedValues when it is first polished. Called once by each program at start-up, after the
// application object exists.
void AcceptTypedValuesEverywhere();

// "Неправильный ввод даты..." with the picker's format spelled in Russian letters.
QString TypedValueHint(const QDateTimeEdit* picker);

}  // namespace Helper
