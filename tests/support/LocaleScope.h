#pragma once
// The user's locale for one block of a test: a table row that states how a number reads or is
// written under a given separator sets it here and gets the previous default back at the end.
#include <QLocale>

namespace Test {

class CLocaleScope {
public:
    explicit CLocaleScope(const QLocale& locale) : m_Before(QLocale()) { QLocale::setDefault(locale); }
    ~CLocaleScope() { QLocale::setDefault(m_Before); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    QLocale m_Before;
};

}  // namespace Test
