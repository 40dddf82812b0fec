#include "foundation/Torvel/DocObserverAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A document in miniature: a set of observers and the two notifications.
class CFakeDoc {
public:
    void Attach(Torvel::IDocObserver* o) { m_Observers.push_back(o); }
    void Detach(Torvel::IDocObserver* o) { m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), o), m_Observers.end()); }
    void Changed(unsigned char bits) {
        for (auto* o : m_Observers) o->DocChanged(bits);
    }
    void PointMoved(int id, void* sender) {
        for (auto* o : m_Observers) o->CurrentPointChanged(id, sender);
    }

private:
    std::vector<Torvel::IDocObserver*> m_Observers;
};

// One list for all the owners, so it shows the order of calls across them and not just the calls
// of each.
std::vector<std::string> g_Calls;

// Only whether b is null gets into the text, not the address: Call("x", 17, &s) gives "x(17,
// sender)".
std::string Call(const char* who, int a, const void* b = nullptr) {
    return std::string(who) + "(" + std::to_string(a) + (b ? ", sender" : "") + ")";
}

// The main window's shape: On-hooks.
struct CMainLike {
    CMainLike() : m_Adapter(this) {}
    void OnDocChanged(unsigned char bits) { g_Calls.push_back(Call("main.OnDocChanged", bits)); }
    void OnCurrentPointChanged(int id, void* sender) { g_Calls.push_back(Call("main.OnCurrentPointChanged", id, sender)); }
    Torvel::CDocObserverAdapter<CMainLike> m_Adapter;
};

// The view base's shape: virtual hooks overridden by a concrete view.
struct CViewBase {
    // Here the object is still a plain CViewBase, so a virtual call made now would run the base's
    // hook. CGraphView's overrides take effect only once its own construction begins.
    CViewBase() : m_Adapter(this) {}
    virtual ~CViewBase() = default;
    virtual void DocChanged(unsigned char bits) { g_Calls.push_back(Call("base.DocChanged", bits)); }
    virtual void CurrentPointChanged(int, void*) {}
    Torvel::CDocObserverAdapter<CViewBase> m_Adapter;
};
struct CGraphView : CViewBase {
    void DocChanged(unsigned char bits) override { g_Calls.push_back(Call("graph.DocChanged", bits)); }
    void CurrentPointChanged(int id, void* sender) override { g_Calls.push_back(Call("graph.CurrentPointChanged", id, sender)); }
};

// The period frame's shape: no current-point hook.
struct CFrameLike {
    CFrameLike() : m_Adapter(this) {}
    void OnDocChanged(unsigned char bits) { g_Calls.push_back(Call("frame.OnDocChanged", bits)); }
    Torvel::CDocObserverAdapter<CFrameLike> m_Adapter;
};

TEST(DocObserverAdapter, ForwardsBothOperationsToTheOwnersHooks) {
    CFakeDoc doc;
    CMainLike main;
    CGraphView graph;
    CFrameLike frame;
    doc.Attach(&main.m_Adapter);
    doc.Attach(&graph.m_Adapter);
    doc.Attach(&frame.m_Adapter);
    int sender = 0;
    struct Row {
        unsigned char bits;
        int pointId;
    } rows[] = {{0x00, 0}, {0x01, 17}, {0xFF, -1}};
    for (const auto& r : rows) {
        g_Calls.clear();
        doc.Changed(r.bits);
        doc.PointMoved(r.pointId, &sender);
        // Each notification goes round the owners in the order they were attached. Five lines and
        // not six: CFrameLike has no current-point hook, and its adapter must let that call pass.
        EXPECT_EQ(g_Calls, (std::vector<std::string>{
                               Call("main.OnDocChanged", r.bits), Call("graph.DocChanged", r.bits),
                               Call("frame.OnDocChanged", r.bits), Call("main.OnCurrentPointChanged", r.pointId, &sender),
                               Call("graph.CurrentPointChanged", r.pointId, &sender)}))
            << int(r.bits);
    }
    doc.Detach(&graph.m_Adapter);
    g_Calls.clear();
    doc.Changed(2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{Call("main.OnDocChanged", 2), Call("frame.OnDocChanged", 2)}));
}

struct CThrowingOwner {
    void OnDocChanged(unsigned char) { throw std::runtime_error("hook failed"); }
};

TEST(DocObserverAdapter, PassesOnWhatAHookThrows) {
    CThrowingOwner owner;
    Torvel::CDocObserverAdapter<CThrowingOwner> adapter(&owner);
    // Called through the interface, as a document would; the second call below finds no hook in
    // the owner and must do nothing.
    Torvel::IDocObserver& observer = adapter;
    EXPECT_THROW(observer.DocChanged(1), std::runtime_error);
    EXPECT_NO_THROW(observer.CurrentPointChanged(1, nullptr));
}

}  // namespace
