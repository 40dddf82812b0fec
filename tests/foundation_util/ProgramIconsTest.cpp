// The programs' own icons come from the library's resources and draw as pictures (the toolkit's
// default logo otherwise); an unknown program name leaves the icon as it was.
#include "foundation/widgets/ProgramIcons.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// Share of the 32 x 32 picture that is not transparent.
double Covered(const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++opaque;
    return double(opaque) / (image.width() * image.height());
}

TEST(ProgramIcons, EachProgramShowsItsOwnIcon) {
    ::Test::WidgetApp();
    std::vector<QImage> pictures;
    for (const char* program : {"TorvelStation", "LiveBoard", "Portwarden", "ChartLoader"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(Helper::SetProgramIcon(program));
        EXPECT_GT(Covered(QApplication::windowIcon()), 0.5);
        const QImage picture = QApplication::windowIcon().pixmap(32, 32).toImage();
        for (const QImage& other : pictures) EXPECT_NE(picture, other) << "each program has an icon of its own";
        pictures.push_back(picture);
    }
    // The icons side by side, to be looked at.
    QImage strip(5 * 68, 68, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    {
        QPainter painter(&strip);
        int x = 2;
        for (const char* program : {"TorvelStation", "LiveBoard", "Portwarden", "ChartLoader", "Print"}) {
            painter.drawPixmap(x, 2, QIcon(QStringLiteral(":/icons/%1.svg").arg(program)).pixmap(64, 64));
            x += 68;
        }
    }
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(strip.save(QString::fromStdString((folder / "ProgramIcons.png").string()), "PNG"));

    const qint64 before = QApplication::windowIcon().cacheKey();
    EXPECT_FALSE(Helper::SetProgramIcon("NoSuchProgram"));
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), before);
    EXPECT_GT(Covered(Helper::PrintIcon()), 0.3);
}

// A desk with no icon theme at all on the search path: a known name still has a picture, the
// program's own.
TEST(ProgramIcons, AKnownNameHasAPictureWithNoIconThemeOnThePath) {
    ::Test::WidgetApp();
    (void)Helper::ThemeIcon("document-print", "Print");  // the program's own set-up of the theme
    const QStringList paths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    const QIcon print = Helper::ThemeIcon("document-print", "Print");
    QIcon::setThemeSearchPaths(paths);
    EXPECT_FALSE(print.isNull());
    EXPECT_GT(Covered(print), 0.3);
}

// Where the icon theme has the name its picture is shown, the program's own only where it has
// none: both pictures exist for these names and look apart, and each desk shows its own one.
TEST(ProgramIcons, TheThemesPictureBeforeTheProgramsOwn) {
    ::Test::WidgetApp();
    (void)Helper::PrintIcon();  // the program's own set-up of the theme
    ASSERT_TRUE(QIcon::hasThemeIcon("document-open")) << "Adwaita is installed by the install step";
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
    const struct {
        const char* Name;
        const char* Own;  // the program's own picture for it
    } rows[] = {{"document-print", "Print"}, {"list-add", "list-add"}, {"folder-open", "folder-open"}};
    const QStringList paths = QIcon::themeSearchPaths();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QImage themes = picture(QIcon::fromTheme(row.Name));
        const QImage own = picture(QIcon(QStringLiteral(":/icons/%1.svg").arg(row.Own)));
        ASSERT_FALSE(themes.isNull());
        ASSERT_FALSE(own.isNull());
        ASSERT_NE(themes, own) << "the two pictures cannot be told apart";
        const char* ownName = std::string(row.Own) == row.Name ? nullptr : row.Own;
        EXPECT_EQ(picture(Helper::ThemeIcon(row.Name, ownName)), themes) << "with the theme";
        QIcon::setThemeSearchPaths({});
        EXPECT_EQ(picture(Helper::ThemeIcon(row.Name, ownName)), own) << "without a theme";
        QIcon::setThemeSearchPaths(paths);
    }
}

}  // namespace

