/*
 * Implements the parts of the user value that need more than plain storage: the display name, the
 * access word, password hashing and comparison.
 */
#include "foundation/accesswarden/User.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/accesswarden/PasswordHash.h"

#include <cmath>

namespace Secure {

System::TDateTime CUser::DefaultReplValid() {
    // A date counts whole days and a time is a fraction of a day, so their sum is that moment.
    return System::TDateTime(Helper::EncodeDate(2099, 1, 1).Val + Helper::EncodeTime(23, 59, 59, 999).Val);
}

void CUser::SetName(const std::string& first, const std::string& second, const std::string& last) {
    m_FirstName = first;
    m_SecondName = second;
    m_LastName = last;
}

std::string CUser::FullName() const {
    std::string result;
    // With last name "B", first name "A" and no second name this gives "B A", without a stray
    // space.
    for (const std::string* part : {&m_LastName, &m_FirstName, &m_SecondName}) {
        if (part->empty()) continue;
        if (!result.empty()) result += ' ';
        result += *part;
    }
    return result.empty() ? m_Login : result;
}

void CUser::SetAccess(unsigned long bit, bool on) {
    if (on)
        m_Access |= bit;
    else
        m_Access &= ~bit;
    // Keeps the word within 32 bits where unsigned long is wider, as SetAccessWord does.
    m_Access &= 0xFFFFFFFFul;
}

void CUser::SetPassword(const std::string& text) {
    // Also leaves a hash made by an earlier call pending.
    if (text.empty()) return;
    m_NewPasswordHash = HashPassword(text);
}

namespace {

// Validity times are compared to the millisecond: a day's end computed here and the same time
// read back from the database differ in the last bits of the double.
long long Milliseconds(const System::TDateTime& value) {
    // Val is in days of 86400000 ms, so 0.5 becomes 43200000.
    return std::llround(value.Val * 86400000.0);
}

}  // namespace

bool CUser::operator==(const CUser& other) const {
    return m_Id == other.m_Id && m_Login == other.m_Login && m_FirstName == other.m_FirstName &&
           m_SecondName == other.m_SecondName && m_LastName == other.m_LastName && m_Access == other.m_Access &&
           m_ExecuteRights == other.m_ExecuteRights && Milliseconds(m_ReplValid) == Milliseconds(other.m_ReplValid) &&
           m_NewPasswordHash == other.m_NewPasswordHash;
}

}  // namespace Secure
