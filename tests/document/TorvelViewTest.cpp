// The view base: registration with the document over its life, hooks, repair of a lost
// registration.
#include "station/document/TorvelDoc.h"
#include "station/document/widgets/TorvelView.h"
#include "tests/db/DbTestUtil.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WidgetApp.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts hook calls and keeps the arguments of CurrentPointChanged, so a test can tell which
// notifications reached the view. The overrides do not call the base versions, so whatever the
// base does in these hooks does not happen for a probe.
class CProbeView : public Torvel::TfrmTorvelView {
public:
    using TfrmTorvelView::TfrmTorvelView;
    int Refreshes = 0, ClosedCalls = 0, ActivatedCalls = 0;
    std::vector<std::pair<int, Torvel::TfrmTorvelView*>> Points;
    void RefreshView() override { ++Refreshes; }
    void Closed() override { ++ClosedCalls; }
    void Activated() override { ++ActivatedCalls; }
    void CurrentPointChanged(int pointId, Torvel::TfrmTorvelView* sender) override {
        Points.emplace_back(pointId, sender);
    }
};

class TorvelViewTest : public ::Test::CDatabaseTest {
protected:
    void SetUp() override {
        ::Test::CDatabaseTest::SetUp();
        ::Test::WidgetApp();
        m_Doc = std::make_unique<Torvel::CTorvelDoc>();
        // Qt widgets need an application object, so the area is built after WidgetApp() has run.
        m_Area = std::make_unique<QMdiArea>();
    }
    void TearDown() override {
        // The area goes first because it owns the subwindows: views still inside it are destroyed
        // while the document they registered with is alive.
        m_Area.reset();
        m_Doc.reset();
    }
    std::unique_ptr<Torvel::CTorvelDoc> m_Doc;
    std::unique_ptr<QMdiArea> m_Area;
};

TEST_F(TorvelViewTest, AttachedWhileOpenFreedWithItsFrameOnClose) {
    QPointer<CProbeView> view = new CProbeView(m_Area.get(), m_Doc.get());
    QPointer<QMdiSubWindow> frame = view->SubWindow();
    ASSERT_TRUE(frame);
    // Fetched while the view is open; after the close it only serves to ask the document whether
    // this observer is still registered.
    Torvel::IDocObserver* observer = view->Observer();
    EXPECT_TRUE(m_Doc->IsAttached(observer));
    frame->show();
    frame->close();
    EXPECT_FALSE(m_Doc->IsAttached(observer));
    EXPECT_EQ(view->ClosedCalls, 1);
    EXPECT_TRUE(view->IsClosing());
    m_Doc->SetPeriod(46082.0, 46083.0);  // a closed view hears nothing more
    EXPECT_EQ(view->Refreshes, 0);
    // No event loop runs here, so deletions posted with deleteLater wait until this call delivers
    // them. Up to this point the closed view still exists, which is why its counters can be read
    // above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(frame.isNull());
}

TEST_F(TorvelViewTest, ClosingTheViewItselfClosesTheFrameToo) {
    QPointer<CProbeView> view = new CProbeView(m_Area.get(), m_Doc.get());
    QPointer<QMdiSubWindow> frame = view->SubWindow();
    frame->show();
    view->close();
    EXPECT_EQ(view->ClosedCalls, 1);
    frame->close();
    EXPECT_EQ(view->ClosedCalls, 1);  // the hook runs once
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(view.isNull());
}

TEST_F(TorvelViewTest, DeletedWithoutClosingDetaches) {
    auto* view = new CProbeView(nullptr, m_Doc.get());
    // Fetched before the delete, since the view cannot be asked for it afterwards.
    Torvel::IDocObserver* observer = view->Observer();
    delete view;
    EXPECT_FALSE(m_Doc->IsAttached(observer));
}

TEST_F(TorvelViewTest, BaseDocChangedRefreshesForAnyBits) {
    QPointer<CProbeView> view = new CProbeView(m_Area.get(), m_Doc.get());
    // Four calls must give four refreshes, the one with 0 included, so the base does not filter by
    // the bits.
    for (unsigned char bits : {0, 1, 2, 255}) view->Observer()->DocChanged(bits);
    EXPECT_EQ(view->Refreshes, 4);
    // The view is passed as the sender and still gets the call: the document does not skip the one
    // who made the change.
    m_Doc->SetCurrentPoint(42, view);
    ASSERT_EQ(view->Points.size(), 1u);
    EXPECT_EQ(view->Points[0].first, 42);
    EXPECT_EQ(view->Points[0].second, view.data());
}

TEST_F(TorvelViewTest, AssertAttachedRepairsOnlyAnOpenView) {
    struct CRow {
        const char* Name;
        bool Detach, Close;
        size_t Lines;
        bool AttachedAfter;
    } rows[] = {
        {"attached", false, false, 0, true},
        {"lost its registration", true, false, 1, true},
        {"closing", true, true, 0, false},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.Name);
        QPointer<CProbeView> view = new CProbeView(m_Area.get(), m_Doc.get());
        view->SetCaption("Графики топлива");
        view->SubWindow()->show();
        // Removes the registration behind the view's back, while the view itself stays open.
        if (r.Detach) m_Doc->Detach(view->Observer());
        if (r.Close) view->close();
        DbTest::CLogWatch log;
        // In the "closing" row the view is already closed but not yet deleted, so the call is
        // valid and must neither log nor attach again.
        view->AssertAttached();
        EXPECT_EQ(log.Count("TfrmTorvelView::AssertAttached - Detached observer Графики топлива"), r.Lines);
        EXPECT_EQ(m_Doc->IsAttached(view->Observer()), r.AttachedAfter);
        if (view) view->SubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TorvelViewTest, ActivatedOnEveryActivation) {
    m_Area->show();
    QPointer<CProbeView> a = new CProbeView(m_Area.get(), m_Doc.get());
    QPointer<CProbeView> b = new CProbeView(m_Area.get(), m_Doc.get());
    a->SubWindow()->show();
    b->SubWindow()->show();
    m_Area->setActiveSubWindow(a->SubWindow());
    m_Area->setActiveSubWindow(b->SubWindow());
    m_Area->setActiveSubWindow(a->SubWindow());
    // Lower bounds, because show() can activate a window as well. The explicit calls activate a
    // twice and b once.
    EXPECT_GE(a->ActivatedCalls, 2);
    EXPECT_GE(b->ActivatedCalls, 1);
}

}  // namespace
