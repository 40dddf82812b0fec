// The main window's notice of a car filter that follows no pattern goes once the operator
// mends the filter in "Машина → Фильтр...", in the same window: the notice follows the filter
// in force, not only the one the window started with.
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"
#include "tests/mainwindow/StationWindowsFixture.h"
#include "tests/support/NextModal.h"

#include "foundation/Config/ConfigMgr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using DialogsAsGiven = MainTest::CStationWindowsFixture;

TEST_F(DialogsAsGiven, TheCarFilterNoticeGoesOnceTheFilterIsMended) {
    AddCar("Газель");
    AddCar("Бычок");
    Config::CConfigMgr::Instance().SetUserParams(1, 1500, {{1, "Газ(ель"}, {9, "1"}}, nullptr);
    TfrmMain& w = Main();
    w.RefreshAll(true);
    Settle();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 120000));
    ASSERT_TRUE(w.lbCarFilterState->isVisible()) << "the bad pattern is said";

    // Ctrl+F: "кроме" cleared with a click, the pattern typed anew, OK.
    bool answered = false;
    ::Test::OnNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<TfrmCarFilterOptionsDlg*>(&modal);
        if (!dialog) return;
        QTest::mouseClick(dialog->cbNotName, Qt::LeftButton, {}, QPoint(8, dialog->cbNotName->height() / 2));
        QLineEdit* edit = dialog->cbName->lineEdit();
        if (!edit) return;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        for (const QChar letter : QString::fromUtf8("Газ*")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
        answered = dialog->cbName->currentText() == QString::fromUtf8("Газ*") && !dialog->cbNotName->isChecked();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(answered);
    Settle();
    EXPECT_EQ(w.lvCars->topLevelItemCount(), 1);
    EXPECT_FALSE(w.lbCarFilterState->isVisible()) << "the mended filter is still said to be bad";
}

}  // namespace
