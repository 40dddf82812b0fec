#pragma once
// The menu picture of a catalogue row as a Qt icon.
#include <QIcon>

namespace Report {

class CReport;

// The row's picture decoded (BMP, JPG, ICO, PNG); an empty icon for an empty picture, an EMF
// (no reader here) or bytes that do not decode.
QIcon IconOf(const CReport& report);

}  // namespace Report
