// The main window's pictures: every action of its tool bar has one, and the reports menu shows
// each module's own icon (icon 1001 of the module, which the installer leaves out of the
// catalogue), with the modules installed as PlugDeploy installs them.
#include "tests/mainwindow/InstalledReports.h"
#include "tests/mainwindow/MainTestUtil.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class RealMouse : public MainTest::CInstalledReportsFixture {};

TEST_F(RealMouse, EveryActionOfTheMainToolBarHasAPicture) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    TfrmMain& w = Main();
    int actions = 0;
    for (QAction* a : w.ToolBar2->actions()) {
        if (a->isSeparator() || w.ToolBar2->widgetForAction(a) == nullptr) continue;
        ++actions;
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        EXPECT_FALSE(a->icon().pixmap(16, 16).toImage().isNull()) << a->objectName().toStdString();
        EXPECT_FALSE(a->text().isEmpty()) << "the caption stays beside the picture";
    }
    EXPECT_EQ(actions, 7);
    EXPECT_EQ(w.ToolBar2->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    SaveScreenshot(w, "TfrmMain");
}

TEST_F(RealMouse, TheReportsMenuShowsTheModulesIcon) {
    const ::Test::CLocaleScope russian(QLocale(QLocale::Russian, QLocale::Russia));
    TfrmMain& w = Main();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 120000));
    const QRect title = w.menuBar()->actionGeometry(w.ReportsMenu()->menuAction());
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, title.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ReportsMenu()->isVisible(); }, 60000));
    // The picture every module carries (reports/framework/report.png, built into each).
    const QImage expected = QImage(QStringLiteral(TORVEL_SOURCE_DIR "/reports/framework/report.png"))
                                .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());
    int items = 0;
    for (QAction* item : w.ReportsMenu()->actions()) {
        if (item->isSeparator() || item->data().toInt() == 0) continue;
        ++items;
        ASSERT_FALSE(item->icon().isNull()) << item->text().toStdString();
        EXPECT_EQ(item->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32), expected)
            << item->text().toStdString();
    }
    EXPECT_GE(items, 9);
    SaveScreenshot(*w.ReportsMenu(), "TfrmMain-mnuReports-pictures");
    QTest::keyClick(w.ReportsMenu(), Qt::Key_Escape);
}

}  // namespace
