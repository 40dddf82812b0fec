/*
 * Moves a button group to one checked button, or to none when given null.
 */
#include "station/document/dialogs/RadioChoice.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace Helper {

void CheckRadio(QButtonGroup& group, QAbstractButton* button)
{
    if (button) {
        button->setChecked(true);
        return;
    }
    group.setExclusive(false);
    for (QAbstractButton* b : group.buttons())
        b->setChecked(false);
    // Restored so the next click unchecks the others again.
    group.setExclusive(true);
}

}  // namespace Helper
