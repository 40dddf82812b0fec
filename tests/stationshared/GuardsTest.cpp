// Scope and UI guards: restored state also when the block throws.
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/widgets/UiGuards.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <stdexcept>
#include <vector>

namespace {

// A global, because CEnsureCleanup takes its release function as a template argument and a plain
// function has no object to record into.
std::vector<long> g_Released;
void Release(long h) { g_Released.push_back(h); }

TEST(ScopeGuards, SaveVarStateWritesBackWhenTheBlockThrows) {
    bool busy = false;
    try {
        // The guard is destroyed during unwinding, before the catch body runs, so the true set in
        // the block is gone by the check.
        Helper::CSaveVarState<bool> guard(busy, false);
        busy = true;
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(busy);
}

TEST(ScopeGuards, EnsureCleanupReleasesOnlyValidHandles) {
    // The list outlives a test, so a repeated run in one process would start with old entries.
    g_Released.clear();
    { CEnsureCleanup<long, &Release, 0> none(0); }
    { CEnsureCleanup<long, &Release, -1> invalid(-1); }
    { CEnsureCleanup<long, &Release, -1> zero(0); }
    { CEnsureCleanup<long, &Release, 0> seven(7); }
    // A handle equal to its guard's own invalid value is skipped: 0 with 0 and -1 with -1. Zero is
    // released where -1 is the invalid value, and 7 where 0 is, in the order the blocks ended.
    EXPECT_EQ(g_Released, (std::vector<long>{0, 7}));
}

TEST(UiGuards, NestedCursorGuardsRestoreInOrder) {
    ::Test::WidgetApp();
    // A cursor left over from earlier would make the null check at the end fail for the wrong
    // reason.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        Helper::CCursorGuard outer;
        {
            Helper::CCursorGuard inner;
        }
        // The inner guard has ended and must have undone its own cursor alone, leaving the outer
        // one's.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(UiGuards, ListWidthsComeBackAfterARefill) {
    ::Test::WidgetApp();
    QTreeWidget empty;
    empty.setColumnCount(0);
    { Helper::CListViewWidthGuard guard(&empty); }

    QTreeWidget list;
    list.setColumnCount(2);
    list.setColumnWidth(0, 120);
    list.setColumnWidth(1, 80);
    {
        Helper::CListViewWidthGuard guard(&list);
        list.clear();
        list.setColumnWidth(0, 300);  // a user widened it during the rebuild
    }
    EXPECT_EQ(list.columnWidth(0), 120);
    EXPECT_EQ(list.columnWidth(1), 80);
}

TEST(UiGuards, FocusReturnsToTheWidgetThatHadIt) {
    ::Test::WidgetApp();
    QWidget window;
    auto* a = new QLineEdit(&window);
    auto* b = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    a->setFocus();
    // Lets the focus change arrive before the guard is made, so that it finds the first edit
    // focused.
    QCoreApplication::processEvents();
    {
        Helper::CFocusGuard guard;
        b->setFocus();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(a->hasFocus());
}

}  // namespace
