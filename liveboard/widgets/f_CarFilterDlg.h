#pragma once
// TfrmCarFilterDlg ("Фильтр машин"): which of the user's cars LiveBoard watches. The first item
// "Все машины" stands for every car (-999); filters can be saved to and loaded from .jqf files.
#include "liveboard/filter/RTCarFilter.h"

#include <QDialog>

#include <functional>
#include <string>

class QFrame;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmCarFilterDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCarFilterDlg(QWidget* owner = nullptr);

    void SetFilter(const Car::CRTCarFilter& filter);
    Car::CRTCarFilter Filter() const { return EditFilter; }
    void FillCars();

    // How the save and open dialogs ask for a file name (empty: cancelled); tests script them.
    using TFileAsker = std::function<std::string(bool save)>;
    void SetFileAsker(TFileAsker asker) { m_AskFile = std::move(asker); }

    void btnSaveClick();
    void btnLoadClick();

    QTreeWidget* lvCars = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnLoad = nullptr;

protected:
    void done(int result) override;

private:
    void lvCarsChange(QTreeWidgetItem* item);
    std::string AskFile(bool save);

    Car::CRTCarFilter EditFilter;
    bool Closing = false;
    bool m_Filling = false;
    TFileAsker m_AskFile;
};
