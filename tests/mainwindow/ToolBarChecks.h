#pragma once
// Tool bars and their pictures as the operator sees them: every command of a bar in view, and a
// command's picture as a 16-px tool button draws it.
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace MainTest {

// The picture as a 16-px tool button draws it; null for a null icon.
inline QImage Picture(const QIcon& icon) {
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every command of the bar shown on it: no extension button, each control inside the bar.
inline void ExpectWhole(QToolBar& bar, const std::string& where) {
    const auto* extension = bar.findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(!extension || !extension->isVisible())
        << where << ": the \"»\" button of " << bar.objectName().toStdString();
    for (QAction* action : bar.actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        QWidget* control = bar.widgetForAction(action);
        ASSERT_NE(control, nullptr) << where;
        const std::string name =
            action->text().isEmpty() ? control->objectName().toStdString() : action->text().toStdString();
        EXPECT_TRUE(control->isVisible()) << where << ": " << name;
        EXPECT_TRUE(bar.rect().contains(control->geometry()))
            << where << ": " << name << " at " << control->x() << "+" << control->width() << " in " << bar.width();
    }
}

}  // namespace MainTest
