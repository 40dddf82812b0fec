/*
 * Converts between the raw bytes of a row, the values held by parameters and the types a caller
 * asks for. A column reads its data from the owner's row buffer at fixed offsets on each access,
 * while a parameter holds a kind plus a text, integer or floating value. Current brings both into
 * one TValue, and the As methods convert from that, with shortcuts for common column types. The
 * SetAs methods all pass through SetValue, which refuses columns and hands the value to the owning
 * statement if there is one. Dates and times travel as day counts in a double, with the time of
 * day as the fraction.
 */
#include "platform/ibx/IBXSQLVAR.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IbxInternal.h"

using namespace Ibx;

namespace {

using TKind = TIBXSQLVAR::TValueKind;

// Copies the bytes because a field in the row buffer need not be aligned for T, and reading it
// through a cast pointer would be undefined.
template <class T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Fits into 64 bits up to n = 18. Zero or a negative n gives 1.
int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Splits the day count once and prints the half that the kind calls for, or both with a blank
// between them.
std::string DateTimeText(TKind kind, double f) {
    ISC_DATE date;
    ISC_TIME time;
    EncodeDateTime(f, date, time);
    if (kind == TKind::Date) return FormatDate(date);
    if (kind == TKind::Time) return FormatTime(time);
    return FormatDate(date) + " " + FormatTime(time);
}

// Marked noreturn so that a switch branch can end in this call without a return of its own.
[[noreturn]] void ConvertError(const std::string& what, const std::string& name) {
    throw EIBClientError(what + " (" + name + ")");
}

}  // namespace

// A value as read from a column or held by a parameter. Integer values carry the column's
// scale (value * 10^scale).
struct TIBXSQLVAR::TValue {
    // Null by default, so Current can hand back an untouched TValue for a null column.
    TKind kind = TKind::Null;
    std::string text;
    // Holds integers unscaled, and a boolean as 0 or 1.
    int64_t i = 0;
    // Holds floating values, and the three date and time kinds as day counts.
    double f = 0.0;
    // Matters to the Integer kind alone: i = 1234 with scale -2 means 12.34.
    int scale = 0;
};

// The upper-case name is built from m_name because the argument has been moved away by then. This
// needs m_name to be declared before m_upperName, as members are initialized in order of
// declaration.
TIBXSQLVAR::TIBXSQLVAR(TIBSQL* owner, bool isParam, int index, std::string name)
    : m_owner(owner), m_isParam(isParam), m_index(index), m_name(std::move(name)), m_upperName(Upper(m_name)) {}

// CheckRow comes first, so the buffer is not touched unless the owner accepts that there is a
// current row.
const unsigned char* TIBXSQLVAR::Data() const {
    m_owner->CheckRow();
    return m_owner->RowBuffer() + m_offset;
}

// A parameter is null by its kind. A column has a 16-bit indicator beside its data, and any value
// but 0 counts as null; a column of type SQL_NULL has no value at all.
bool TIBXSQLVAR::IsNull() const {
    if (m_isParam) return m_kind == TValueKind::Null;
    m_owner->CheckRow();
    if (m_sqlType == SQL_NULL) return true;
    return Load<int16_t>(m_owner->RowBuffer() + m_nullOffset) != 0;
}

// Takes a full copy of the value, including the whole content of a blob, so callers that need just
// the kind or a plain number avoid it.
TIBXSQLVAR::TValue TIBXSQLVAR::Current() const {
    TValue r;
    if (m_isParam) {
        r.kind = m_kind;
        r.text = m_text;
        r.i = m_int;
        r.f = m_float;
        return r;
    }
    // Has to precede the decoding, since the data bytes of a null column carry no value.
    if (IsNull()) return r;
    const TIBXSQLVAR& v = *this;
    const unsigned char* data = Data();
    TIBSQL* owner = m_owner;
    r.scale = v.SQLScale();
    switch (v.SQLType()) {
        case SQL_TEXT: {
            r.kind = TKind::Text;
            r.text.assign(reinterpret_cast<const char*>(data), v.Size());
            // CHAR columns come padded with blanks to their full size, so "AB   " becomes "AB" and
            // an all-blank value becomes empty. In the octets character set a trailing 0x20 is
            // data and stays.
            if (v.CharSetId() != static_cast<int>(kCharsetOctets)) {
                const auto last = r.text.find_last_not_of(' ');
                r.text.erase(last == std::string::npos ? 0 : last + 1);
            }
            break;
        }
        case SQL_VARYING: {
            r.kind = TKind::Text;
            // The first two bytes hold the actual length and the text starts after them. Trailing
            // blanks were stored on purpose here and are kept.
            const uint16_t len = Load<uint16_t>(data);
            r.text.assign(reinterpret_cast<const char*>(data + 2), len);
            break;
        }
        case SQL_SHORT:
            r.kind = TKind::Integer;
            r.i = Load<int16_t>(data);
            break;
        case SQL_LONG:
            r.kind = TKind::Integer;
            r.i = Load<int32_t>(data);
            break;
        case SQL_INT64:
            r.kind = TKind::Integer;
            r.i = Load<int64_t>(data);
            break;
        case SQL_FLOAT:
            r.kind = TKind::Float;
            r.f = Load<float>(data);
            // A floating value is already complete, so no scale may be applied to it again.
            r.scale = 0;
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            r.kind = TKind::Float;
            r.f = Load<double>(data);
            r.scale = 0;
            break;
        case SQL_TIMESTAMP:
            r.kind = TKind::DateTime;
            // A timestamp is a 4-byte date followed by the time, hence the offset of 4.
            r.f = DecodeDateTime(Load<ISC_DATE>(data), Load<ISC_TIME>(data + 4));
            break;
        case SQL_TYPE_DATE:
            r.kind = TKind::Date;
            r.f = DecodeDateTime(Load<ISC_DATE>(data), 0);
            break;
        case SQL_TYPE_TIME:
            r.kind = TKind::Time;
            // A time column has no day of its own, so kDateShift is passed in place of one.
            r.f = DecodeDateTime(kDateShift, Load<ISC_TIME>(data));
            break;
        case SQL_BOOLEAN:
            r.kind = TKind::Boolean;
            r.i = data[0] != 0;
            break;
        case SQL_BLOB:
        case SQL_QUAD:
            r.kind = TKind::Blob;
            // The row holds just the blob's id; the owner fetches the content.
            r.text = owner->ReadBlob(data);
            break;
        default:
            ConvertError("Unsupported column type " + std::to_string(v.SQLType()), v.Name());
    }
    return r;
}

// Works from the column type without decoding, so asking for the kind of a blob column does not
// fetch the blob.
TIBXSQLVAR::TValueKind TIBXSQLVAR::ValueKind() const {
    if (m_isParam) return m_kind;
    if (IsNull()) return TValueKind::Null;
    switch (m_sqlType) {
        case SQL_TEXT:
        case SQL_VARYING:
            return TValueKind::Text;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return TValueKind::Integer;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return TValueKind::Float;
        case SQL_TIMESTAMP:
            return TValueKind::DateTime;
        case SQL_TYPE_DATE:
            return TValueKind::Date;
        case SQL_TYPE_TIME:
            return TValueKind::Time;
        case SQL_BOOLEAN:
            return TValueKind::Boolean;
        default:
            return TValueKind::Blob;
    }
}

// Null becomes an empty string, so a caller who must tell it from empty text has to ask IsNull.
std::string TIBXSQLVAR::TextOf(TValueKind kind, const std::string& text, int64_t i, double f, int scale) {
    switch (kind) {
        case TKind::Null:
            return {};
        case TKind::Text:
        case TKind::Blob:
            return text;
        case TKind::Integer:
            return FormatScaled(i, scale);
        case TKind::Float:
            return FormatDouble(f);
        case TKind::DateTime:
        case TKind::Date:
        case TKind::Time:
            return DateTimeText(kind, f);
        case TKind::Boolean:
            return i ? "TRUE" : "FALSE";
    }
    return {};
}

std::string TIBXSQLVAR::AsString() const {
    // Parameters keep their integers as whole numbers, hence the scale of 0.
    if (m_isParam) return TextOf(m_kind, m_text, m_int, m_float, 0);
    const TValue v = Current();
    return TextOf(v.kind, v.text, v.i, v.f, v.scale);
}

int64_t TIBXSQLVAR::AsInt64() const {
    // Whole-number columns are read in place: a series of many rows reads them for every row.
    if (!m_isParam && m_scale == 0 && (m_sqlType == SQL_LONG || m_sqlType == SQL_SHORT || m_sqlType == SQL_INT64)) {
        // The shortcut skips Current and must therefore test for null itself.
        if (IsNull()) return 0;
        const unsigned char* data = Data();
        return m_sqlType == SQL_LONG ? Load<int32_t>(data) : m_sqlType == SQL_SHORT ? Load<int16_t>(data) : Load<int64_t>(data);
    }
    const TValue v = Current();
    switch (v.kind) {
        case TKind::Null:
            return 0;
        case TKind::Integer: {
            if (v.scale >= 0) {
                const int64_t p = Pow10(v.scale);
                // Checked before multiplying, because signed overflow is undefined. With scale 2,
                // p is 100, so 5 gives 500, and anything above the 64-bit maximum divided by 100
                // raises.
                if (v.i != 0 && std::llabs(v.i) > std::numeric_limits<int64_t>::max() / p)
                    ConvertError("Integer overflow", m_name);
                return v.i * p;
            }
            // Rounded half away from zero, exactly.
            const int64_t p = Pow10(-v.scale);
            // Division truncates toward zero and the remainder keeps the sign. For -25 with scale
            // -1, q is -2 and r is -5; 5 * 2 reaches 10, so the result is -3. For 24, q stays 2.
            int64_t q = v.i / p;
            const int64_t r = v.i % p;
            if (std::llabs(r) * 2 >= p) q += v.i < 0 ? -1 : 1;
            return q;
        }
        case TKind::Boolean:
            return v.i;
        case TKind::Text:
        case TKind::Blob: {
            int64_t r = 0;
            if (!ParseInt64(v.text, r)) ConvertError("'" + v.text + "' is not a valid integer value", m_name);
            return r;
        }
        case TKind::Float:
        case TKind::DateTime:
        case TKind::Date:
        case TKind::Time: {
            // A floating value is rounded, so 2.5 gives 3, whereas a date gives its day number:
            // 45000.75 gives 45000, not the next day.
            const double f = v.kind == TKind::Float ? std::round(v.f) : std::trunc(v.f);
            // The bounds are -2^63, included, and 2^63, excluded, which a double holds exactly.
            // NaN fails both comparisons and raises too. The cast below would be undefined for any
            // of these.
            if (!(f >= -9.2233720368547758e18 && f < 9.2233720368547758e18)) ConvertError("Integer overflow", m_name);
            return static_cast<int64_t>(f);
        }
    }
    return 0;
}

int32_t TIBXSQLVAR::AsInteger() const {
    const int64_t v = AsInt64();
    // Tested on the 64-bit value, as narrowing first would wrap a large number into a wrong but
    // plausible one.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        ConvertError("Integer overflow", m_name);
    return static_cast<int32_t>(v);
}

double TIBXSQLVAR::AsDouble() const {
    // Floating columns and unscaled integers are read straight from the row; a scaled integer has
    // to go through Current.
    if (!m_isParam && (m_sqlType == SQL_DOUBLE || m_sqlType == SQL_D_FLOAT || m_sqlType == SQL_FLOAT ||
                       (m_scale == 0 && (m_sqlType == SQL_LONG || m_sqlType == SQL_SHORT || m_sqlType == SQL_INT64)))) {
        if (IsNull()) return 0.0;
        const unsigned char* data = Data();
        switch (m_sqlType) {
            case SQL_FLOAT:
                return Load<float>(data);
            case SQL_LONG:
                return Load<int32_t>(data);
            case SQL_SHORT:
                return Load<int16_t>(data);
            case SQL_INT64:
                return static_cast<double>(Load<int64_t>(data));
            default:
                return Load<double>(data);
        }
    }
    const TValue v = Current();
    switch (v.kind) {
        case TKind::Null:
            return 0.0;
        case TKind::Integer:
            // A negative scale divides by a power of ten instead of multiplying by a fraction such
            // as 0.01, which binary floating point cannot hold exactly: 1234 with scale -2 is 1234
            // / 100.
            return v.scale >= 0 ? static_cast<double>(v.i) * static_cast<double>(Pow10(v.scale))
                                : static_cast<double>(v.i) / static_cast<double>(Pow10(-v.scale));
        case TKind::Boolean:
            return static_cast<double>(v.i);
        case TKind::Float:
        case TKind::DateTime:
        case TKind::Date:
        case TKind::Time:
            return v.f;
        case TKind::Text:
        case TKind::Blob: {
            double r = 0;
            if (!ParseDouble(v.text, r)) ConvertError("'" + v.text + "' is not a valid floating point value", m_name);
            return r;
        }
    }
    return 0.0;
}

System::TDateTime TIBXSQLVAR::AsDateTime() const {
    // Timestamps are decoded in place, in the same layout as in Current.
    if (!m_isParam && m_sqlType == SQL_TIMESTAMP) {
        if (IsNull()) return 0.0;
        const unsigned char* data = Data();
        return DecodeDateTime(Load<ISC_DATE>(data), Load<ISC_TIME>(data + 4));
    }
    const TValue v = Current();
    switch (v.kind) {
        case TKind::Null:
            return 0.0;
        case TKind::DateTime:
        case TKind::Date:
        case TKind::Time:
        case TKind::Float:
            return v.f;
        case TKind::Text:
        case TKind::Blob: {
            double r = 0;
            if (!ParseDateTime(v.text, r)) ConvertError("'" + v.text + "' is not a valid date and time", m_name);
            return r;
        }
        case TKind::Integer:
        case TKind::Boolean:
            // Numbers count as days, so an integer 2 is read as day 2 at midnight.
            return AsDouble();
    }
    return 0.0;
}

bool TIBXSQLVAR::AsBoolean() const {
    const TValue v = Current();
    switch (v.kind) {
        case TKind::Null:
            return false;
        case TKind::Boolean:
        case TKind::Integer:
            return v.i != 0;
        case TKind::Float:
            return v.f != 0.0;
        case TKind::Text:
        case TKind::Blob: {
            // Text is accepted in any case, but just as TRUE, FALSE, 1 or 0; "yes" raises instead
            // of counting as false.
            const std::string u = Upper(v.text);
            if (u == "TRUE" || u == "1") return true;
            if (u == "FALSE" || u == "0") return false;
            ConvertError("'" + v.text + "' is not a valid boolean value", m_name);
        }
        default:
            // Dates and times end up here, having no sensible truth value.
            ConvertError("Value is not a boolean", m_name);
    }
}

// Writes all four fields, so nothing of an earlier value of another kind stays behind.
void TIBXSQLVAR::StoreOne(TValueKind kind, const std::string& text, int64_t i, double f) {
    m_kind = kind;
    m_text = text;
    m_int = i;
    m_float = f;
}

// The one way in for every setter, Clear included, so the refusal for columns holds for them all.
// With an owner, SetParamValue takes over the storing; without one, the value goes straight into
// this object.
void TIBXSQLVAR::SetValue(TValueKind kind, const std::string& text, int64_t i, double f) {
    if (!m_isParam) throw EIBClientError("A column cannot be set (" + m_name + ")");
    if (m_owner)
        m_owner->SetParamValue(*this, kind, text, i, f);
    else
        StoreOne(kind, text, i, f);
}

void TIBXSQLVAR::SetAsString(const std::string& value) {
    SetValue(TValueKind::Text, value, 0, 0.0);
}
void TIBXSQLVAR::SetAsInteger(int32_t value) {
    SetValue(TValueKind::Integer, {}, value, 0.0);
}
void TIBXSQLVAR::SetAsInt64(int64_t value) {
    SetValue(TValueKind::Integer, {}, value, 0.0);
}
void TIBXSQLVAR::SetAsDouble(double value) {
    SetValue(TValueKind::Float, {}, 0, value);
}
namespace {
// Firebird dates run from 0001-01-01 to 9999-12-31; anything else (NaN included) would be
// written as a wrapped, wrong date.
double CheckedTime(double value, const std::string& name) {
    // Both bounds are exclusive. Day -693593 is the first valid one, and the condition is negated
    // so that NaN, for which each comparison is false, is refused as well.
    if (!(value > -693594.0 && value < 2958466.0))
        ConvertError("Date and time out of range: " + FormatDouble(value), name);
    return value;
}
}  // namespace

void TIBXSQLVAR::SetAsDateTime(System::TDateTime value) {
    SetValue(TValueKind::DateTime, {}, 0, CheckedTime(value.Val, m_name));
}
void TIBXSQLVAR::SetAsDate(System::TDateTime value) {
    // The range is checked on the full value, then the time of day is cut off: 45000.75 is stored
    // as 45000.
    SetValue(TValueKind::Date, {}, 0, std::trunc(CheckedTime(value.Val, m_name)));
}
void TIBXSQLVAR::SetAsTime(System::TDateTime value) {
    const double v = CheckedTime(value.Val, m_name);
    // Before day 0 the fraction still counts forward within the day, so the sign is dropped: -1.25
    // gives 0.25, which is 06:00.
    SetValue(TValueKind::Time, {}, 0, std::fabs(v - std::trunc(v)));
}
void TIBXSQLVAR::SetAsBoolean(bool value) {
    // Kept as 1 or 0 in the integer field, where AsInt64 and AsBoolean read it.
    SetValue(TValueKind::Boolean, {}, value ? 1 : 0, 0.0);
}
void TIBXSQLVAR::SetAsBlob(const std::string& bytes) {
    // The bytes share the text field; the kind is what marks them as a blob.
    SetValue(TValueKind::Blob, bytes, 0, 0.0);
}
void TIBXSQLVAR::Clear() {
    SetValue(TValueKind::Null, {}, 0, 0.0);
}
// Passing false turns a null parameter into empty text and leaves one that already has a value
// unchanged.
void TIBXSQLVAR::SetIsNull(bool value) {
    if (value)
        Clear();
    else if (m_kind == TValueKind::Null)
        SetAsString({});
}
