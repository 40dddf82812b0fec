#include "station/maintenance/widgets/FormParts.h"

#include "foundation/Helper/Format.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/TypedDates.h"

#include <QDateEdit>
#include <QPalette>
#include <QTimeEdit>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace Maint {

void InfoColour(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    widget->setPalette(palette);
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

void SetPickers(QDateEdit* date, QTimeEdit* time, const System::TDateTime& value) {
    date->setDate(Helper::DateOf(value));
    time->setTime(Helper::TimeOf(value));
}

System::TDateTime PickedMoment(const QDateEdit* date, const QTimeEdit* time) {
    return Helper::JoinDateTime(date->date(), time->time());
}

QString DateTimeText(const System::TDateTime& value) {
    return QString::fromStdString(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", value));
}

unsigned Ticks(const TTickSource& source) {
    if (source) return source();
    using namespace std::chrono;
    return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool CProgressThrottle::Due(int position, int total, bool force, unsigned now) {
    const int percent = static_cast<int>(static_cast<long long>(position) * 100 / std::max(total, 1));
    if (!(force || now - m_LastTick >= 500 || position >= total || percent != m_LastPercent)) return false;
    m_LastTick = now;
    m_LastPercent = percent;
    return true;
}

}  // namespace Maint
