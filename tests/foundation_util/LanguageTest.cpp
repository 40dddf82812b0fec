// The programs' language: the toolkit's own dialogs and the date pickers speak Russian whatever
// the desktop's locale (the tests run under C.UTF-8), and a message box is never shown under a
// busy cursor.
#include "foundation/widgets/Language.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "tests/support/WidgetApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <functional>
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
