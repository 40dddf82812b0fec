// The splash window and the about box.
#include "station/admin/widgets/f_Splash.h"

#include "foundation/Version/FileVersion.h"
#include "tests/admindlg/AdminFixture.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Takes the station fixture as it is; the name just groups the two tests.
class TfrmSplashTest : public AdminTest::CAdminFixture {};

TEST_F(TfrmSplashTest, VersionLineIsTheNetworkEdition) {
    TfrmSplash given(nullptr, "1.5.5.release", "(c) ZRX 2026");
    EXPECT_EQ(given.lbVersion->text().toStdString(), "Версия: 1.5.5.release (сетевая)");
    EXPECT_EQ(given.lbCopyright->text().toStdString(), "(c) ZRX 2026");

    TfrmSplash own;
    const Version::CFileVersion version;
    EXPECT_EQ(own.lbVersion->text().toStdString(), "Версия: " + version.FileVersion() + " (сетевая)");
    EXPECT_EQ(own.lbCopyright->text().toStdString(), version.Copyright());
}

TEST_F(TfrmSplashTest, SplashHasNoTitleBarAboutBoxHasOneAndLabelsStay) {
    TfrmSplash splash(nullptr, "1.5.5.release", "(c) ZRX 2026");
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    splash.show();
    // Taken while shown, to be compared with the about box: a title bar must not shift the label
    // or change the client size.
    const QRect version = splash.lbVersion->geometry();
    const QSize client = splash.size();
    ::Test::CStationFixture::SaveScreenshot(splash, "TfrmSplash");
    splash.hide();

    TfrmSplash about(nullptr, "1.5.5.release", "(c) ZRX 2026");
    bool titled = false;
    QRect aboutVersion;
    QSize aboutClient;
    // ShowModal blocks, so the about box is measured from inside its own event loop. Flags and
    // geometry go into locals, and accept() then ends the loop with the result Accepted.
    QTimer::singleShot(0, [&] {
        titled =
            about.windowFlags().testFlag(Qt::WindowTitleHint) && !about.windowFlags().testFlag(Qt::FramelessWindowHint);
        aboutVersion = about.lbVersion->geometry();
        aboutClient = about.size();
        ::Test::CStationFixture::SaveScreenshot(about, "TfrmSplash_About");
        about.accept();
    });
    EXPECT_EQ(about.ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(titled);
    EXPECT_EQ(aboutVersion, version);
    EXPECT_EQ(aboutClient, client);
    EXPECT_EQ(about.windowTitle().toStdString(), "О программе");
}

}  // namespace
