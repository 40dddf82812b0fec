// The site dialog's radius as an operator reads and types it: "0.###" with no group space, and a
// typed number with a group separator refused.
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"
#include "tests/support/WidgetApp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DialogsAsGiven : public ::Test::CStationFixture {};

TEST_F(DialogsAsGiven, TheSiteDialogShowsA1500mRadiusAs1500) {
    const struct {
        double Radius;
        const char* Shown;
    } rows[] = {{1500, "1500"}, {12000.5, "12000,5"}, {999.1234, "999,123"}, {250, "250"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Shown);
        Site::CSite site;
        site.SetName("Нефтебаза");
        site.SetLatitude(3345.5);
        site.SetLongitude(2256.25);
        site.SetRadius(r.Radius);
        TfrmSiteOptionsDlg dialog(nullptr);
        dialog.SetSite(site);
        EXPECT_EQ(dialog.edtRadius->text().toStdString(), r.Shown);
        EXPECT_DOUBLE_EQ(dialog.Site().Radius(), std::round(r.Radius * 1000) / 1000) << "taken back as shown";
        if (r.Radius == 1500) SaveScreenshot(dialog, "TfrmSiteOptionsDlg-radius1500");
    }
}

// Under a point locale "12,500" may mean 12.5 or 12500: OK says it is no number and waits.
TEST_F(DialogsAsGiven, ATypedNumberWithAGroupSeparatorIsRefused) {
    const ::Test::CLocaleScope scope(QLocale::c());
    for (const char* typed : {"12,500", "1,500.5"}) {
        SCOPED_TRACE(typed);
        ::Test::CScriptedPrompt prompt;
        TfrmSiteOptionsDlg dialog(nullptr);
        dialog.edtName->setText("Склад");
        dialog.show();
        dialog.edtRadius->setFocus();
        QTest::keyClicks(dialog.edtRadius, QString::fromLatin1(typed));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].Text, std::string("'") + typed + "' is not a valid floating point value");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The same radius typed without the separator is taken.
        dialog.edtRadius->selectAll();
        QTest::keyClicks(dialog.edtRadius, QStringLiteral("12500"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Site().Radius(), 12500);
    }
}

}  // namespace
