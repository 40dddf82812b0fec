#pragma once
// Test::SaveWidgetScreenshot grabs a widget (shown offscreen first if hidden) into
// <build>/screenshots/<formName>.png; it fails the test when the file cannot be written.
#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Test {

inline void SaveWidgetScreenshot(QWidget& widget, const std::string& formName) {
    if (!widget.isVisible()) widget.show();
    QCoreApplication::processEvents();
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / (formName + ".png")).string();
    const QPixmap pixmap = widget.grab();
    ASSERT_FALSE(pixmap.isNull()) << formName;
    ASSERT_TRUE(pixmap.save(QString::fromStdString(file), "PNG")) << file;
}

}  // namespace Test
