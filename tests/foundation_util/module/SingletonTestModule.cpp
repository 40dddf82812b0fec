// A plug-in stand-in: its own copy of the shared code, reached through C exports.
#include "../SingletonProbes.h"

#include "foundation/Customs/Customs.h"
#include "foundation/Helper/Module.h"
#include "foundation/Singleton/DestroyStack.h"
#include "foundation/Version/VersionResource.h"

#include <stdexcept>
#include <string>

TORVEL_VERSION_INFO("FileVersion=9.8.7.6\nLegalCopyright=Module copyright\n")

namespace ZrxTest {
const char* ModuleTag() { return "module"; }
}  // namespace ZrxTest

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

TEST_EXPORT void* TestModule_Shared() { return &ZrxTest::CSharedProbe::Instance(); }

TEST_EXPORT void* TestModule_Local() { return &ZrxTest::CLocalProbe::Instance(); }

TEST_EXPORT void* TestModule_Customs() { return &Customs::CCustoms::Instance(); }

TEST_EXPORT const char* TestModule_CustomsFileName() { return Customs::CCustoms::Instance().FileName().c_str(); }

TEST_EXPORT int TestModule_DestroyStackCount() { return zrx::GetDestroyStack().count; }

TEST_EXPORT void TestModule_RunDestroyCallbacks() { zrx::RunDestroyCallbacks(); }

TEST_EXPORT void* TestModule_Handle() { return Helper::CurrentModuleHandle(); }

// The error text of asking for the module-local probe, empty when it is served.
TEST_EXPORT const char* TestModule_LocalError() {
    static std::string error;
    try {
        ZrxTest::CLocalProbe::Instance();
        error.clear();
    } catch (const std::logic_error& e) {
        error = e.what();
    }
    return error.c_str();
}
