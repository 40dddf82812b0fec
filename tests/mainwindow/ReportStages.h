#pragma once
// MainTest::CReportOperator: an operator running one report module from TorvelStation's reports
// menu in a program of its own (recalccut_child), and the moment of its work at which the program
// is told to end. The module's dialog gets the period's days typed (its date boxes and its
// "Сформировать" found by their names, the module's own copies of them) and its button pressed,
// the trip count's two sites ("База", "Клиент") first chosen in the sites dialog as a person does;
// a report shown is saved through the report window's "Сохранить" and the file dialog, as a
// person picks a type and types a name there. The stage reached is written to the progress file
// and held there (between two steps of the work, where the window system's events are taken)
// until the end has begun, or the window manager's close is asked there and its question
// answered. What the report's window held when it closed, and a report shown whole, are written
// there too.
//   stage: "dialog" (the module's dialog open), "computing" (its rows computed, in its dialog or
//   in the report's window, before a page is prepared), "first" (the first pass), "second" (the
//   final pass), "preview" (the report shown), "pdf" and "xlsx" (the report saved as that).
//   way: "close" (held until the end began, then the window system's events taken until the
//   main window's close has been asked, or at once over a dialog), "band" (held, then the work goes on at once), "yes" and
//   "no" (the window manager's close asked there, its question answered "Да" or "Нет").
#include "tests/mainwindow/TypedDate.h"
#include "tests/support/OnFirstEvent.h"
#include "tests/support/Screenshot.h"

#include "foundation/Log/Log.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/reportengine/Report.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "foundation/widgets/ForegroundWork.h"
#include "reports/framework/f_MDIReport.h"
#include "station/mainwindow/f_Main.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace MainTest {

struct CReportHold {
    int Module = 502;
    std::string Stage = "first";
    std::string Way = "close";
    std::string Screenshot;  // the form's name of the pictures at the stage, none when empty

    // "<module>:<stage>:<way>[:<screenshot>]"; the fleet summary's first pass for "close" or
    // "band" alone.
    static CReportHold Parse(const std::string& text) {
        CReportHold hold;
        const auto first = text.find(':');
        if (first == std::string::npos) {
            hold.Way = text;
            return hold;
        }
        const auto second = text.find(':', first + 1);
        hold.Module = std::atoi(text.substr(0, first).c_str());
        hold.Stage = text.substr(first + 1, second - first - 1);
        hold.Way = second == std::string::npos ? "close" : text.substr(second + 1);
        if (const auto third = hold.Way.find(':'); third != std::string::npos) {
            hold.Screenshot = hold.Way.substr(third + 1);
            hold.Way.resize(third);
        }
        return hold;
    }
};

class CReportOperator {
public:
    // The log line of each box the operator answers.
    static constexpr const char* kAskedLine = "operator answered: ";

    using TNote = std::function<void(const std::string&)>;

    CReportOperator(TfrmMain& window, CReportHold hold, double from, double to, std::string outFolder, TNote note)
        : m_Window(window), m_Hold(std::move(hold)), m_From(from), m_To(to), m_Out(std::move(outFolder)),
          m_Note(std::move(note)) {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Look(); });
        // The boxes are answered from a timer of their own: a timer's tick does not come again
        // while it runs, and the question opens inside a hold.
        QObject::connect(&m_Answerer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) Answer(*box);
            if (auto* files = qobject_cast<QFileDialog*>(modal)) SaveAs(*files);
        });
        // They watch the work from inside: their ticks are the operator's, not the program's.
        Helper::RunsUnderForegroundWork(&m_Timer);
        Helper::RunsUnderForegroundWork(&m_Answerer);
    }

    // The car the module reports on: the tanker for the tanker's fills, another one else (the
    // menu offers the other reports only for a car that is no tanker).
    int CarRow(const QTreeWidget& cars) const {
        for (int i = 0; i < cars.topLevelItemCount(); ++i)
            if (cars.topLevelItem(i)->text(0).contains("Бензовоз") == (m_Hold.Module == 507)) return i;
        return 0;
    }

    enum class EStart { Started, NotYet, NoItem };
    // The module's menu item chosen once the window offers it (the chosen car reached the
    // document).
    EStart Start() {
        m_Window.UpdateReportsMenu();
        for (QAction* item : m_Window.ReportsMenu()->actions()) {
            if (item->data().toInt() != m_Hold.Module) continue;
            if (!item->isEnabled() || m_Window.tmRefreshSessions->isActive()) return EStart::NotYet;
            m_Timer.start(1);
            m_Answerer.start(1);
            item->trigger();
            return EStart::Started;
        }
        return EStart::NoItem;
    }

private:
    TfrmMDIReport* Form() const {
        for (QWidget* w : m_Window.MdiArea()->findChildren<QWidget*>())
            if (auto* form = dynamic_cast<TfrmMDIReport*>(w)) return form;
        return nullptr;
    }
    static QWidget* Find(QWidget& dialog, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (auto* w = dialog.findChild<QWidget*>(name)) return w;
        return nullptr;
    }
    // A press that opens a dialog or starts the work runs from an event of its own, so that the
    // operator goes on watching meanwhile.
    static void Press(QAbstractButton* button) {
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    }

    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal)) return;
        if (modal && !m_Answered) return AtTheDialog(*modal);
        if (modal && m_Hold.Stage == "computing" && !m_Reached) {
            QWidget* progress = modal->findChild<QWidget*>("pnlProgress");
            if (progress && progress->isVisible()) Reach("computing");
            return;
        }
        if (modal) return;
        TfrmMDIReport* form = Form();
        TfrReport* report = form ? form->GetReport() : nullptr;
        TfrPreview* preview = form ? form->findChild<TfrPreview*>() : nullptr;
        if (!report || !preview) return;
        if (!m_Watched) Watch(preview);
        const bool building = SystemHelper::InForegroundWork();
        if (!building && report->FinalPass() && !report->PreparedPages().empty() && !m_Shown) {
            m_Shown = true;
            m_Note("shown: " + std::to_string(report->PreparedPages().size()) + " pages");
        }
        if (m_Reached) return;
        if (m_Hold.Stage == "computing" && building && report->FinalPass() && report->PreparedPages().empty())
            return Reach("computing");
        if (m_Hold.Stage == "first" && building && !report->FinalPass()) return Reach("first pass");
        if (m_Hold.Stage == "second" && building && report->FinalPass() && !report->PreparedPages().empty())
            return Reach("second pass");
        if (m_Hold.Stage == "preview" && m_Shown) return Reach("preview");
        if ((m_Hold.Stage == "pdf" || m_Hold.Stage == "xlsx") && m_Shown && !m_Saving) {
            m_Saving = true;
            Press(form->btnSave);
        }
    }

    void AtTheDialog(QWidget& dialog) {
        if (!dialog.isVisible()) return;
        if (m_Hold.Stage == "dialog") return Reach("dialog");
        if (dialog.objectName() == "frmSitesDlg") return PickSite(dialog);
        // The trip count's two sites, each chosen through the sites dialog its button opens.
        if (auto* choose = qobject_cast<QPushButton*>(Find(dialog, {m_Picked == 0 ? "btnSelectSite" : "btnSelSite2"}));
            choose && m_Picked < 2) {
            if (!std::exchange(m_Picking, true)) Press(choose);
            return;
        }
        auto* start = qobject_cast<QDateEdit*>(Find(dialog, {"dtStartDate", "dtFrom"}));
        auto* end = qobject_cast<QDateEdit*>(Find(dialog, {"dtEndDate", "dtTo"}));
        auto* ok = qobject_cast<QPushButton*>(Find(dialog, {"btnDoReport", "Button1"}));
        if (!start || !end || !ok) return;
        m_Answered = true;
        TypeDate(start, m_From);
        TypeDate(end, m_To);
        Press(ok);
    }

    // The site of the table's database clicked in the list, then OK.
    void PickSite(QWidget& dialog) {
        static const char* const names[] = {"База", "Клиент"};
        auto* list = dialog.findChild<QTreeWidget*>("lvSites");
        auto* ok = dialog.findChild<QPushButton*>("btnOk");
        if (!list || !ok || m_Picked >= 2) return;
        const QList<QTreeWidgetItem*> items = list->findItems(QString::fromUtf8(names[m_Picked]), Qt::MatchExactly);
        if (items.isEmpty()) return;
        if (!ok->isEnabled())
            return QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
        ++m_Picked;
        m_Picking = false;
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    // "Сохранить": the type picked in the list as a person does (arrow keys from the first
    // type), the name typed, Enter; the file is written from there.
    void SaveAs(QFileDialog& dialog) {
        if (!dialog.isVisible() || dialog.property("torvelAnswered").toBool()) return;
        dialog.setProperty("torvelAnswered", true);
        const QString type = m_Hold.Stage == "pdf" ? "Файл PDF (*.pdf)" : "Файл Excel (*.xlsx)";
        auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        if (!types || !name) return m_Note("no file dialog's boxes");
        types->setFocus();
        for (int i = 0; i < types->count() && types->currentText() != type; ++i) QTest::keyClick(types, Qt::Key_Down);
        dialog.setDirectory(QString::fromStdString(m_Out));
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "report");
        // From Enter on the work runs without a look at the window system: the test sees the
        // file grow.
        Shoot(dialog, "_Save");
        m_Reached = true;
        m_Note("export");
        QTest::keyClick(name, Qt::Key_Return);
    }

    void Answer(QMessageBox& box) {
        if (!box.isVisible() || box.property("torvelAnswered").toBool()) return;
        box.setProperty("torvelAnswered", true);
        m_Asked = box.text().toStdString();
        QAbstractButton* button = box.button(m_Hold.Way == "no" ? QMessageBox::No : QMessageBox::Yes);
        if (m_Hold.Way != "yes" && m_Hold.Way != "no") button = nullptr;
        Shoot(box, "_Question");
        m_Note("asked: " + m_Asked);
        // The progress file keeps its last line only: each question is counted in the log.
        Log::WriteToLog("%s%s", kAskedLine, m_Asked.c_str());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(&box, Qt::Key_Return);
    }

    // What the report's window held as it went: a report is either whole or not shown.
    void Watch(TfrPreview* preview) {
        m_Watched = true;
        new ::Test::COnFirstEvent(m_Window.MdiArea()->currentSubWindow(), QEvent::Close,
                                  [this, preview = QPointer<TfrPreview>(preview)] {
                                      const bool pages = preview && preview->Report() &&
                                                         !preview->Report()->PreparedPages().empty();
                                      m_Note(std::string(pages ? "closed: pages" : "closed: no pages") +
                                             (SystemHelper::InForegroundWork() ? " under the build" : ""));
                                  });
    }

    void Reach(const std::string& stage) {
        m_Reached = true;
        // The car list stays painted under the work: its header, grabbed with the window as the
        // operator sees it, shows its captions.
        if (!QApplication::activeModalWidget() && !CarListPainted()) return m_Note("no car list painted: " + stage);
        // What the operator sees there: the dialog that works, or the main window.
        Shoot(QApplication::activeModalWidget() ? *QApplication::activeModalWidget() : m_Window, "");
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        if (m_Hold.Way == "yes" || m_Hold.Way == "no") {
            m_Note(stage);
            QWindowSystemInterface::handleCloseEvent(m_Window.windowHandle());
            // Its question is asked here, under the work; a window under a dialog refuses the
            // close at once.
            QCoreApplication::processEvents();
            if (m_Asked.empty() && QApplication::activeModalWidget()) return m_Note(stage + ": close refused");
            while (m_Asked.empty() && std::chrono::steady_clock::now() < until) {
                QCoreApplication::processEvents();
                if (m_Asked.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return;
        }
        m_Note(stage);
        while (!SystemHelper::EndBegun() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_Hold.Way != "close") return;
        // Over a dialog the close first cancels the dialog: it is asked once the dialog's work
        // has returned.
        while (!m_Window.IsClosing() && !QApplication::activeModalWidget() && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A widget whose updates are off is left out of the window's painting (and of its grab).
    bool CarListPainted() const {
        for (QWidget* w = m_Window.lvCars; w; w = w->parentWidget())
            if (!w->updatesEnabled()) return false;
        QHeaderView* header = m_Window.lvCars->header();
        const QRect area(header->mapTo(&m_Window, QPoint(0, 0)), header->size());
        const QImage shot = m_Window.grab(area.adjusted(2, 2, -2, -2)).toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != shot.pixel(0, 0)) return true;
        return false;
    }

    void Shoot(QWidget& widget, const char* suffix) const {
        if (!m_Hold.Screenshot.empty()) ::Test::SaveWidgetScreenshot(widget, m_Hold.Screenshot + suffix);
    }

    TfrmMain& m_Window;
    CReportHold m_Hold;
    double m_From, m_To;
    std::string m_Out;
    TNote m_Note;
    QTimer m_Timer, m_Answerer;
    bool m_Answered = false, m_Reached = false, m_Watched = false, m_Shown = false,
         m_Saving = false, m_Picking = false;
    int m_Picked = 0;  // the trip count's sites chosen so far
    std::string m_Asked;
};

}  // namespace MainTest
