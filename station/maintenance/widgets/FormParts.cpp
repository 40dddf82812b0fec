/*
 * Builds the gauge and pickers of the dialogs, turns date-and-time values into picker contents and
 * back, and shortens paths to a pixel width. The widgets are created with the given parent, which
 * deletes them as Qt parents do. For long runs, Ticks supplies a millisecond count of the kind the
 * throttle compares to decide whether a progress update is due.
 */
#include "station/maintenance/widgets/FormParts.h"

#include "foundation/Helper/Format.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/TypedDates.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QPalette>
#include <QProgressBar>
#include <QTime>
#include <QTimeEdit>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace Maint {

void InfoColour(QWidget* widget) {
    // Without this a child widget would not paint its Window colour.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    widget->setPalette(palette);
}

QString FittedPathText(const QString& before, const QString& path, const QString& after, const QFontMetrics& metrics,
                       int width) {
    const QString whole = before + path + after;
    if (metrics.horizontalAdvance(whole) <= width) return whole;
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // Without a slash there are no folders to shorten, so the line is returned too wide.
    if (cut < 0) return whole;
    const QString name = path.mid(cut);  // with its separator
    // The parts measured apart can come a pixel or two short of the line measured whole (where
    // they meet): the folders give up what the whole line still lacks.
    int room = width - metrics.horizontalAdvance(before + name + after);
    for (;;) {
        QString folders = metrics.elidedText(path.left(cut), Qt::ElideMiddle, room);
        if (folders.isEmpty()) folders = QStringLiteral("…");
        const QString line = before + folders + name + after;
        const int excess = metrics.horizontalAdvance(line) - width;
        if (excess <= 0 || folders == QStringLiteral("…")) return line;
        room -= excess;
    }
}

QProgressBar* Gauge(QWidget* parent, const char* name) {
    auto* gauge = Named(new QProgressBar(parent), name);
    gauge->setTextVisible(true);
    // A gauge that has not moved yet reads 0 %, not as an empty field.
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setAlignment(Qt::AlignCenter);
    gauge->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #7A8A99; border-radius: 3px; background: #EEF1F4; color: #000000;"
        " text-align: center; padding: 0px; }"
        "QProgressBar::chunk { background: #7FB0F0; border-radius: 2px; }"));
    return gauge;
}

QDateEdit* DatePicker(QWidget* parent, const char* name) {
    auto* picker = Named(new QDateEdit(parent), name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    Helper::UseRussianDates(picker);
    Helper::AcceptTypedValues(picker);
    return picker;
}

QTimeEdit* TimePicker(QWidget* parent, const char* name) {
    auto* picker = Named(new QTimeEdit(parent), name);
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Helper::AcceptTypedValues(picker);
    return picker;
}

// The date is set first, so a slot on its change signal would still read the old time.
void SetPickers(QDateEdit* date, QTimeEdit* time, const System::TDateTime& value) {
    date->setDate(Helper::DateOf(value));
    time->setTime(Helper::TimeOf(value));
}

System::TDateTime PickedMoment(const QDateEdit* date, const QTimeEdit* time) {
    return Helper::JoinDateTime(date->date(), time->time());
}

QString DateTimeText(const System::TDateTime& value) {
    // In this format mm is the month and nn the minutes, while the pickers' Qt formats use MM and
    // mm; the strings are not interchangeable.
    return QString::fromStdString(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", value));
}

unsigned Ticks(const TTickSource& source) {
    if (source) return source();
    using namespace std::chrono;
    // The cast drops the high bits, so the count wraps to 0; only differences of two ticks mean
    // anything.
    return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool CProgressThrottle::Due(int position, int total, bool force, unsigned now) {
    // Multiplied as long long, since 30,000,000 * 100 exceeds a 32-bit int; a total of 0 divides
    // by 1.
    const int percent = static_cast<int>(static_cast<long long>(position) * 100 / std::max(total, 1));
    // The unsigned difference survives a wrap of a 32-bit clock: last 4294967000 and now 300 give
    // 596, which is due. Of 2000 points, number 19 is still 0 % and number 20 turns to 1 %, due at
    // once. A refused call leaves both fields alone, so the 500 ms run from the last accepted one.
    if (!(force || now - m_LastTick >= 500 || position >= total || percent != m_LastPercent)) return false;
    m_LastTick = now;
    m_LastPercent = percent;
    return true;
}

}  // namespace Maint
