/*
 * Builds the button row as a layout without a parent, which the caller must add to its form's
 * layout to have it owned.
 */
#include "foundation/widgets/DialogParts.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace Helper {

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : buttons) row->addWidget(button);
    return row;
}

}  // namespace Helper
