// The tool bars and menus as an operator meets them: every command in view at the usual screen
// widths, and every command's picture there, with the Adwaita theme and with no theme at all
// (a desktop of another theme finds none of Adwaita's names either).
#include "tests/mainwindow/StationWindowsFixture.h"
#include "tests/support/ActiveModal.h"
#include "tests/mainwindow/ToolBarChecks.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/widgets/ProgramIcons.h"
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "station/document/widgets/TorvelView.h"
#include "station/map/f_GPSMap.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "station/views/f_TravelSheets.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using MainTest::ExpectWhole;
using MainTest::Picture;

enum class EIconTheme { Adwaita, None };

std::string ThemeName(const testing::TestParamInfo<EIconTheme>& info) {
    return info.param == EIconTheme::Adwaita ? "Adwaita" : "NoTheme";
}

// The share of the square that the picture covers: a blank picture (a name the theme lacks
// gives an icon with nothing to draw) covers none.
double Covered(const QImage& image) {
    if (image.isNull()) return 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 64;
    return double(opaque) / (image.width() * image.height());
}

// The mean hue (0..359) of the picture's coloured pixels, -1 when it has none.
int MeanHue(const QImage& image) {
    double x = 0, y = 0;
    int n = 0;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i) {
            const QColor c = QColor::fromRgba(image.pixel(i, j));
            if (c.alpha() < 128 || c.hsvSaturation() < 60) continue;
            const double a = c.hsvHue() * M_PI / 180;
            x += std::cos(a), y += std::sin(a), ++n;
        }
    if (n == 0) return -1;
    const int hue = int(std::lround(std::atan2(y, x) * 180 / M_PI));
    return (hue + 360) % 360;
}

int HueDistance(int a, int b) {
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

// Every command's picture: present and drawn.
void ExpectPictured(const QList<QAction*>& actions, const std::string& where) {
    for (QAction* action : actions) {
        if (action->isSeparator() || action->menu() || !action->isVisible() || action->text().isEmpty()) continue;
        EXPECT_GT(Covered(Picture(action->icon())), 0.05)
            << where << ": " << action->objectName().toStdString() << " \"" << action->text().toStdString() << "\"";
    }
}

// Runs `action` on the next modal window once it is up; waits on that state, never on a time.
void OnNextModal(std::function<void(QWidget&)> action) {
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt] {
        if (QWidget* modal = ::Test::ActiveModal()) {
            *attempt = nullptr;
            QPointer<QWidget> guard(modal);
            action(*modal);
            if (guard && guard->isVisible()) guard->close();
        } else {
            QTimer::singleShot(10, *attempt);
        }
    };
    QTimer::singleShot(0, *attempt);
}

class OperatorScreens : public MainTest::CStationWindowsFixture, public testing::WithParamInterface<EIconTheme> {
protected:
    void SetUp() override {
        CStationWindowsFixture::SetUp();
        // The program's search paths are set on its first picture; an empty folder in their
        // place afterwards is a desktop with no icon theme.
        (void)Helper::PrintIcon();
        m_SearchPaths = QIcon::themeSearchPaths();
        if (GetParam() == EIconTheme::None) {
            m_Empty = std::make_unique<::Test::CTempFolder>("torvel-no-icons");
            QIcon::setThemeSearchPaths({QString::fromStdString(m_Empty->Path().string())});
            ASSERT_FALSE(QIcon::hasThemeIcon("document-open")) << "a theme is still found";
        } else {
            ASSERT_TRUE(QIcon::hasThemeIcon("document-open")) << "Adwaita is installed by the install step";
        }
        m_Log = std::make_unique<::Test::CLogLines>();
    }
    void TearDown() override {
        // Every picture a window asked for exists, the theme's or the program's own: a name that
        // does not would leave its command with none, in one theme or in both.
        if (m_Log) {
            EXPECT_EQ(m_Log->Count("[Helper::ThemeIcon][E]"), 0u) << m_Log->Text();
            EXPECT_EQ(m_Log->Count("[Helper::EmblemIcon][E]"), 0u) << m_Log->Text();
        }
        CStationWindowsFixture::TearDown();
        QIcon::setThemeSearchPaths(m_SearchPaths);
    }
    std::string Suffix() const { return GetParam() == EIconTheme::None ? "-NoTheme" : ""; }

    // Opens the menu bar's menu by a click on its title, as the operator does.
    QMenu* OpenMenu(TfrmMain& w, QMenu* menu) {
        QMenuBar* bar = w.menuBar();
        const QRect title = bar->actionGeometry(menu->menuAction());
        EXPECT_TRUE(title.isValid()) << menu->objectName().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, title.center());
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 120000)) << menu->objectName().toStdString();
        return menu;
    }

    QStringList m_SearchPaths;
    std::unique_ptr<::Test::CTempFolder> m_Empty;
    std::unique_ptr<::Test::CLogLines> m_Log;
};

TEST_P(OperatorScreens, MainToolBarWholeAtTheUsualWidths) {
    TfrmMain& w = MainWithCar();
    ASSERT_NE(w.Panel1, nullptr) << "the period frame";
    // And the widths about the one where both bars' own widths just fit, a little less and more.
    const int both = w.ToolBar2->sizeHint().width() + w.Panel1->sizeHint().width();
    for (const int width : {1024, 1100, 1280, 1600, both - 16, both - 1, both, both + 8, both + 15}) {
        const std::string where = std::to_string(width) + " px";
        w.resize(width, 768);
        Settle();
        QWidget* frame = w.findChild<QWidget*>("frmPeriodDateTimeFrame1");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible()) << where;
        ExpectWhole(*w.ToolBar2, where);
        ExpectWhole(*w.Panel1, where);
        EXPECT_TRUE(w.rect().contains(w.Panel1->geometry())) << where;
        // Neither bar squeezed below its own width, which cuts its last control.
        EXPECT_GE(w.ToolBar2->width(), w.ToolBar2->sizeHint().width()) << where;
        EXPECT_GE(w.Panel1->width(), w.Panel1->sizeHint().width()) << where;
        ExpectPictured(w.ToolBar2->actions(), where);
        if (width == 1024 || width == 1100 || width == 1600) SaveScreenshot(w, "TfrmMain-ToolBar-" + std::to_string(width) + Suffix());
    }
    // Wide enough for both, the period frame stays beside the commands.
    w.resize(1920, 1080);
    Settle();
    EXPECT_EQ(w.Panel1->y(), w.ToolBar2->y()) << "at 1920 px";
    ExpectWhole(*w.ToolBar2, "1920 px");
    ExpectWhole(*w.Panel1, "1920 px");
}

TEST_P(OperatorScreens, MenusAndCarPopupPictured) {
    TfrmMain& w = MainWithCar({1280, 800});
    for (QMenu* menu : {w.mnuCar, w.mnuData, w.mnuGraphs, w.mnuProcessing, w.mnuRefs, w.mnuSettings, w.mnuHelp}) {
        OpenMenu(w, menu);
        SaveScreenshot(*menu, "TfrmMain-" + menu->objectName().toStdString() + Suffix());
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 120000)) << menu->objectName().toStdString();
    }
    for (QMenu* menu : {w.mnuCar, w.mnuRefs, w.mnuSettings, w.mnuHelp})
        ExpectPictured(menu->actions(), menu->title().toStdString());
    // Every picture of the menus is there without the theme as with it.
    for (QMenu* menu : {w.mnuData, w.mnuGraphs, w.mnuProcessing}) {
        for (QAction* action : menu->actions()) {
            if (action->icon().isNull()) continue;
            EXPECT_GT(Covered(Picture(action->icon())), 0.05) << action->objectName().toStdString();
        }
    }

    // The car's pop-up menu by a right click on the car.
    QTreeWidgetItem* car = w.lvCars->topLevelItem(0);
    ASSERT_NE(car, nullptr);
    QWidget* viewport = w.lvCars->viewport();
    const QPoint at = w.lvCars->visualItemRect(car).center();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
    // What the window system sends after the right button's press; offscreen sends none.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    QMenu* popup = nullptr;
    (void)QTest::qWaitFor([&popup] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 120000);
    ASSERT_NE(popup, nullptr) << "no pop-up menu on the car";
    EXPECT_EQ(popup->objectName(), "pmCars");
    SaveScreenshot(*popup, "TfrmMain-pmCars" + Suffix());
    ExpectPictured(popup->actions(), "pmCars");
    QTest::keyClick(popup, Qt::Key_Escape);
}

TEST_P(OperatorScreens, MapToolBarAndPanelButtonsPictured) {
    const int car = AddFieldCar("КамАЗ 65115", "К777ОР", Helper::DatePart(Helper::Now()).Val - 1);
    TfrmMain& w = Main();
    w.resize(1600, 1000);
    ASSERT_EQ(ChooseOnlySeries(w, car), 1);
    auto* map = qobject_cast<TfrmGPSMap*>(w.ShowView(5));
    ASSERT_NE(map, nullptr);
    Settle();
    int buttons = 0;
    for (QToolButton* button : map->findChildren<QToolButton*>()) {
        QAction* action = button->defaultAction();
        if (!action || button->objectName() == "qt_toolbar_ext_button") continue;
        EXPECT_GT(Covered(Picture(button->icon())), 0.05)
            << button->objectName().toStdString() << " " << action->objectName().toStdString();
        ++buttons;
    }
    EXPECT_GE(buttons, 20) << "the tool bar's buttons and the nine of the panels, with the animation's";
    ASSERT_NE(map->tbTasks, nullptr);
    EXPECT_GT(Covered(Picture(map->tbTasks->icon())), 0.05);
    SaveScreenshot(*map->SubWindow(), "TfrmGPSMap-ToolBar" + Suffix());
}

TEST_P(OperatorScreens, TravelSheetsToolBarPictured) {
    TfrmMain& w = MainWithCar({1280, 800});
    auto* sheets = qobject_cast<TfrmTravelSheets*>(w.ShowView(217));
    ASSERT_NE(sheets, nullptr);
    Settle();
    ExpectWhole(*sheets->ToolBar1, "travel sheets");
    ExpectPictured(sheets->ToolBar1->actions(), "travel sheets");
    EXPECT_EQ(sheets->ToolBar1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << "captions beside the pictures";
    SaveScreenshot(*sheets->SubWindow(), "TfrmTravelSheets-ToolBar" + Suffix());
}

TEST_P(OperatorScreens, SitesDialogPicturesTellTheirCommands) {
    RefTest::CleanReferenceTables();
    RefTest::AddFolder(10, "Заводы", 0);
    RefTest::AddSite(30, "Москва", 0, 3345, 2256, 5000);
    RefTest::AddSite(31, "Балашиха", 0, 3345, 2278, 2000);
    TfrmSitesDlg dialog(nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    auto* bar = dialog.findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(bar, nullptr);
    ExpectPictured(bar->actions(), "sites");
    // "Изменить" is not the list's own site picture: it carries the cue of editing.
    EXPECT_NE(Picture(dialog.actChangeSite->icon()), Picture(RefDialogs::Image(6)));
    EXPECT_NE(Picture(dialog.actChangeSite->icon()), Picture(dialog.actNewSite->icon()));
    // The new folder is of the folders' colour.
    const int folder = MeanHue(Picture(RefDialogs::Image(1))), created = MeanHue(Picture(RefDialogs::Image(2)));
    ASSERT_GE(folder, 0);
    EXPECT_LE(HueDistance(folder, created), 25) << "folder hue " << folder << ", new folder hue " << created;
    for (int image = 0; image <= 13; ++image)
        EXPECT_GT(Covered(Picture(RefDialogs::Image(image))), 0.03) << "image " << image;
    // The list's folders and sites beside the commands.
    RefTest::Select(dialog.lvSites, "Москва");
    SaveScreenshot(dialog, "TfrmSitesDlg-ToolBar" + Suffix());
}

TEST_P(OperatorScreens, ReportPreviewToolBarWholeAndPictured) {
    TfrReport report;
    report.Title = "Путевой лист";
    report.AddPage()
        ->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 20)
        ->AddMemo("mmTitle", 0, 0, 400, 20, "Отчёт о движении");
    bool shown = false;
    OnNextModal([&](QWidget& window) {
        shown = true;
        EXPECT_EQ(window.objectName(), "frPreviewForm");
        auto* bar = window.findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        QCoreApplication::processEvents();
        ExpectWhole(*bar, "preview");
        ExpectPictured(bar->actions(), "preview");
        SaveScreenshot(window, "frPreviewForm-ToolBar" + Suffix());
        // Closed as the operator closes it: the bar's own button.
        for (QAction* action : bar->actions())
            if (action->text() == "Закрыть") QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    });
    report.ShowReport();
    EXPECT_TRUE(shown);
}

// The program's own small pictures keep the theme's pixel of padding: none fills its square to
// the edge, where it would touch its caption.
TEST_P(OperatorScreens, OwnPicturesKeepThePadding) {
    int pictures = 0;
    for (QDirIterator it(":/icons", {"*.svg"}); it.hasNext();) {
        const QString path = it.next();
        // The programs' window icons are tiles of colour by design, drawn for 64 px.
        const QString file = path.section('/', -1);
        if (QStringList{"TorvelStation.svg", "LiveBoard.svg", "Portwarden.svg", "ChartLoader.svg"}.contains(file))
            continue;
        const QImage image = Picture(QIcon(path));
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        int edge = 0;
        for (int i = 0; i < 16; ++i)
            for (const QPoint p : {QPoint(i, 0), QPoint(i, 15), QPoint(0, i), QPoint(15, i)})
                edge = std::max(edge, qAlpha(image.pixel(p)));
        EXPECT_LT(edge, 96) << file.toStdString() << " reaches the edge of its square";
        ++pictures;
    }
    EXPECT_GT(pictures, 30) << "the own pictures, by their names";
}

// The stops report's sites tree: its folders' open and closed pictures and the sites' marks.
TEST_P(OperatorScreens, StopsTreeFolderPictures) {
    RefTest::CleanReferenceTables();
    RefTest::AddFolder(10, "Объекты", 0);
    RefTest::AddFolder(15, "Базы", 10);
    RefTest::AddSite(11, "Склад", 10, 3345, 2256, 500);
    RefTest::AddSite(13, "Гараж", 0, 3346, 2257, 100);
    TfrmStopoversOptionsDlg dialog(nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    const auto node = [&](const char* text) {
        const auto found = dialog.tvSites->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    for (const char* text : {"Объекты", "Базы", "Склад", "Гараж"}) {
        QTreeWidgetItem* item = node(text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_GT(Covered(Picture(item->icon(0))), 0.05) << text;
    }
    // A folder closed by a double click on its caption shows the closed folder.
    QTreeWidgetItem* folder = node("Объекты");
    ASSERT_TRUE(folder->isExpanded());
    const QImage open = Picture(folder->icon(0));
    const QRect row = dialog.tvSites->visualItemRect(folder);
    const QPoint at(row.left() + 60, row.center().y());
    QWidget* viewport = dialog.tvSites->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_FALSE(folder->isExpanded());
    EXPECT_GT(Covered(Picture(folder->icon(0))), 0.05);
    EXPECT_NE(Picture(folder->icon(0)), open) << "open and closed folders";
    SaveScreenshot(dialog, "TfrmStopoversOptionsDlg-Tree" + Suffix());
}

// A sheet of the pictures at four times their 16 px, pixel for pixel, beside one another as
// the tool bars put them: the theme's (or their stand-ins) and the program's own, to be looked at.
TEST_P(OperatorScreens, PictureSheet) {
    QStringList names{"document-open",
                      "edit-find",
                      "x-office-calendar",
                      "list-add",
                      "accessories-text-editor",
                      "edit-delete",
                      "folder",
                      "folder-open",
                      "go-up",
                      "go-down",
                      "list-remove",
                      "task-due",
                      "network-server",
                      "preferences-system",
                      "system-users",
                      "document-save",
                      "document-page-setup",
                      "window-close",
                      "help-about",
                      "document-save-as",
                      "drive-removable-media",
                      "system-search"};
    QList<QIcon> icons;
    for (const QString& name : names) icons << Helper::ThemeIcon(name.toUtf8().constData());
    for (QDirIterator it(":/icons", {"*.svg"}); it.hasNext();) {
        const QString file = it.next().section('/', -1);
        names << file;
        icons << QIcon(":/icons/" + file);
    }
    names << "new folder"
          << "change site";
    icons << RefDialogs::Image(2) << RefDialogs::Image(13);
    constexpr int kCell = 96, kColumns = 10;
    QImage sheet(kCell * kColumns, kCell * int((icons.size() + kColumns - 1) / kColumns), QImage::Format_ARGB32);
    sheet.fill(QColor("#f6f5f4"));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    for (int i = 0; i < icons.size(); ++i) {
        const QPoint cell(i % kColumns * kCell, i / kColumns * kCell);
        const QImage picture = Picture(icons[i]);
        EXPECT_FALSE(picture.isNull()) << names[i].toStdString();
        if (!picture.isNull())
            painter.drawImage(cell + QPoint(16, 4),
                              picture.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        painter.drawText(QRect(cell + QPoint(0, 70), QSize(kCell, 24)), Qt::AlignHCenter | Qt::TextWordWrap, names[i]);
    }
    painter.end();
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.resize(sheet.size());
    SaveScreenshot(label, "ProgramIcons-Sheet" + Suffix());
}

INSTANTIATE_TEST_SUITE_P(, OperatorScreens, testing::Values(EIconTheme::Adwaita, EIconTheme::None), ThemeName);

}  // namespace
