// The programs' language: the toolkit's own dialogs and the date pickers speak Russian whatever
// the desktop's locale (the tests run under C.UTF-8), and a message box is never shown under a
// busy cursor.
#include "foundation/widgets/Language.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramStart.h"
#include "foundation/widgets/UiGuards.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFit.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <clocale>
#include <filesystem>
#include <fstream>

#include <functional>
#include <map>
#include <optional>

namespace {

class Language : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::Test::WidgetApp(); }
};

// Runs action on the first modal dialog of type T once it shows.
template <class T>
void WhenShown(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dlg);
        }
    });
    timer->start();
}

QStringList ButtonTexts(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (const QAbstractButton* b : buttons) texts << b->text().remove('&');
    texts.sort();
    return texts;
}

TEST_F(Language, StandardDialogsSpeakRussianAndShowNoBusyCursor) {
    ASSERT_TRUE(Helper::InstallToolkitTranslations());
    EXPECT_TRUE(Helper::InstallToolkitTranslations()) << "a second call keeps the one translator";

    // A question asked inside a busy block, as the version check and the users dialog do.
    QStringList answers;
    std::optional<Qt::CursorShape> cursorOverBox;
    Helper::CCursorGuard busy;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        answers = ButtonTexts(box->buttons());
        const QCursor* over = QApplication::overrideCursor();
        cursorOverBox = over ? over->shape() : Qt::ArrowCursor;
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(Helper::MessageBox("Удалить?", "Удаление", Helper::MB_YESNO | Helper::MB_ICONWARNING), Helper::IDNO);
    EXPECT_EQ(answers, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(cursorOverBox, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr) << "the busy cursor comes back after the box";
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // The toolkit's own file picker.
    QString lookIn;
    QStringList fileButtons;
    WhenShown<QFileDialog>([&](QFileDialog* dlg) {
        if (auto* label = dlg->findChild<QLabel*>("lookInLabel")) lookIn = label->text();
        if (auto* box = dlg->findChild<QDialogButtonBox*>()) fileButtons = ButtonTexts(box->buttons());
        dlg->reject();
    });
    QFileDialog picker(nullptr, "Открыть");
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.exec();
    EXPECT_FALSE(lookIn.isEmpty());
    EXPECT_NE(lookIn.toStdString(), "Look in:");
    EXPECT_TRUE(fileButtons.contains("Отмена")) << fileButtons.join(", ").toStdString();
}

// The static pickers the programs call open the toolkit's own dialog; in its detailed list the
// Russian header "Дата изменения" and dates like "29.11.2026 14:02" are whole.
TEST_F(Language, FileDialogsAreTheToolkitsOwnWithWholeDetailColumns) {
    ASSERT_TRUE(Helper::InstallToolkitTranslations());
    Helper::UseToolkitFileDialogs();
    ::Test::CTempFolder folder("torvel-filedialog");
    for (const char* name : {"Газель 2026-11-29.ttd", "Бензовоз.ttd"}) std::ofstream(folder.File(name)) << "x";
    std::filesystem::create_directory(folder.Path() / "Архив");

    std::vector<std::string> cut;
    bool shown = false;
    WhenShown<QFileDialog>([&](QFileDialog* dlg) {
        shown = true;
        dlg->setViewMode(QFileDialog::Detail);
        auto* details = dlg->findChild<QTreeView*>("treeView");
        auto* files = dlg->findChild<QFileSystemModel*>();
        if (!details || !files) {
            dlg->reject();
            return;
        }
        const QModelIndex root = details->rootIndex();
        QElapsedTimer waited;
        waited.start();
        while (files->rowCount(root) < 3 && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        EXPECT_EQ(files->rowCount(root), 3);
        // Only the rows of the folder shown; the name column is the dialog's to size.
        for (const std::string& text : ::Test::CutTexts(*details, 0))
            if (text.find("column 0") == std::string::npos) cut.push_back(text);
        // The rows as the list shows them: sizes, types and dates in the user's locale, whatever
        // the desktop's (C under the tests).
        const QAbstractItemModel* shown = details->model();
        const QModelIndex shownRoot = details->rootIndex();
        EXPECT_EQ(shown->rowCount(shownRoot), 3);
        QStyleOptionViewItem option;
        option.initFrom(details);
        option.font = details->font();
        std::map<std::string, std::vector<std::string>> rows;
        for (int r = 0; r < shown->rowCount(shownRoot); ++r) {
            std::vector<std::string>& row = rows[shown->index(r, 0, shownRoot).data().toString().toStdString()];
            for (int c = 1; c < shown->columnCount(shownRoot); ++c) {
                const QModelIndex index = shown->index(r, c, shownRoot);
                row.push_back(index.data().toString().toStdString());
                const int needed = details->itemDelegateForIndex(index)->sizeHint(option, index).width();
                if (needed > details->header()->sectionSize(c))
                    cut.push_back(index.data().toString().toStdString() + " in column " + std::to_string(c));
            }
        }
        const QString written = QString::fromStdString((folder.Path() / "Бензовоз.ttd").string());
        const std::string date = QLocale().toString(QFileInfo(written).lastModified(), QLocale::ShortFormat).toStdString();
        // Size, type, date modified of a file of one byte and of a folder.
        rows["Бензовоз.ttd"].resize(3);
        rows["Архив"].resize(3);
        EXPECT_EQ(rows["Бензовоз.ttd"][0], "1 байт");
        EXPECT_EQ(rows["Бензовоз.ttd"][2], date);
        EXPECT_NE(date.find('.'), std::string::npos) << date << ": not the Russian short date";
        EXPECT_EQ(rows["Архив"][1], "Папка");
        // The places of the sidebar are whole ("Компьютер", the home folder).
        if (auto* places = dlg->findChild<QListView*>("sidebar")) {
            EXPECT_GT(places->model()->rowCount(places->rootIndex()), 0);
            for (const std::string& text : ::Test::CutTexts(*places)) cut.push_back("sidebar " + text);
        } else {
            ADD_FAILURE() << "no sidebar";
        }
        QApplication::processEvents();
        EXPECT_LE(details->header()->length(), details->viewport()->width()) << "the date column is off the dialog";
        const char* binary = std::getenv("TORVEL_BINARY_DIR");
        const std::filesystem::path shots = std::filesystem::path(binary ? binary : ".") / "screenshots";
        std::filesystem::create_directories(shots);
        dlg->grab().save(QString::fromStdString((shots / "QFileDialog.png").string()), "PNG");
        dlg->reject();
    });
    QFileDialog::getOpenFileName(nullptr, "Открыть", QString::fromStdString(folder.Path().string()));
    EXPECT_TRUE(shown) << "not the toolkit's own dialog";
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// The toolkit keeps a file dialog's splitter between sessions; one left as wide as "Computer"
// needs in English cuts "Компьютер". The dialog widens its sidebar to its entries when it shows.
TEST_F(Language, FileDialogSidebarWidensToItsEntries) {
    ASSERT_TRUE(Helper::InstallToolkitTranslations());
    Helper::UseToolkitFileDialogs();
    QFileDialog dialog(nullptr, "Выберите каталог");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* places = dialog.findChild<QListView*>("sidebar");
    auto* splitter = dialog.findChild<QSplitter*>("splitter");
    ASSERT_TRUE(places && splitter);
    const int english = places->fontMetrics().horizontalAdvance("Computer") + 40;
    splitter->setSizes({english, 600});
    std::vector<std::string> cut;
    int entries = 0;
    WhenShown<QFileDialog>([&](QFileDialog* dlg) {
        QApplication::processEvents();
        entries = places->model()->rowCount(places->rootIndex());
        cut = ::Test::CutTexts(*places);
        dlg->reject();
    });
    dialog.exec();
    EXPECT_GE(entries, 2);
    EXPECT_EQ(cut, std::vector<std::string>{});
}

// Every program starts through one call: the toolkit's Russian texts (the file icon provider's
// among them), the file dialogs that follow the user's locale, typed dates and the icon.
TEST_F(Language, ProgramStartPreparesTheToolkitForEveryProgram) {
    EXPECT_TRUE(Helper::PrepareProgram("ChartLoader"));
    QCoreApplication* app = QCoreApplication::instance();
    for (const char* part : {"ToolkitTranslations", "ToolkitTranslationGaps", "FileDialogColumns"})
        EXPECT_NE(app->findChild<QObject*>(part, Qt::FindDirectChildrenOnly), nullptr) << part;
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms").toStdString(),
              "Папка");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Drive").toStdString(), "Диск");
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST_F(Language, DatePickersNameDaysAndMonthsInRussian) {
    QDateEdit picker;
    picker.setCalendarPopup(true);
    picker.setDisplayFormat("d MMMM yyyy 'г.'");
    Helper::UseRussianDates(&picker);
    picker.setDate(QDate(2026, 11, 1));
    EXPECT_EQ(picker.text().toStdString(), "1 ноября 2026 г.");
    ASSERT_NE(picker.calendarWidget(), nullptr);
    EXPECT_EQ(picker.calendarWidget()->locale().language(), QLocale::Russian);
}

}  // namespace
