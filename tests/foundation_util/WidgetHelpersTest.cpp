#include "TextFiles.h"
#include "tests/support/TempFolder.h"

#include "foundation/Helper/ListView.h"
#include "foundation/widgets/FolderBrowse.h"
#include "foundation/widgets/SubWindowSize.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <string>

namespace {

class WidgetHelpers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::Test::WidgetApp(); }
};

// Runs action on the folder dialog once it is shown modally.
void WhenDialogShown(std::function<void(QFileDialog*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dlg);
        }
    });
    timer->start();
}

TEST_F(WidgetHelpers, BrowseForFolderReturnsTheChosenFolderOrKeepsThePath) {
    ::Test::CTempFolder dir{"torvel-util"};
    const std::string chosen = dir.File("Backup");
    std::filesystem::create_directory(chosen);

    std::string path = chosen;
    WhenDialogShown([](QFileDialog* dlg) { dlg->reject(); });
    EXPECT_FALSE(SystemHelper::BrowseForFolder("Папка резервных копий", path, "", nullptr));
    EXPECT_EQ(path, chosen);

    std::string seenTitle, seenDir;
    path = chosen;
    WhenDialogShown([&](QFileDialog* dlg) {
        seenTitle = dlg->windowTitle().toStdString();
        seenDir = QDir::cleanPath(dlg->directory().absolutePath()).toStdString();
        static_cast<QDialog*>(dlg)->accept();  // QFileDialog narrows accept() to protected
    });
    EXPECT_TRUE(SystemHelper::BrowseForFolder("Папка резервных копий", path, "", nullptr));
    EXPECT_EQ(seenTitle, "Папка резервных копий");
    EXPECT_EQ(seenDir, chosen);
    EXPECT_EQ(path, chosen);

    // Without a folder to preselect the dialog starts at the root.
    path.clear();
    WhenDialogShown([&](QFileDialog* dlg) {
        seenDir = QDir::cleanPath(dlg->directory().absolutePath()).toStdString();
        dlg->reject();
    });
    EXPECT_FALSE(SystemHelper::BrowseForFolder("t", path, dir.Path(), nullptr));
    EXPECT_EQ(seenDir, dir.Path());
    EXPECT_EQ(path, "");
}

void* Data(int i) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + i));
}

void Fill(QTreeWidget& view, int count) {
    view.clear();
    for (int i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem(&view, QStringList{QString::number(i)});
        item->setData(0, Helper::kListItemDataRole, QVariant::fromValue(Data(i)));
    }
}

TEST_F(WidgetHelpers, NextListItemData) {
    void* const none = reinterpret_cast<void*>(~std::uintptr_t{0});
    struct Row {
        const char* name;
        int count;
        void* removed;
        void* expected;
    } rows[] = {
        {"first of three", 3, Data(0), Data(1)}, {"middle of three", 3, Data(1), Data(2)},
        {"last of three", 3, Data(2), Data(1)},  {"only item", 1, Data(0), none},
        {"not in the list", 3, Data(7), none},   {"empty list", 0, Data(0), none},
    };
    QTreeWidget view;
    for (const auto& r : rows) {
        Fill(view, r.count);
        EXPECT_EQ(Helper::NextListItemData(view, r.removed), r.expected) << r.name;
    }
}

TEST_F(WidgetHelpers, SelectListItemByData) {
    QTreeWidget view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Fill(view, 4);
    QTreeWidgetItem* item = Helper::SelectListItemByData(view, Data(2));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Helper::ListItemData(item), Data(2));
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(view.currentItem(), item);

    view.topLevelItem(0)->setSelected(true);
    EXPECT_EQ(Helper::SelectListItemByData(view, Data(9)), nullptr);
    EXPECT_TRUE(view.selectedItems().isEmpty());

    Helper::SelectListItem(view.topLevelItem(3));
    EXPECT_EQ(view.currentItem(), view.topLevelItem(3));
    Helper::SelectListItem(static_cast<QTreeWidgetItem*>(nullptr));
}

// A frame the area placed near its bottom right corner for the small size it had, then given
// its normal size, lies inside the area at that size; in an area smaller than that size it is
// no larger than the area. An area not shown yet gives a screenful, which the area's own size
// cannot tell. (Through the main window the same shows only after a restore from maximised,
// which keeps a frame inside as well.)
TEST_F(WidgetHelpers, AFrameGivenItsNormalSizeLiesInsideTheArea) {
    const struct {
        const char* Name;
        QSize Area;
        bool Shown;
    } rows[] = {{"an area larger than the size", QSize(1000, 700), true},
                {"an area smaller than the size", QSize(400, 300), true},
                {"an area narrower than the size", QSize(310, 660), true},
                {"an area not shown yet", QSize(400, 300), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // As in a main window: the area inside a window, which is not shown yet in the last row.
        QWidget window;
        window.resize(row.Area);
        QMdiArea area(&window);
        area.resize(row.Area);
        if (row.Shown) window.show();
        QApplication::processEvents();
        QMdiSubWindow* frame = area.addSubWindow(new QWidget);
        frame->resize(200, 150);
        if (row.Shown) frame->show();
        const QRect room = area.viewport()->rect();
        frame->move(room.width() - 100, room.height() - 60);
        Helper::GiveNormalSize(frame, &area);
        const QRect at = frame->geometry();
        const std::string where = std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
                                  std::to_string(at.width()) + "x" + std::to_string(at.height()) + " in " +
                                  std::to_string(room.width()) + "x" + std::to_string(room.height());
        ASSERT_GT(at.width(), 200) << where;
        if (row.Shown) {
            EXPECT_TRUE(room.contains(at)) << where;
            if (row.Area.width() < 800) {
                EXPECT_EQ(at.width(), room.width()) << where;
            }
        } else {
            EXPECT_EQ(at.size(), QSize(800, 560)) << where;
        }
    }
}

}  // namespace
