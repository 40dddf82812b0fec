#pragma once
// The car dialog's first tracker chosen as an operator chooses it: clicked in the list once the
// list shows it. True once it is chosen and its "Изменить" can be pressed; until then each call
// takes the next step.
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace MainTest {

inline bool FirstTrackerChosen(TfrmCarOptionsDlg& car) {
    QTreeWidget* trackers = car.lvDevices;
    if (trackers->topLevelItemCount() == 0) return false;
    if (trackers->selectedItems().isEmpty()) {
        QTest::mouseClick(trackers->viewport(), Qt::LeftButton, {},
                          trackers->visualItemRect(trackers->topLevelItem(0)).center());
        return false;
    }
    return car.btnChangeDevice->isEnabled();
}

}  // namespace MainTest
