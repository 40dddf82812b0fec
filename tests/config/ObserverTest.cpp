// The configuration manager's notices without ini file or database.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ConfigObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingObserver : public Config::IConfigObserver {
public:
    std::vector<std::string> calls;
    void OnConfigChanged() override { calls.push_back("changed"); }
    void OnConfigBeginUpdate() override { calls.push_back("begin"); }
    void OnConfigEndUpdate() override { calls.push_back("end"); }
};

TEST(ConfigObservers, BracketWithoutChangeGivesNoChangeNotice) {
    Config::CConfigMgr mgr;
    RecordingObserver o;
    mgr.AddObserver(&o);
    {
        Config::CConfigUpdateGuard guard(mgr);
        mgr.NotifyChanged();  // swallowed inside the bracket
    }
    EXPECT_EQ(o.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST(ConfigObservers, TwiceAddedIsCalledTwiceAndRemovedAtOnce) {
    Config::CConfigMgr mgr;
    RecordingObserver o, other;
    mgr.AddObserver(&o);
    mgr.AddObserver(&other);
    mgr.AddObserver(&o);
    mgr.NotifyChanged();
    EXPECT_EQ(o.calls.size(), 2u);
    mgr.RemoveObserver(&o);
    mgr.NotifyChanged();
    EXPECT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(other.calls.size(), 2u);
}

}  // namespace
