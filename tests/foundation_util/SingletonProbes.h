#pragma once
// Singleton classes compiled both into the test executable and into the test module, so that
// each carries its own holder for them, as a program and a plug-in do.
#include "foundation/Singleton/Singleton.h"

#include <string>

ZRX_DECLARE_CELL(ZrxTest, CSharedProbe, g_SharedProbe, nullptr)

namespace ZrxTest {

// "executable" or "module": which binary the calling code was linked into.
const char* ModuleTag();

// Process-wide: its cell lives in the executable.
class CSharedProbe : public zrx::SingletonHolder<CSharedProbe> {
public:
    CSharedProbe();
    virtual ~CSharedProbe();
    // The module whose code constructed the object.
    const std::string& Creator() const { return m_Creator; }

private:
    std::string m_Creator;
};

// Module-local.
class CLocalProbe : public zrx::SingletonHolder<CLocalProbe> {
public:
    int Value = 0;
};

}  // namespace ZrxTest
