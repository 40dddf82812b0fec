#pragma once
// The car dialogs' test fixture: a station database, the caller's write transaction (as the
// main window's new-car and change-car actions hold it), and a runner that answers the
// sub-dialogs the code under test shows.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>

#include <functional>
#include <map>
#include <string>

namespace CarDlgTest {

class CFixture : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        CarDialogs::SetDialogRunner([this](QDialog& dlg) {
            ++Shown[dlg.metaObject()->className()];
            auto it = Answers.find(dlg.metaObject()->className());
            if (it == Answers.end()) return static_cast<int>(QDialog::Rejected);
            return it->second(dlg);
        });
        CarDialogs::SetFileAsker([this](QWidget*, bool, const std::string&, const std::string& filter, std::string& name) {
            FilesOffered.push_back({name, filter});
            if (FileAnswer.empty()) return false;
            name = FileAnswer;
            return true;
        });
        CarDialogs::Openers().RecalcData = [this](QWidget*, int id) { Recalcs.push_back(id); };
        CarDialogs::Openers().ReimportData = [this](QWidget*, int id) { Reimports.push_back(id); };
    }
    void TearDown() override {
        CarDialogs::SetDialogRunner(nullptr);
        CarDialogs::SetFileAsker(nullptr);
        CarDialogs::Openers().RecalcData = nullptr;
        CarDialogs::Openers().ReimportData = nullptr;
        m_Transaction.reset();
        ::Test::CStationFixture::TearDown();
    }

    // The caller: a write transaction on the UI thread's connection, held around the dialog.
    void Begin() {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        m_Transaction = connection->WriteTransaction();
    }
    void Commit() {
        m_Transaction->Commit();
        m_Transaction.reset();
        QCoreApplication::processEvents();
    }
    // Released without commit: the database rolls it back.
    void RollBack() {
        m_Transaction.reset();
        QCoreApplication::processEvents();
    }

    // The journal lines that name the text (a car's unique name), oldest first, as "type: text".
    static std::vector<std::string> JournalOf(const std::string& name) {
        return ::Test::Column(
            "select cast(ActionType as varchar(5)) || ': ' || cast(Descript as varchar(8000)) from ActionJournal "
            "where Descript containing '" +
            name + "' order by IDs");
    }
    static std::string CarParam(int car, int index, int user = -1) {
        return ::Test::Scalar("select ParamValue from CarParams where CarId = " + std::to_string(car) +
                                  " and ParamIdx = " + std::to_string(index) + " and UserId = " + std::to_string(user),
                              "<null>");
    }
    static void SetCarParam(int car, int index, const std::string& value) {
        ::Test::Exec(
            "insert into CarParams(IDs, CarId, ParamIdx, UserId, ParamValue) values (next value for "
            "CarParamsIdGen, " +
            std::to_string(car) + ", " + std::to_string(index) + ", -1, '" + value + "')");
    }

    // Sub-dialogs answered by class name; unlisted ones are cancelled.
    std::map<std::string, std::function<int(QDialog&)>> Answers;
    std::map<std::string, int> Shown;
    std::string FileAnswer;
    // Each file question as asked: the proposed name and the filter.
    std::vector<std::pair<std::string, std::string>> FilesOffered;
    std::vector<int> Recalcs;
    std::vector<int> Reimports;
    ::Test::CScriptedPrompt Prompt;

private:
    DB::CTransactionPtr m_Transaction;
};

}  // namespace CarDlgTest
