// The raw data table: texts of the cells, rows and the current point in step, and the
// corrections with their journal entries under the right to change data.
#include "domain/filter/FilteredDataSession.h"
#include "foundation/Helper/Format.h"
#include "station/views/DataSessionModel.h"
#include "station/views/f_DataSession.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/ViewsFixture.h"
#include "tests/support/WidgetApp.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>

namespace {

using ViewsTest::kDay;
using Model = Views::CDataSessionModel;

// Drives the raw data table through its model and view over a small series stored for one car,
// then reads the outcome from cell texts, the document's current point and the journal table. A
// document is opened over the stored points and a view is built on it, so an edit made through the
// model passes to the database and back into the views on that document. The journal is emptied
// before each test, which lets the tests count entries from zero. The locale is Russian during a
// test because the expected texts use a decimal comma, and it is put back afterwards.
class DataSessionTest : public ViewsTest::CViewsFixture {
protected:
    void SetUp() override {
        ViewsTest::CViewsFixture::SetUp();
        ::Test::Exec("delete from ActionJournal");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override {
        QLocale::setDefault(::Test::OperatorLocale());
        ViewsTest::CViewsFixture::TearDown();
    }
    // Two days of ten-minute points, two hours each.
    int TwoDays() {
        std::vector<CPoint> points;
        // Minutes 0 to 120 in steps of 10 give 13 points a day, 26 in all, so row 13 opens the
        // second day. The fifth value falls by 0.5 a point: 45.5 in row 0, 44.0 in row 3.
        for (int d = 0; d < 2; ++d)
            for (int m = 0; m <= 120; m += 10)
                points.push_back({kDay + d + (8 * 60 + m) / 1440.0, 2256.0 + m * 0.01, 3345.25, m == 60 ? 0.0 : 30.0,
                                  45.5 - m * 0.05, 1});
        return MakeCar("Газель", "15", "1", points);
    }
};

TEST(DataSessionCoords, TextsOfPlainAndFilteredCoordinates) {
    // Values are in minutes of arc: 3345.25 = 55 * 60 + 45.25. The sign only picks the letter, and
    // minutes below ten get a leading zero, as -61.5 shows with W1'01.5000.
    struct Row {
        double value;
        bool latitude;
        const char* text;
    } rows[] = {{3345.25, true, "N55'45.2500"}, {-2000.5, true, "S33'20.5000"}, {2256.1234, false, "E37'36.1234"},
                {-61.5, false, "W1'01.5000"}};
    for (const Row& r : rows) EXPECT_EQ(Model::CoordText(r.value, r.latitude, true).toStdString(), r.text) << r.value;
    // With false as the last argument the value is ignored and the text for an unknown position
    // appears.
    EXPECT_EQ(Model::CoordText(3345.25, true, false).toStdString(), "неиз.");
    // The asterisk marks a filtered coordinate that differs from the raw one; equal values, as in
    // the next check, go without it.
    EXPECT_EQ(Model::FilteredCoordText(3345.5, 3345.25, true, true).toStdString() + " (" +
                  Model::CoordText(3345.25, true, true).toStdString() + ")",
              "*N55'45.5000 (N55'45.2500)");
    EXPECT_EQ(Model::FilteredCoordText(3345.25, 3345.25, true, true).toStdString(), "N55'45.2500");
}

TEST_F(DataSessionTest, RowsShowBothSeriesByIdWithADateOnTheFirstRowOfEachDay) {
    const int car = TwoDays();
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay, kDay + 2);
    TfrmDataSession view(nullptr, &doc);
    view.resize(1200, 500);
    Model& model = view.Model();
    ASSERT_EQ(model.PointRows(), 26);
    // The model holds one row more than there are points, and the view hides it. Loops over points
    // must therefore end at PointRows(), not rowCount().
    EXPECT_EQ(model.rowCount(), 27);
    EXPECT_TRUE(view.sgData->isRowHidden(26));
    EXPECT_EQ(model.Text(0, 0).toStdString(), "01.03.26 08:00:00");
    EXPECT_EQ(model.Text(1, 0).toStdString(), "08:10:00");
    EXPECT_EQ(model.Text(13, 0).toStdString(), "02.03.26 08:00:00");
    EXPECT_EQ(model.Text(0, 1).toStdString(), "45,5");
    EXPECT_EQ(model.Text(0, 17).toStdString().substr(model.Text(0, 17).toStdString().find('(')), "(N55'45.2500)");
    EXPECT_EQ(model.Text(0, 15).toStdString(), "");  // the first filtered point
    EXPECT_EQ(model.Text(0, 16).toStdString(), "");
    EXPECT_NE(model.Text(1, 16).toStdString(), "");
    EXPECT_EQ(model.Text(0, 22).size(), 17);  // received on another day: the full date and time
    for (int row = 0; row < model.PointRows(); ++row) {
        // The expected speed is looked up by the row's id, so the check doesn't depend on both
        // series having the same order or length.
        auto it = doc.FilteredDataSession()->Find(model.RowId(row));
        ASSERT_NE(it, doc.FilteredDataSession()->End());
        EXPECT_EQ(model.Text(row, 14).toStdString(),
                  Helper::FormatFloat("0.##", it->Speed(), ',')) << row;
    }
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Дата/время");
    EXPECT_EQ(model.columnCount(), 23);
    // The current point and the selection follow each other.
    const int id = model.RowId(5);
    // Checked in both directions: the document's point moves the table to row 5, then a cell
    // chosen in the table moves the document's point to row 7. The column of that cell is
    // remembered too.
    doc.SetCurrentPoint(id, nullptr);
    EXPECT_EQ(view.sgData->currentIndex().row(), 5);
    view.sgData->setCurrentIndex(model.index(7, 2));
    EXPECT_EQ(doc.CurrentPoint(), model.RowId(7));
    EXPECT_EQ(view.RememberedColumn(), 2);
    view.SelectRow(5);
}

TEST_F(DataSessionTest, CorrectionWritesOneJournalEntryAndRefreshesEveryView) {
    const int car = TwoDays();
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay, kDay + 2);
    TfrmDataSession view(nullptr, &doc);
    // A second view on the same document, never edited itself, shows whether a correction reaches
    // views other than the one it was made in.
    TfrmDataSession other(nullptr, &doc);
    ASSERT_TRUE(view.CanEdit());
    // The id is kept because the edit reloads the data; later checks find the row again through
    // RowOfId instead of trusting the old position.
    const int id = view.Model().RowId(3);
    const QModelIndex cell = view.Model().index(3, 1);
    ASSERT_TRUE(view.Model().flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(view.Model().flags(view.Model().index(3, 4)) & Qt::ItemIsEditable);
    view.Model().setData(cell, "40,25", Qt::EditRole);
    EXPECT_EQ(::Test::Count("from ActionJournal where ActionType = 501"), 1);
    const std::string text = ::Test::Scalar("select Descript from ActionJournal");
    // Row 3 is 08:30, where the stored level is 45.5 - 30 * 0.05 = 44. The journal writes numbers
    // with a point and six decimals, unlike the comma in the cells.
    EXPECT_EQ(text, "Изменение данных за время 01.03.26 08:30:00 на машине Газель (А123ВС) (Новый уровень 1: 40.250000, "
                    "Старый уровень 1: 44.000000)");
    EXPECT_EQ(view.Model().Text(view.Model().RowOfId(id), 1).toStdString(), "40,25");
    EXPECT_EQ(other.Model().Text(other.Model().RowOfId(id), 1).toStdString(), "40,25");  // every view reloaded
    // Entering the value already stored must not count as a correction, so the number of entries
    // stays at 1.
    view.Model().setData(view.Model().index(view.Model().RowOfId(id), 1), "40,25", Qt::EditRole);
    EXPECT_EQ(::Test::Count("from ActionJournal"), 1);  // the stored value again: nothing
}

TEST_F(DataSessionTest, TextThatIsNoNumberIsReportedAndWritesNothing) {
    const int car = TwoDays();
    TfrmDataSession view(nullptr, &OpenDoc(car, kDay, kDay + 2));
    ::Test::CScriptedPrompt prompt;
    // The prompt object has to exist before the edit, since the message is raised inside setData
    // and collected there. The message must quote the rejected text.
    view.Model().setData(view.Model().index(2, 3), "abc", Qt::EditRole);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_NE(prompt.Messages[0].Text.find("abc"), std::string::npos);
    EXPECT_EQ(::Test::Count("from ActionJournal"), 0);
}

TEST_F(DataSessionTest, WithoutTheRightNoCellIsEditable) {
    Secure::CUser user(2, "Гость");
    // The user is switched before the view is built, so the view starts without the right to
    // change data.
    Secure::CAccessWarden::Instance().SetActiveUser(user);
    const int car = TwoDays();
    TfrmDataSession view(nullptr, &OpenDoc(car, kDay, kDay + 2));
    EXPECT_FALSE(view.CanEdit());
    for (int c = 0; c < Model::kColumns; ++c) EXPECT_FALSE(view.Model().flags(view.Model().index(1, c)) & Qt::ItemIsEditable) << c;
    // Calls setData directly, past the flags a table would consult first: the model itself has to
    // refuse the change as well.
    EXPECT_FALSE(view.Model().setData(view.Model().index(1, 1), "1", Qt::EditRole));
    EXPECT_EQ(::Test::Count("from ActionJournal"), 0);
}

TEST_F(DataSessionTest, FailedWriteLeavesNoJournalEntry) {
    const int car = TwoDays();
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay, kDay + 2);
    TfrmDataSession view(nullptr, &doc);
    // The trigger below is tied to this car's own data table, so the name is taken from the open
    // document. The trigger uses the exception, which is why the exception is created first and
    // dropped last.
    const std::string table = doc.DataSession()->TableName();
    ::Test::Exec("create exception E_VIEWS_NOWRITE 'no write'");
    ::Test::Exec("create trigger T_VIEWS_NOWRITE for " + table + " before update as begin exception E_VIEWS_NOWRITE; end");
    {
        // Told in the view's box, while the cell's editor waits.
        ::Test::CScriptedPrompt prompt;
        view.Model().setData(view.Model().index(2, 1), "12", Qt::EditRole);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        // The database's own text must reach the operator, not just a general notice of failure.
        EXPECT_NE(prompt.Messages[0].Text.find("no write"), std::string::npos) << prompt.Messages[0].Text;
    }
    ::Test::Exec("drop trigger T_VIEWS_NOWRITE");
    ::Test::Exec("drop exception E_VIEWS_NOWRITE");
    // A journal entry may exist only for a change that was really stored; the refused update must
    // leave none behind.
    EXPECT_EQ(::Test::Count("from ActionJournal"), 0);
}

TEST_F(DataSessionTest, EmptySeriesGivesOnlyTheHiddenRow) {
    const int car = MakeCar("Пустая", "15", "1", {});
    TfrmDataSession view(nullptr, &OpenDoc(car));
    // No points still leave the one extra row, now at index 0, and it has to be hidden there too.
    EXPECT_EQ(view.Model().rowCount(), 1);
    EXPECT_TRUE(view.sgData->isRowHidden(0));
}

}  // namespace

namespace {

TEST_F(DataSessionTest, FilteredValuesGoToTheRowOfTheSamePointNotTheSamePosition) {
    const int car = TwoDays();
    Torvel::CTorvelDoc& doc = OpenDoc(car, kDay, kDay + 2);
    Device::CDataSession* raw = doc.DataSession();
    raw->Refresh();
    // A second series that lacks the first point: by position every value would shift by one.
    Device::CDataSession shorter(*raw);
    // Taken as a copy, so that the item handed to RemoveItem doesn't refer to the element being
    // removed from the series.
    const Device::CDeviceData first = *shorter.Begin();
    shorter.RemoveItem(first);
    Model model;
    // The model is filled directly, without a view, which allows a filtered series of 25 points
    // beside a raw one of 26.
    model.Reset(raw, &shorter);
    ASSERT_EQ(model.PointRows(), 26);
    EXPECT_EQ(model.Text(0, 8).toStdString(), "");  // no filtered point of that id
    // With no filtered point of that id, the filtered half of the text reads unknown while the raw
    // coordinate still stands in the brackets.
    EXPECT_TRUE(model.Text(0, 17).startsWith(QString::fromUtf8("неиз. (N55")));
    for (int row = 1; row < model.PointRows(); ++row) {
        // Starts at row 1, the first row with a partner in the shorter series. Pairing by position
        // would put the level of row 1 into row 0 and fail here.
        auto it = shorter.Find(model.RowId(row));
        ASSERT_NE(it, shorter.End());
        EXPECT_EQ(model.Text(row, 8).toStdString(), Helper::FormatFloat("0.##", it->Level(), ',')) << row;
    }
    // Column 16 is blank at the start of the filtered series, so the blank belongs to row 1 here,
    // whereas with the full series it is row 0 and row 1 has a text.
    EXPECT_EQ(model.Text(1, 16).toStdString(), "");  // the first point of the shorter series
}

}  // namespace
