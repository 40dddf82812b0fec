#pragma once
// Car::CCarFilter: which cars a car list shows. Wildcard patterns on the car's name, note and
// replication server (matched whole, case-insensitively, Unicode case folding), a negation of
// the name and note tests, AND/OR between them, and a data-presence condition that the list
// turns into SQL. Stored as user parameters (bases 1500 and 1600).
//
// Wildcards: * any run of characters (also none), ? at most one character; ( ) and | keep
// their grouping and alternation meaning; every other character stands for itself.
#include "domain/cars/CarListFilter.h"
#include "foundation/Config/StorableParams.h"
#include "platform/system/DateTime.h"

#include <memory>
#include <string>

namespace Car {

class CCar;

// What a car list raises when a filter's pattern fails it.
inline constexpr const char* CarFilterError = "Ошибка в выражении фильтра машин";

// A compiled wildcard pattern. Copies share the compiled form (it never changes). An invalid
// one (the pattern did not compile) matches no text.
class CWildcardRegex {
public:
    CWildcardRegex();
    ~CWildcardRegex();
    CWildcardRegex(const CWildcardRegex&);
    CWildcardRegex& operator=(const CWildcardRegex&);

    bool IsValid() const { return static_cast<bool>(m_Impl); }
    // The whole UTF-8 text matches. Raises what the matcher raises (never for an invalid one).
    bool Matches(const std::string& text) const;

private:
    friend CWildcardRegex MakeWildcardRegex(const std::string& pattern);
    struct Impl;
    std::shared_ptr<const Impl> m_Impl;
};

// The expression text a pattern turns into ("\X*" for the empty pattern).
std::string WildcardToExpression(const std::string& pattern);
// Compiles a pattern; never fails: a pattern that does not compile gives an invalid object.
CWildcardRegex MakeWildcardRegex(const std::string& pattern);
// Whether the pattern compiles (for dialogs, before they accept it).
bool IsValidWildcard(const std::string& pattern);

class CCarFilter : public Config::CStorableParams, public ICarListFilter {
public:
    CCarFilter();
    CCarFilter(const CCarFilter&) = default;
    CCarFilter& operator=(const CCarFilter&) = default;
    ~CCarFilter() override;

    std::unique_ptr<ICarListFilter> Clone() const override;

    std::string NamePattern() const { return m_NamePattern; }
    // Stores and compiles; a pattern that does not compile is logged, and its test then
    // passes no car (see HasBadPattern).
    void SetNamePattern(const std::string& pattern);
    std::string DescriptPattern() const { return m_DescriptPattern; }
    void SetDescriptPattern(const std::string& pattern);
    std::string ServerPattern() const { return m_ServerPattern; }
    // Any pattern but "*" (the empty one included) switches the server test on.
    void SetServerPattern(const std::string& pattern);
    bool ServerActive() const { return m_ServerActive; }
    // Some pattern in force did not compile.
    bool HasBadPattern() const;

    bool NotName() const { return m_NotName; }
    void SetNotName(bool value) { m_NotName = value; }
    bool NotDescript() const { return m_NotDescript; }
    void SetNotDescript(bool value) { m_NotDescript = value; }
    bool LogicAnd() const { return m_LogicAnd; }
    void SetLogicAnd(bool value) { m_LogicAnd = value; }

    void SetPeriod(const System::TDateTime& from, const System::TDateTime& to);
    System::TDateTime FromDate() const override { return m_FromDate; }
    System::TDateTime ToDate() const override { return m_ToDate; }
    void SetSubDate(int days) { m_SubDate = days; }
    int SubDate() const override { return m_SubDate; }
    void SetMustExists(bool value) { m_MustExists = value; }
    bool MustExists() const override { return m_MustExists; }
    void SetDateActive(bool value) { m_DateActive = value; }
    bool DateActive() const override { return m_DateActive; }
    // 1: fixed period; 2: the last SubDate days; other values act as 1.
    void SetDateMode(unsigned char mode) { m_DateMode = static_cast<signed char>(mode); }
    bool IsSubDateMode() const override { return m_DateMode == 2; }

    // Server test first (a failing one decides alone), then name and note, joined by the
    // logic. An error of the matcher raises "Ошибка в выражении фильтра машин".
    bool IsMatch(const CCar& car, const std::string& serverText) const override;

    // Keys 1..12, relative to the base.
    Config::CStoredParams Params() const override;
    // Never fails on bad stored text; missing keys take the stored-form defaults.
    void RestoreState(const Config::CStoredParams& params) override;

private:
    std::string m_NamePattern;
    CWildcardRegex m_NameRegex;
    bool m_NotName = false;
    std::string m_DescriptPattern;
    CWildcardRegex m_DescriptRegex;
    bool m_NotDescript = false;
    bool m_LogicAnd = true;
    System::TDateTime m_FromDate = 0;
    System::TDateTime m_ToDate = 0;
    int m_SubDate = 0;
    bool m_MustExists = true;
    bool m_DateActive = false;
    signed char m_DateMode = 1;
    bool m_ServerActive = false;
    std::string m_ServerPattern;
    CWildcardRegex m_ServerRegex;
};

}  // namespace Car
