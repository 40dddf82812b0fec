#pragma once
// Checks one radio button of a group, or none (a group of exclusive buttons cannot be cleared
// by unchecking the checked one).
class QAbstractButton;
class QButtonGroup;

namespace Helper {

void CheckRadio(QButtonGroup& group, QAbstractButton* button);

}  // namespace Helper
