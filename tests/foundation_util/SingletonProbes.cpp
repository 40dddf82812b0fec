/*
 * Defines the shared probe's cell and records which binary constructed the object.
 */
#include "SingletonProbes.h"

ZRX_DEFINE_CELL(ZrxTest, CSharedProbe, g_SharedProbe)

namespace ZrxTest {

CSharedProbe::CSharedProbe() : m_Creator(ModuleTag()) {}

CSharedProbe::~CSharedProbe() = default;

}  // namespace ZrxTest
