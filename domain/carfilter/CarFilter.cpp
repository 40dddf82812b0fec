/*
 * Decides whether a car passes wildcard patterns on its name, number and server text. The pattern
 * setters compile at once, so IsMatch only runs ready expressions, and copies of a filter share
 * them. A pattern that does not compile is logged, not raised, and HasBadPattern reports it. The
 * dates, day count and presence flags are only carried here for the list to read; IsMatch does not
 * use them. Params and RestoreState convert the state to and from numbered parameters, so their
 * keys must stay in step.
 */
#include "domain/carfilter/CarFilter.h"

#include "domain/cars/Car.h"
#include "foundation/Config/ParamText.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Log/Log.h"

#include <boost/regex/icu.hpp>

#include <exception>

namespace Car {

// Defined here so that users of the header do not need Boost's ICU regex header.
struct CWildcardRegex::Impl {
    boost::u32regex Regex;
};

CWildcardRegex::CWildcardRegex() = default;
CWildcardRegex::~CWildcardRegex() = default;
CWildcardRegex::CWildcardRegex(const CWildcardRegex&) = default;
CWildcardRegex& CWildcardRegex::operator=(const CWildcardRegex&) = default;

bool CWildcardRegex::Matches(const std::string& text) const {
    if (!m_Impl) return false;
    return boost::u32regex_match(text, m_Impl->Regex);
}

// "\X" matches one whole user-perceived character, so a letter with a combining accent counts as
// one, and the wildcard itself is kept as the quantifier. "AB?.*" becomes "AB\X?\.\X*". Going byte
// by byte is fine for UTF-8, as no byte of a multi-byte character equals an ASCII special.
std::string WildcardToExpression(const std::string& pattern) {
    static const std::string kEscaped = ".+{}[]^$\\";
    std::string expression;
    for (const char c : pattern) {
        if (c == '*' || c == '?') {
            expression += "\\X";
            expression += c;
        } else if (kEscaped.find(c) != std::string::npos) {
            expression += '\\';
            expression += c;
        } else {
            expression += c;
        }
    }
    if (expression.empty()) expression = "\\X*";
    return expression;
}

CWildcardRegex MakeWildcardRegex(const std::string& pattern) {
    CWildcardRegex result;
    try {
        auto impl = std::make_shared<CWildcardRegex::Impl>();
        impl->Regex = boost::make_u32regex(WildcardToExpression(pattern),
                                           boost::regex_constants::extended | boost::regex_constants::icase);
        // Reached only when compilation succeeded; if it threw, the result still has no Impl,
        // which is what marks it invalid.
        result.m_Impl = std::move(impl);
    } catch (const std::exception& e) {
        Log::WriteToLog("%s: '%s': %s", CarFilterError, pattern.c_str(), Except::LogText(e.what()).c_str());
    }
    return result;
}

// Goes through the same compilation as the filter, so a bad pattern tested here is logged too.
bool IsValidWildcard(const std::string& pattern) {
    return MakeWildcardRegex(pattern).IsValid();
}

// Goes through the setters so that the expressions are compiled along with the texts; "*" also
// leaves the server test off.
CCarFilter::CCarFilter() {
    SetNamePattern("*");
    SetDescriptPattern("*");
    SetServerPattern("*");
}

CCarFilter::~CCarFilter() = default;

std::unique_ptr<ICarListFilter> CCarFilter::Clone() const {
    return std::make_unique<CCarFilter>(*this);
}

void CCarFilter::SetNamePattern(const std::string& pattern) {
    m_NamePattern = pattern;
    m_NameRegex = MakeWildcardRegex(pattern);
}

void CCarFilter::SetDescriptPattern(const std::string& pattern) {
    m_DescriptPattern = pattern;
    m_DescriptRegex = MakeWildcardRegex(pattern);
}

void CCarFilter::SetServerPattern(const std::string& pattern) {
    m_ServerPattern = pattern;
    m_ServerRegex = MakeWildcardRegex(pattern);
    m_ServerActive = pattern != "*";
}

bool CCarFilter::HasBadPattern() const {
    return !m_NameRegex.IsValid() || !m_DescriptRegex.IsValid() || (m_ServerActive && !m_ServerRegex.IsValid());
}

void CCarFilter::SetPeriod(const System::TDateTime& from, const System::TDateTime& to) {
    m_FromDate = from;
    m_ToDate = to;
}

// Negation applies to each test before the two are joined. With name pattern "A*" negated, note
// pattern "*" and AND, a car named "B1" fails the name test, which flips to true, and passes. The
// server test has no negation and is not part of the OR.
bool CCarFilter::IsMatch(const CCar& car, const std::string& serverText) const {
    try {
        if (m_ServerActive && !m_ServerRegex.Matches(serverText)) return false;
        bool nameOk = m_NameRegex.Matches(car.Name());
        if (m_NotName) nameOk = !nameOk;
        bool noteOk = m_DescriptRegex.Matches(car.Number());
        if (m_NotDescript) noteOk = !noteOk;
        return m_LogicAnd ? (nameOk && noteOk) : (nameOk || noteOk);
    } catch (const std::exception& e) {
        Log::WriteToLog("%s: %s", CarFilterError, Except::LogText(e.what()).c_str());
    }
    // Stands after the try block so that the handler above does not catch it: the log gets the
    // matcher's own text, the caller the general message.
    Except::RaiseError(CarFilterError, "", -1);
}

Config::CStoredParams CCarFilter::Params() const {
    Config::CStoredParams p;
    p[1] = m_NamePattern;
    p[2] = m_DescriptPattern;
    p[3] = Config::DateTimeToParam(m_FromDate);
    p[4] = Config::DateTimeToParam(m_ToDate);
    p[5] = Config::FloatToStr(m_SubDate);
    p[6] = Config::BoolToStr(m_MustExists);
    p[7] = Config::BoolToStr(m_DateActive);
    p[8] = Config::FloatToStr(m_DateMode);
    p[9] = Config::BoolToStr(m_NotName);
    p[10] = Config::BoolToStr(m_NotDescript);
    p[11] = Config::BoolToStr(m_LogicAnd);
    p[12] = m_ServerPattern;
    return p;
}

// Patterns go through the setters, so the expressions and the server switch are rebuilt with them.
void CCarFilter::RestoreState(const Config::CStoredParams& params) {
    SetNamePattern(Config::ParamAsText(params, 1, "*"));
    SetDescriptPattern(Config::ParamAsText(params, 2, "*"));
    SetServerPattern(Config::ParamAsText(params, 12, "*"));

    m_NotName = Config::ParamAsBool(params, 9, false);
    m_NotDescript = Config::ParamAsBool(params, 10, false);
    m_LogicAnd = Config::ParamAsBool(params, 11, true);

    // Zeroed first because reading can stop halfway: if key 4 is bad, the start read from key 3 is
    // kept and the end stays 0.
    m_FromDate = 0;
    m_ToDate = 0;
    try {
        m_FromDate = Config::ParamAsDateTime(params, 3, 0);
        m_ToDate = Config::ParamAsDateTime(params, 4, 0);
    } catch (const std::exception& e) {
        // Bad stored dates fall back to 0; the filter stays usable.
        Log::WriteToLog("CCarFilter::RestoreState: %s", Except::LogText(e.what()).c_str());
    }

    const std::string subDate = Config::ParamAsText(params, 5, "");
    const std::string mode = Config::ParamAsText(params, 8, "");
    // Key 5 is written by FloatToStr, so it is read as a double and cut to whole days: 7.9 would
    // give 7. Key 8 is handled the same way.
    m_SubDate = static_cast<int>(Helper::StrToDouble(subDate.c_str()));
    // A missing key gives false here, while a newly constructed filter starts with true.
    m_MustExists = Config::ParamAsBool(params, 6, false);
    m_DateActive = Config::ParamAsBool(params, 7, false);
    m_DateMode = static_cast<signed char>(static_cast<int>(Helper::StrToDouble(mode.c_str())));
}

}  // namespace Car
