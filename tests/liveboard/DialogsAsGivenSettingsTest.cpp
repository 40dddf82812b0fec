// LiveBoard's filter files as an operator saves them: a name typed without its extension gets it
// in the save dialog, which asks before it replaces the file of that name.
#include "foundation/widgets/ProgramStart.h"
#include "liveboard/widgets/f_CarFilterDlg.h"
#include "tests/liveboard/LiveBoardFixture.h"
#include "tests/support/NextModal.h"
#include "tests/support/TempFolder.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DialogsAsGiven : public CLiveBoardFixture {
protected:
    void SetUp() override {
        CLiveBoardFixture::SetUp();
        // The toolkit's texts and file dialogs as LiveBoard starts with them.
        Helper::PrepareProgram("LiveBoard");
    }

    // "Сохранить" clicked, `typed` typed into the save dialog's name box (the dialog opens in the
    // working folder) and Enter pressed; a question that follows is noted and answered by
    // `replace` (a click on "Да", or Enter on its default), and a dialog still open after it is
    // closed with Esc.
    void SaveAs(TfrmCarFilterDlg& dlg, const std::string& typed, bool replace) {
        ::Test::OnNextModal([this, typed, replace](QWidget& modal) {
            auto* files = qobject_cast<QFileDialog*>(&modal);
            auto* name = files ? files->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!name) {
                ADD_FAILURE() << "no save dialog";
                modal.close();
                return;
            }
            ::Test::OnNextModal(
                [this, replace](QWidget& box) {
                    auto* question = qobject_cast<QMessageBox*>(&box);
                    m_Questions.push_back(question ? question->text().toStdString() : "<not a question>");
                    if (m_Questions.size() == 1) SaveScreenshot(box, "TfrmCarFilterDlg-dlgSave-replace");
                    if (question && replace)
                        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
                    else
                        QTest::keyClick(&box, Qt::Key_Return);
                },
                files);
            name->setFocus();
            QTest::keyClicks(name, QString::fromStdString(typed));
            // The name box's completion list, when it shows the file already, takes the first Enter.
            const size_t asked = m_Questions.size();
            for (int i = 0; i < 3 && files->isVisible() && m_Questions.size() == asked; ++i)
                QTest::keyClick(name, Qt::Key_Return);
            if (files->isVisible()) QTest::keyClick(files, Qt::Key_Escape);
        });
        QTest::mouseClick(dlg.btnSave, Qt::LeftButton);
    }

    static std::set<int> Stored(const std::string& file) {
        Car::CRTCarFilter read;
        read.LoadFromFile(file);
        return read.Ids();
    }

    std::vector<std::string> m_Questions;
};

TEST_F(DialogsAsGiven, SavingAFilterAsF1OverF1JqfAsksFirst) {
    ::Test::CTempFolder folder("torvel-jqfsave");
    // The operator's folder of filter files is the one the save dialog opens in.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    struct CBack {
        std::filesystem::path Path;
        ~CBack() { std::filesystem::current_path(Path); }
    } back{before};
    const std::string f1 = folder.File("f1.jqf");
    Car::CRTCarFilter kept;
    kept.Add(Kamaz());
    kept.SaveToFile(f1);

    TfrmCarFilterDlg dlg;
    Car::CRTCarFilter niva;
    niva.Add(Niva());
    dlg.SetFilter(niva);
    dlg.show();

    SaveAs(dlg, "f1", false);
    ASSERT_EQ(m_Questions.size(), 1u) << "no question before the file was replaced";
    EXPECT_NE(m_Questions[0].find("f1.jqf"), std::string::npos) << m_Questions[0];
    EXPECT_NE(m_Questions[0].find("уже существует"), std::string::npos) << m_Questions[0];
    EXPECT_EQ(Stored(f1), (std::set<int>{Kamaz()})) << "«Нет» keeps the file";

    SaveAs(dlg, "f1", true);
    EXPECT_EQ(m_Questions.size(), 2u);
    EXPECT_EQ(Stored(f1), (std::set<int>{Niva()}));
    EXPECT_FALSE(std::filesystem::exists(folder.File("f1"))) << "the name is saved with its extension only";

    // A new name is saved with its extension and no question.
    SaveAs(dlg, "f2", true);
    EXPECT_EQ(m_Questions.size(), 2u);
    EXPECT_EQ(Stored(folder.File("f2.jqf")), (std::set<int>{Niva()}));
}

}  // namespace
