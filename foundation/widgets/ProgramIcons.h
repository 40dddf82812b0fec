#pragma once
// The programs' own pictures, shipped as resources of this library: each program's window icon
// and the tool bar pictures the widget style does not have. UI thread only.
#include <QIcon>

namespace Helper {

// Every window of the program shows the program's icon: "TorvelStation", "LiveBoard",
// "Portwarden" or "ChartLoader". False (and logged) for a name without an icon.
bool SetProgramIcon(const char* program);

// The program's icon for its main window, which its child windows (MDI children, dialogs)
// show as theirs; null (and logged) for a name without an icon.
QIcon ProgramIcon(const char* program);

// A printer, for the print buttons.
QIcon PrintIcon();

// The picture of that freedesktop name from the icon theme (the desktop's, else Adwaita, which
// the install step puts in place, so that it is found without a desktop too), else the
// program's own picture ":/icons/<own>.svg" when one is named, else the program's own stand-in
// for the name, ":/icons/<name>.svg", so that a desktop without the theme still shows every
// picture; null (and logged) when none has it. An empty name asks for the own picture alone.
// The own pictures are drawn as Adwaita draws its small ones: a pixel of padding, 1-px outlines
// a shade darker than their fill, the GNOME palette.
QIcon ThemeIcon(const char* name, const char* own = nullptr);

// The picture with one of the program's small signs ("EmblemAdd", "EmblemEdit", "EmblemUp")
// over its lower right corner, at the usual sizes; the base alone (logged) for an unknown sign.
QIcon EmblemIcon(const QIcon& base, const char* emblem);

}  // namespace Helper
