#pragma once
// TfrmMoveDataToArcDlg: moves series of the document's car (or, with "Применить для всех
// машин", of every car of the user in a period) to the archive and back, and removes series for
// good. Each series gets a log line and a journal entry (502, 503, 500) before its database
// work; "Прервать" stops before the next series. Removal needs the delete-data access right (2)
// besides the command's execute right: without it the remove buttons stay disabled.
//
// Use: TfrmMoveDataToArcDlg dlg(owner); dlg.exec().
#include "domain/measurement/DataSessionsRef.h"
#include "platform/system/DateTime.h"

#include <QDialog>

#include <list>
#include <string>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace Car {
class CCar;
}
namespace Torvel {
class CTorvelDoc;
}

class TfrmMoveDataToArcDlg : public QDialog {
    Q_OBJECT
public:
    enum ETag { TagToArc = 0, TagFromArc = 1, TagRemoveArc = 2, TagRemoveLive = 3 };

    explicit TfrmMoveDataToArcDlg(QWidget* owner = nullptr, Torvel::CTorvelDoc* doc = nullptr);

    void btnPrepareToArcClick(int tag);
    void btnMoveToArcClick(int tag);
    void btnRemoveArcDataClick();
    void btnRemoveLiveDataClick();
    void btnBreakClick();
    void lvInDataSelectItem();
    void lvInArcSelectItem();
    void cbAllCarsClick();
    void AddLog(const std::string& text);
    // Cancel, Esc, the window's close and a quit signal during a move: the move stops at its
    // next series as "Прервать" stops it, and the dialog closes once it has.
    void reject() override;

    // Seam: the current time of the period choice.
    void SetNowSource(std::function<System::TDateTime()> now) { m_Now = std::move(now); }
    bool CanRemove() const;

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* rb1Month = nullptr;
    QRadioButton* rb3Month = nullptr;
    QRadioButton* rbPeriod = nullptr;
    QDateEdit* dtFrom = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtTo = nullptr;
    QPushButton* btnPrepareToArc = nullptr;
    QPushButton* Button2 = nullptr;
    QCheckBox* cbAllCars = nullptr;
    QTreeWidget* lvInData = nullptr;
    QTreeWidget* lvInArc = nullptr;
    QPushButton* btnMoveToArc = nullptr;
    QPushButton* btnMoveToData = nullptr;
    QPushButton* btnBreak = nullptr;
    QPushButton* btnRemoveArcData = nullptr;
    QPushButton* btnRemoveLiveData = nullptr;
    QListWidget* lbLog = nullptr;

private:
    void RefreshLists();
    void GetPeriod(System::TDateTime& from, System::TDateTime& to) const;
    void SelectInPeriod(QTreeWidget* list, const System::TDateTime& from, const System::TDateTime& to);
    void ProcessSessions(const Car::CCar& car, Device::CDataSessionsRef& series, const std::list<int>& ids, int tag);
    void EnableButtons();
    // The series is stored, archived or live as asked.
    static bool StoredAs(int sessionId, bool archived);

    Device::CDataSessionsRef m_Sessions;
    bool m_Break = false;

    Torvel::CTorvelDoc* m_Doc;
    bool m_Running = false;
    bool m_CloseWhenStopped = false;
    std::function<System::TDateTime()> m_Now;
};
