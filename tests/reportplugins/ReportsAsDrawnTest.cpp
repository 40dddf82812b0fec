// Reports as an operator runs them and reads them: each over exactly the period its dialog
// shows, hours included, and its workbook opened in LibreOffice reading as the printed page.
#include "reports/haltroster/f_StopoversOptionsDlg.h"
#include "reports/haltroster/f_StopoversReport.h"
#include "domain/charts/widgets/ChartKit.h"
#include "reports/fleetsummary/f_AllCarsStatsReport.h"
#include "reports/graphics/f_GraphsReport.h"
#include "reports/graphics/f_GraphsReportOptionsDlg.h"
#include "reports/leadings/f_LeadingsReport.h"
#include "reports/pacewatch/f_PaceWatch.h"
#include "reports/shiftstats/f_ShiftStatsReport.h"
#include "reports/tankerfills/f_TankerFillsReport.h"
#include "reports/waybill/f_TravelReport.h"
#include "foundation/Helper/Format.h"
#include "station/document/dialogs/f_PeriodDlg.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/FieldFleet.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TypedKeys.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

class ReportsAsDrawn : public PluginTest::CFieldFleet {};

// A workbook as LibreOffice reads it: its cells as the sheet shows them (CSV of the displayed
// texts), its print (PDF, read back by pdftotext) and the pictures on that print.
struct CLibreOfficeReading {
    std::vector<std::vector<std::string>> Rows;
    std::string SheetName;
    std::string Print;
    int Pictures = 0;
};

std::string Run(const QString& program, const QStringList& args, const QProcessEnvironment& environment = {}) {
    QProcess p;
    if (!environment.isEmpty()) p.setProcessEnvironment(environment);
    p.start(program, args);
    if (!p.waitForStarted(60000) || !p.waitForFinished(300000)) {
        ADD_FAILURE() << program.toStdString() << " did not run";
        p.kill();
        p.waitForFinished();
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// RFC 4180: fields in quotes may hold commas, quotes doubled and line breaks.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Converts the workbooks (file and module) with a headless LibreOffice of its own profile and
// home, under the Russian locale the operator's desktop has, one run per format for all of them.
// Each print is kept beside the reports' own as report-pdfs/<module>-LibreOffice.pdf.
std::vector<CLibreOfficeReading> ReadWithLibreOffice(const std::vector<std::pair<std::string, std::string>>& workbooks,
                                                     const ::Test::CTempFolder& folder) {
    const QString home = QString::fromStdString(folder.File("lo-home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("LC_ALL", "ru_RU.UTF-8");
    environment.insert("LANG", "ru_RU.UTF-8");
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + home + "/profile";
    const QString out = QString::fromStdString(folder.File("lo"));
    for (const char* target : {"csv:Text - txt - csv (StarCalc):44,34,76,1", "pdf", "fods"}) {
        QStringList args = {profile, "--headless", "--norestore", "--convert-to", target, "--outdir", out};
        for (const auto& workbook : workbooks) args << QString::fromStdString(workbook.first);
        Run("soffice", args, environment);
    }
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const std::filesystem::path kept = std::filesystem::path(binary ? binary : ".") / "report-pdfs";
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    static const QRegularExpression table(QStringLiteral("<table:table table:name=\"([^\"]*)\""));
    std::vector<CLibreOfficeReading> readings;
    for (const auto& [workbook, module] : workbooks) {
        CLibreOfficeReading& reading = readings.emplace_back();
        const std::string stem = out.toStdString() + "/" + std::filesystem::path(workbook).stem().string();
        reading.Rows = ParseCsv(ReadFile(stem + ".csv"));
        reading.Print = ::Test::PdfText(stem + ".pdf");
        std::filesystem::copy_file(stem + ".pdf", kept / (module + "-LibreOffice.pdf"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        reading.SheetName = table.match(QString::fromStdString(ReadFile(stem + ".fods"))).captured(1).toStdString();
        std::istringstream lines(::Test::RunCommand("pdfimages -list '" + stem + ".pdf' 2>&1"));
        std::string line;
        for (int n = 0; std::getline(lines, line); ++n)
            if (n >= 2 && line.find(" image ") != std::string::npos) ++reading.Pictures;
    }
    return readings;
}

// The number texts the report prints ("118,0", "-12,75"), each as it stands.
std::set<std::string> PrintedNumbers(const TfrReport& report) {
    static const QRegularExpression number(QStringLiteral("^-?\\d+,\\d+$"));
    std::set<std::string> numbers;
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects)
            if (o.Lines.size() == 1 && number.match(o.Lines[0]).hasMatch()) numbers.insert(o.Lines[0].toStdString());
    return numbers;
}

// What an operator sees of the exported report in LibreOffice: the report's name on its sheet,
// no "###" on its print, every printed number with its printed decimals, the table's columns
// side by side with none left empty between them, and the cells' own line breaks kept.
void ExpectReadsAsPrinted(const TfrReport& report, const CLibreOfficeReading& reading, const std::string& sheet,
                          const std::vector<std::string>& cellsSeen) {
    SCOPED_TRACE(sheet);
    EXPECT_EQ(reading.SheetName, sheet);
    ASSERT_FALSE(reading.Rows.empty());
    EXPECT_EQ(reading.Print.find("###"), std::string::npos) << reading.Print;
    std::set<std::string> cells;
    std::set<size_t> tableColumns;  // the columns of the rows of three cells or more
    for (const auto& row : reading.Rows) {
        cells.insert(row.begin(), row.end());
        if (std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }) < 3) continue;
        for (size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty()) tableColumns.insert(c);
    }
    ASSERT_FALSE(tableColumns.empty());
    for (size_t c = *tableColumns.begin(); c <= *tableColumns.rbegin(); ++c)
        EXPECT_TRUE(tableColumns.count(c)) << "column " << c + 1 << " empty inside the table";
    for (const std::string& number : PrintedNumbers(report)) EXPECT_TRUE(cells.count(number)) << number;
    for (const std::string& cell : cellsSeen) EXPECT_TRUE(cells.count(cell)) << cell;
}

std::string Moment(double t) { return Helper::FormatDateTime("dd.mm.yy hh:nn:ss.zzz", t); }

void Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The stop list's car and period cells as printed, row by row.
std::vector<std::string> PrintedStops(const TfrReport& report) {
    std::vector<std::string> rows;
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.Name == "Memo1") rows.push_back(o.Lines.join(' ').toStdString());
            if (o.Name == "Memo15" && !rows.empty()) rows.back() += " " + o.Lines.join('|').toStdString();
        }
    return rows;
}

// The main window's period of 01.12 10:00 to 18:00: the stop list's dialog shows those hours
// and "Сформировать отчёт" lists only the stops between them, the last one cut at 18:00.
TEST_F(ReportsAsDrawn, StopListListsOnlyTheStopsInsideTheHoursShown) {
    Torvel::CTorvelDoc::Instance().SetPeriod(m_Day + 10 / 24.0, m_Day + 18 / 24.0);
    QString shownStart, shownEnd;
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmStopoversOptionsDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        shownStart = dialog->dtStartTime->text();
        shownEnd = dialog->dtEndTime->text();
        Click(dialog->btnDoReport);
    });
    Report::CReportMgr manager;
    manager.Execute(510, false, nullptr);
    EXPECT_EQ(shownStart.toStdString(), "10:00");
    EXPECT_EQ(shownEnd.toStdString(), "18:00");
    auto* form = dynamic_cast<TfrmStopoversReport*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    const std::vector<std::string> rows = PrintedStops(form->frReport);
    // The tanker stands at the base all day; the truck's lunch at the base, the quarry, the
    // base, the quarry and the evening at the base, cut at 18:00.
    EXPECT_EQ(rows, (std::vector<std::string>{"Бензовоз (Т001ТТ) 01.12.26 10:00 -|01.12.26 18:00",
                                              "Самосвал (К777КК) 01.12.26 10:31 -|01.12.26 13:29",
                                              "Самосвал (К777КК) 01.12.26 14:05 -|01.12.26 14:25",
                                              "Самосвал (К777КК) 01.12.26 15:01 -|01.12.26 15:29",
                                              "Самосвал (К777КК) 01.12.26 16:05 -|01.12.26 16:25",
                                              "Самосвал (К777КК) 01.12.26 17:01 -|01.12.26 18:00"}));
    const std::string text = Save(form->frReport, "HaltRoster-10-18");
    EXPECT_NE(text.find("за период с 01.12.2026 10:00:00 по 01.12.2026 18:00:00"), std::string::npos) << text;
    CloseShownReport();
    Settle();
}

// The operator unticks the end's time box over the main window's 10:00 to 18:00: the list runs
// to the end of that day, the stops after 18:00 with it.
TEST_F(ReportsAsDrawn, StopListWithoutTheEndTimeRunsToTheDaysEnd) {
    Torvel::CTorvelDoc::Instance().SetPeriod(m_Day + 10 / 24.0, m_Day + 18 / 24.0);
    bool greyed = false;
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmStopoversOptionsDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->cbEndTime->isChecked());
        Click(dialog->cbEndTime);
        greyed = !dialog->dtEndTime->isEnabled();
        Click(dialog->btnDoReport);
    });
    Report::CReportMgr manager;
    manager.Execute(510, false, nullptr);
    EXPECT_TRUE(greyed);
    auto* form = dynamic_cast<TfrmStopoversReport*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    // The tanker's day ends at 20:00; the truck's evening at the base is cut at midnight.
    const std::vector<std::string> stops = {"Бензовоз (Т001ТТ) 01.12.26 10:00 -|01.12.26 20:00",
                                            "Самосвал (К777КК) 01.12.26 10:31 -|01.12.26 13:29",
                                            "Самосвал (К777КК) 01.12.26 14:05 -|01.12.26 14:25",
                                            "Самосвал (К777КК) 01.12.26 15:01 -|01.12.26 15:29",
                                            "Самосвал (К777КК) 01.12.26 16:05 -|01.12.26 16:25",
                                            "Самосвал (К777КК) 01.12.26 17:01 -|01.12.26 23:59"};
    EXPECT_EQ(PrintedStops(form->frReport), stops);
    const std::string text = Save(form->frReport, "HaltRoster-10-24");
    EXPECT_NE(text.find("за период с 01.12.2026 10:00:00 по 01.12.2026 23:59:59"), std::string::npos) << text;
    CloseShownReport();
    Settle();
}

// The operator types the end's time from the keyboard (Shift for the colon) over the main
// window's 10:00 to 18:00: the list ends at the typed 16:00.
TEST_F(ReportsAsDrawn, StopListEndsAtTheEndTimeTheOperatorTypes) {
    Torvel::CTorvelDoc::Instance().SetPeriod(m_Day + 10 / 24.0, m_Day + 18 / 24.0);
    QString typed;
    PluginTest::OnNextModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<TfrmStopoversOptionsDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        QTimeEdit* end = dialog->dtEndTime;
        ASSERT_TRUE(end->isEnabled());
        ::Test::TypeIntoPicker(end, "16:00");
        typed = end->text();
        Click(dialog->btnDoReport);
    });
    Report::CReportMgr manager;
    manager.Execute(510, false, nullptr);
    EXPECT_EQ(typed, "16:00");
    auto* form = dynamic_cast<TfrmStopoversReport*>(ShownReport(1000, 700));
    ASSERT_NE(form, nullptr);
    const std::vector<std::string> stops = {"Бензовоз (Т001ТТ) 01.12.26 10:00 -|01.12.26 16:00",
                                            "Самосвал (К777КК) 01.12.26 10:31 -|01.12.26 13:29",
                                            "Самосвал (К777КК) 01.12.26 14:05 -|01.12.26 14:25",
                                            "Самосвал (К777КК) 01.12.26 15:01 -|01.12.26 15:29"};
    EXPECT_EQ(PrintedStops(form->frReport), stops);
    const std::string text = Save(form->frReport, "HaltRoster-10-16");
    EXPECT_NE(text.find("за период с 01.12.2026 10:00:00 по 01.12.2026 16:00:00"), std::string::npos) << text;
    CloseShownReport();
    Settle();
}

// 501, 506 and 507 over the main window's 01.12 10:00 to 02.12 18:00: OK as the dialog opens
// (times unticked) gives its whole days; the times ticked give those hours.
TEST_F(ReportsAsDrawn, PeriodDialogReportsTakeThePeriodTheDialogShows) {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    doc.SetPeriod(m_Day + 10 / 24.0, m_Day + 1 + 18 / 24.0);
    struct CModule {
        int Id;
        int Car;
        std::function<std::pair<double, double>(TfrmMDIReport*)> Period;
    } modules[] = {
        {501, m_Car,
         [](TfrmMDIReport* f) {
             auto* r = dynamic_cast<TfrmShiftStatsReport*>(f);
             return r ? std::make_pair(r->m_From, r->m_To) : std::make_pair(0.0, 0.0);
         }},
        {506, m_Car,
         [](TfrmMDIReport* f) {
             auto* r = dynamic_cast<TfrmLeadingsReport*>(f);
             return r ? std::make_pair(r->m_FromDate, r->m_ToDate) : std::make_pair(0.0, 0.0);
         }},
        {507, m_Tanker,
         [](TfrmMDIReport* f) {
             auto* r = dynamic_cast<TfrmTankerFillsReport*>(f);
             return r ? std::make_pair(r->FromDate, r->ToDate) : std::make_pair(0.0, 0.0);
         }},
    };
    for (const CModule& module : modules)
        for (const bool ticked : {false, true}) {
            SCOPED_TRACE(std::to_string(module.Id) + (ticked ? " times ticked" : " whole days"));
            doc.SelectCar(module.Car);
            QString shown;
            PluginTest::OnNextModal([&](QWidget& modal) {
                auto* dialog = dynamic_cast<TfrmPeriodDlg*>(&modal);
                if (!dialog) {
                    modal.close();
                    return;
                }
                if (ticked) {
                    Click(dialog->chbxStartTime);
                    Click(dialog->chbxEndTime);
                }
                shown = dialog->dtStartDate->text() + " " + dialog->dtStartTime->text() + " " +
                        dialog->dtEndDate->text() + " " + dialog->dtEndTime->text();
                QTest::keyClick(dialog, Qt::Key_Return);
            });
            Report::CReportMgr manager;
            manager.Execute(module.Id, false, nullptr);
            TfrmMDIReport* form = ShownReport(1000, 700);
            ASSERT_NE(form, nullptr) << shown.toStdString();
            const auto [from, to] = module.Period(form);
            if (ticked) {
                EXPECT_EQ(Moment(from), "01.12.26 10:00:00.000") << shown.toStdString();
                EXPECT_EQ(Moment(to), "02.12.26 18:00:00.000") << shown.toStdString();
            } else {
                EXPECT_EQ(Moment(from), "01.12.26 00:00:00.000") << shown.toStdString();
                EXPECT_EQ(Moment(to), "02.12.26 23:59:59.999") << shown.toStdString();
            }
            if (module.Id == 507) {
                // The tanker dispenses at 09:00 and 15:00: the morning's fill lies before 10:00.
                auto* tanker = dynamic_cast<TfrmTankerFillsReport*>(form);
                ASSERT_NE(tanker, nullptr);
                EXPECT_EQ(tanker->m_Fills.size(), ticked ? 1u : 2u);
            }
            CloseShownReport();
            Settle();
        }
}

// The stop list, the waybill and the fill-up report saved as workbooks and opened in
// LibreOffice read as their pages: the report's name on the sheet, dates whole, numbers with
// their decimals, no empty column inside a table, the printed line breaks kept, 506's graphs.
TEST_F(ReportsAsDrawn, ExportedWorkbooksReadInLibreOfficeAsThePrintedPages) {
    if (QStandardPaths::findExecutable("soffice").isEmpty()) GTEST_SKIP() << "no LibreOffice";
    ::Test::CTempFolder folder;
    auto* stops = StopList();
    TfrmTravelReport waybill(nullptr);
    PrepareWaybill(waybill);
    auto* leadings = Leadings();

    const std::pair<const char*, TfrReport*> reports[] = {
        {"stops", &stops->frReport}, {"waybill", &waybill.frReport}, {"leadings", &leadings->frReport}};
    for (const auto& [name, report] : reports)
        ASSERT_TRUE(report->Export(folder.File(std::string(name) + ".xlsx"), TfrExportFormat::Excel)) << name;
    const std::vector<CLibreOfficeReading> read = ReadWithLibreOffice(
        {{folder.File("stops.xlsx"), "HaltRoster"}, {folder.File("waybill.xlsx"), "WaybillReport"},
         {folder.File("leadings.xlsx"), "Leadings"}},
        folder);
    ASSERT_EQ(read.size(), 3u);
    const CLibreOfficeReading &stopList = read[0], &waybillBook = read[1], &leadingsBook = read[2];
    ExpectReadsAsPrinted(stops->frReport, stopList, "Список остановок",
                         {"Период\nостановки", "01.12.26 06:00 -\n01.12.26 20:00", "Длительность,\nчас:мин"});
    ExpectReadsAsPrinted(waybill.frReport, waybillBook, "Путевой лист",
                         {"Пункт назначения", "пробег, км", "до места", "в месте", "итого", "31,5", "60,7"});
    ExpectReadsAsPrinted(leadings->frReport, leadingsBook, "Заправки и сливы",
                         {"№\nп/п", "Время заправки/слива", "120,2", "215,5"});
    // Every graph of the report is a picture on the sheet's print.
    int graphs = 0;
    for (const TfrPreparedPage& page : leadings->frReport.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects)
            graphs += o.type == TfrPreparedObject::Type::Picture && !o.Picture.boundingRect().isEmpty();
    EXPECT_GE(graphs, 8);
    EXPECT_GE(leadingsBook.Pictures, graphs);
}

// A printed graph as the page shows it, 2 pixels a unit.
QImage PrintedPicture(const TfrReport& report, const QString& name) {
    for (const TfrPreparedPage& page : report.PreparedPages())
        for (const TfrPreparedObject& o : page.Objects) {
            if (o.type != TfrPreparedObject::Type::Picture || o.Name != name) continue;
            TfrPreparedPage alone;
            alone.Width = o.Rect.width();
            alone.Height = o.Rect.height();
            alone.Objects.push_back(o);
            alone.Objects.back().Rect.moveTopLeft(QPointF(0, 0));
            QImage image(static_cast<int>(o.Rect.width() * 2), static_cast<int>(o.Rect.height() * 2), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            frEngine::DrawPage(painter, alone, 2);
            return image;
        }
    ADD_FAILURE() << "no picture " << name.toStdString();
    return {};
}

// The pixels of rows [0, rows) of the image that pass the test.
template <class TTest>
double Share(const QImage& image, int rows, TTest test) {
    long n = 0;
    rows = std::min(rows, image.height());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y));
    return image.isNull() || rows <= 0 ? 0 : double(n) / (image.width() * rows);
}

// The share of a printed graph covered by the speed series' red: a filled area under a day of
// driving covers a good part of it, a line alone a few pixels.
double SpeedInk(const TfrReport& report, const QString& name) {
    const QImage image = PrintedPicture(report, name);
    return Share(image, image.height(),
                 [](const QColor& c) { return c.red() > 180 && c.green() < 100 && c.blue() < 100; });
}

// Dark pixels of the printed graph above its top axis' title: the chart's own title.
double TitleInk(const TfrReport& report, const QString& name, const Drawer::CChart& chart) {
    constexpr double chartPxPerUnit = 96.0 / 25.4 / kfrUnitsPerMM;  // the chart is laid out at 96 dpi
    const int rows = static_cast<int>(chart.TopTimeAxisTitleBox().top() / chartPxPerUnit * 2);
    EXPECT_GT(rows, 4) << name.toStdString();
    return Share(PrintedPicture(report, name), rows, [](const QColor& c) { return c.lightness() < 100; });
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The speed report's graphs as the fill-up report draws its own: speed a filled area, the top
// axis "Дата и время" over both graphs; the Graphics report and the fill-up report fill their
// speed graphs too, and the fill-up report's fuel graph shows no title.
TEST_F(ReportsAsDrawn, SpeedGraphsAreFilledAreasUnderTheDateAxis) {
    auto* pace = PaceWatchWithGraphs();
    const std::string paceText = Save(pace->frReport, "PaceWatch-Graphs");
    const size_t graphPages = Count(paceText, "График скорости");
    EXPECT_EQ(graphPages, 2u) << paceText;  // a series a day
    EXPECT_EQ(Count(paceText, "Дата и время"), 2 * graphPages) << paceText;
    EXPECT_GT(SpeedInk(pace->frReport, "SpeedGraph"), 0.05);

    auto* graphs = GraphsOfTheFirstSeries();
    Save(graphs->frReport, "Graphics-Speed");
    EXPECT_GT(SpeedInk(graphs->frReport, "SpeedGraph"), 0.05);

    auto* leadings = Leadings();
    const std::string leadingsText = Save(leadings->frReport, "Leadings-Graphs");
    EXPECT_GT(SpeedInk(leadings->frReport, "LSpeedGraph"), 0.05);
    EXPECT_GT(SpeedInk(leadings->frReport, "DSpeedGraph"), 0.05);
    // Over the speed graph its title; over the fuel graph white on white.
    EXPECT_GT(TitleInk(leadings->frReport, "LSpeedGraph", leadings->Graph("LSpeedGraph")), 0.001);
    EXPECT_EQ(TitleInk(leadings->frReport, "LFuelGraph", leadings->Graph("LFuelGraph")), 0);
}

// The header cells of the shift report (both rows) and of the fleet summary print in Arial 10
// bold, as pdftohtml reads the printout's fonts.
TEST_F(ReportsAsDrawn, ShiftAndFleetHeadersPrintInArial10Bold) {
    Save(ShiftStats()->frReport, "ShiftStatsReport-Headers");
    Save(FleetSummary()->frReport, "FleetSummaryReport-Headers");
    const char* binary = std::getenv("TORVEL_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "report-pdfs";
    const struct {
        const char* Module;
        std::vector<const char*> Words;
    } reports[] = {
        {"ShiftStatsReport-Headers",
         {"Смена", "Уровень топлива, л", "Объём, л", "Время, час:мин", "Расход, л", "начальный", "заправки", "сливы",
          "раб. двиг.", "движе-", "мото-", "общий", "движении", "стац."}},
        {"FleetSummaryReport-Headers",
         {"п/п", "Машина", "Интервал", "Начальный", "заправок,", "сливов,", "Расход, л", "Пробег,", "движения",
          "двиг., л"}},
    };
    static const QRegularExpression font(QStringLiteral("<fontspec id=\"(\\d+)\" size=\"(\\d+)\""));
    static const QRegularExpression text(QStringLiteral("<text [^>]*font=\"(\\d+)\">(.*)</text>"));
    for (const auto& report : reports) {
        SCOPED_TRACE(report.Module);
        const QString xml = QString::fromStdString(::Test::RunCommand(
            "pdftohtml -xml -i -zoom 1 -stdout '" + (folder / (std::string(report.Module) + ".pdf")).string() + "' 2>&1"));
        std::map<QString, int> sizes;
        for (auto m = font.globalMatch(xml); m.hasNext();) {
            const auto f = m.next();
            sizes[f.captured(1)] = f.captured(2).toInt();
        }
        for (const char* word : report.Words) {
            bool seen = false;
            for (auto m = text.globalMatch(xml); m.hasNext();) {
                const auto t = m.next();
                QString content = t.captured(2);
                if (!content.contains(QString::fromUtf8(word))) continue;
                seen = true;
                EXPECT_EQ(sizes[t.captured(1)], 10) << word << ": " << content.toStdString();
                EXPECT_TRUE(content.startsWith("<b>")) << word << ": " << content.toStdString();
                break;
            }
            EXPECT_TRUE(seen) << word;
        }
    }
}

}  // namespace
