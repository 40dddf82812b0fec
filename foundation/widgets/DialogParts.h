#pragma once
// Pieces every form builds the same way: a control with its object name, and the row of dialog
// buttons at the bottom right.
#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;

namespace Helper {

// The widget, named as the form's control of that name (tests and settings find it by it).
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A row holding the buttons in order, pushed to the right.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

}  // namespace Helper
