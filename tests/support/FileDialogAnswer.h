#pragma once
// Test::AnswerNextFileDialog answers the Qt file dialog that opens next as an operator does:
// what it offers is noted and `shown` called with it (a fixture saves its screenshot), then the
// file's folder is gone to, its name typed into the name box and Enter pressed (an empty path:
// Esc).
//   auto seen = Test::AnswerNextFileDialog(path, [](QWidget& d) { SaveScreenshot(d, "TfrmX-dlgOpen"); });
//   form.btnLoad->click();
//   EXPECT_EQ(seen->SelectedFilter, "Все карты (*.gps)");
#include "tests/support/NextModal.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace Test {

struct CFileDialogSeen {
    bool Shown = false;
    QString Title, SelectedFilter;
    QStringList Filters;
};

inline std::shared_ptr<CFileDialogSeen> AnswerNextFileDialog(const std::string& path,
                                                              std::function<void(QWidget&)> shown) {
    auto seen = std::make_shared<CFileDialogSeen>();
    OnNextModal([seen, path, shown](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog) {
            modal.close();
            return;
        }
        seen->Shown = true;
        seen->Title = dialog->windowTitle();
        seen->SelectedFilter = dialog->selectedNameFilter();
        seen->Filters = dialog->nameFilters();
        if (shown) shown(*dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (path.empty() || !name) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // The operator goes to the file's folder and types its name there, over any name the
        // program proposed (typed whole, the folders would be entered one by one as typed).
        const QFileInfo file(QString::fromStdString(path));
        dialog->setDirectory(file.absolutePath());
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, file.fileName());
        QTest::keyClick(name, Qt::Key_Return);
    });
    return seen;
}

}  // namespace Test
