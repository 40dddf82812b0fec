#include "foundation/Except/Exception.h"

#include <gtest/gtest.h>

TEST(Exception, RaiseCarriesDescriptionCarriageReturnAndExtra) {
    try {
        Except::RaiseError("Ошибка", "CTest::Run", 336);
        FAIL() << "no throw";
    } catch (const System::Exception& e) {
        EXPECT_EQ(e.Message(), "Ошибка\rCTest::Run");
    }
}
