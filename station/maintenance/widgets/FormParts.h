#pragma once
// Small pieces the maintenance dialogs share: named controls, the info-tooltip colour of status
// panels, the short-format date and time pickers, and a millisecond clock for throttles.
#include "platform/system/DateTime.h"

#include <QString>

#include <functional>

class QDateEdit;
class QFontMetrics;
class QProgressBar;
class QTimeEdit;
class QWidget;

namespace Maint {

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The background of clInfoBk.
void InfoColour(QWidget* widget);
// The gauge of the long runs: a framed bar in the blue of the system's gauges, light enough that
// the black percentage centred on it reads over the filled and the empty part alike.
QProgressBar* Gauge(QWidget* parent, const char* name);
QDateEdit* DatePicker(QWidget* parent, const char* name);
QTimeEdit* TimePicker(QWidget* parent, const char* name);
void SetPickers(QDateEdit* date, QTimeEdit* time, const System::TDateTime& value);
// The date of the date picker with the time of day of the time picker.
System::TDateTime PickedMoment(const QDateEdit* date, const QTimeEdit* time);
// "dd.mm.yyyy hh:nn:ss", the date-and-time text of the status lines.
QString DateTimeText(const System::TDateTime& value);

// before + path + after as it fits `width` pixels of `metrics`: when it does not, the path's
// folders are shortened in their middle ("…") and its last name stays whole, so that the file
// at work can be read. A name that alone is too wide is shown whole all the same.
QString FittedPathText(const QString& before, const QString& path, const QString& after, const QFontMetrics& metrics,
                       int width);

// Milliseconds of a monotonic clock, or of the source a test sets.
using TTickSource = std::function<unsigned()>;
unsigned Ticks(const TTickSource& source);

// Gauge and message-pump throttle of long runs: true at most every 500 ms unless the whole
// percentage changed, the end is reached or forced.
class CProgressThrottle {
public:
    bool Due(int position, int total, bool force, unsigned now);

private:
    unsigned m_LastTick = 0;
    int m_LastPercent = 0;
};

}  // namespace Maint
