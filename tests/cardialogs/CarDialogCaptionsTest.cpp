// The car dialog's filter captions as the operator reads them: a caption before its spin box
// and the unit after it, "Разгон с 0 до 100 км/ч за" [10] "секунд", not one caption with the
// unit run into it before the box.
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include "domain/cars/CarsRef.h"
#include "tests/cardialogs/CarDlgFixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include <memory>

namespace {

using DialogsAsGiven = CarDlgTest::CFixture;

// Shows the car options dialog for a stored car and checks, from the laid-out widgets, that each
// filter caption stands left of its spin box and the unit right of it. Labels are looked up by
// exact text among the visible ones, so a changed word or a hidden label comes back as null and
// fails the test.
const QLabel* LabelOf(const QWidget& parent, const QString& text) {
    for (const QLabel* label : parent.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible()) return label;
    return nullptr;
}

TEST_F(DialogsAsGiven, CarDialogFilterCaptionsStandBeforeAndAfterTheirSpinBoxes) {
    const int car = AddCar("КамАЗ 65115", "К777ОР");
    AddTracker(car, "1001");
    Begin();
    auto dlg = std::make_unique<TfrmCarOptionsDlg>();
    dlg->SetCar(Car::CCarsRef(car).ById(car));
    dlg->show();
    // Lets the pending show and layout events run, since the positions are read below.
    QApplication::processEvents();
    struct SRow {
        const char* Before;
        const char* After;
        QSpinBox* Spin;
    };
    // The trailing space in the second caption is part of the label's text and has to match.
    for (const SRow& row : {SRow{"Разгон с 0 до 100 км/ч за", "секунд", dlg->seMaxAccel},
                            SRow{"Фильтр всплесков топлива на ", "точек", dlg->sePulseFuelCount}}) {
        SCOPED_TRACE(row.Before);
        const QLabel* before = LabelOf(*dlg->gbFilters, QString::fromUtf8(row.Before));
        const QLabel* after = LabelOf(*dlg->gbFilters, QString::fromUtf8(row.After));
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        // Geometry is relative to the parent widget, so these comparisons rely on the labels and
        // the spin box sharing one parent.
        const QRect spin = row.Spin->geometry();
        EXPECT_LT(before->geometry().right(), spin.left());
        EXPECT_GT(after->geometry().left(), spin.right());
        EXPECT_LE(std::abs(before->geometry().center().y() - spin.center().y()), 2);
        EXPECT_LE(std::abs(after->geometry().center().y() - spin.center().y()), 2);
        EXPECT_LE(after->geometry().right(), dlg->gbFilters->contentsRect().right()) << "the unit whole";
    }
    for (const char* joined : {"Разгон с 0 до 100 км/ч за, секунд", "Фильтр всплесков топлива на, точек"})
        EXPECT_EQ(LabelOf(*dlg->gbFilters, QString::fromUtf8(joined)), nullptr) << joined;
    ::Test::CStationFixture::SaveScreenshot(*dlg, "TfrmCarOptionsDlg-FilterCaptions");
    RollBack();
}

}  // namespace
