// The connection pool asked from two modules (each with its own copy of the pool's code): a thread
// keeps its connection whichever module asks, even when the threads came to the modules in
// different orders.
#include "foundation/DB/ConnectionPool.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

namespace {

class PoolModules : public Test::CDatabaseTest {};

TEST_F(PoolModules, ThreadKeepsItsConnectionWhicheverModuleAsks) {
    void* module = ::dlopen(TEST_POOL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto touch = reinterpret_cast<void (*)()>(::dlsym(module, "TorvelTest_TouchThreadConnection"));
    ASSERT_NE(touch, nullptr);

    // A worker meets the module's copy before this thread does.
    std::thread worker(touch);
    worker.join();

    // A mark of this thread's attachment: it lives as long as the attachment.
    ::Test::Scalar("select rdb$set_context('USER_SESSION', 'PoolMark', 'kept') from rdb$database");
    ASSERT_EQ(::Test::Scalar("select rdb$get_context('USER_SESSION', 'PoolMark') from rdb$database"), "kept");
    touch();
    EXPECT_EQ(::Test::Scalar("select rdb$get_context('USER_SESSION', 'PoolMark') from rdb$database", "<null>"), "kept")
        << "the module's request closed this thread's connection";
}

}  // namespace
