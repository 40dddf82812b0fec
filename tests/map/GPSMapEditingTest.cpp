// Sites, car tasks, speed-limit lines and the saved settings of the map window.
#include "tests/map/GPSMapTestSupport.h"

#include "domain/sites/Site.h"
#include "domain/sites/SitesRef.h"
#include "domain/speedlimits/SpeedLimitsRef.h"
#include "domain/tasks/CarTask.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Torvel/DocObserver.h"
#include "station/refdialogs/f_SpeedLimitOptionsDlg.h"
#include "station/refdialogs/f_TaskOptionsDlg.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace MapTest {
namespace {

// Counts the document's change notices.
class CNoticeCounter : public Torvel::IDocObserver {
public:
    // Grows for as long as the counter is attached and is not set back between actions, so a test
    // that repeats an action in a loop checks the running total.
    int Changes = 0;
    void DocChanged(unsigned char) override { ++Changes; }
    // Moves of the current point are left out of the count, so that scrolling or selecting a point
    // cannot pass for a change of the stored data.
    void CurrentPointChanged(int, void*) override {}
};

// Shared ground for the editing tests: pixel positions are turned into geographic ones through the
// open window's view, and rows are put into the tables without going through the window's own
// commands. A test opens the window and sets the zoom first, then places its rows, then shows or
// refreshes the layer that has to display them.
class TfrmGPSMapEditingTest : public GPSMapTest {
protected:
    // The answer depends on the zoom, centre and size the view has at the moment of the call. The
    // same pixel means another place after a scroll, a zoom or a panel that makes the picture
    // smaller, so positions needed later are kept as geographic points.
    GPS::PT GeoAt(QPoint p) { return m_Window->Map()->WindowToGeo(GPS::PT(std::make_pair(p.x(), p.y()))); }
    // Zooms to 10 km over the track's start so that pixels are 100 m.
    void ZoomToStart() {
        // Scale first, then the scroll, then the redraw: pixel arithmetic in the tests counts on
        // this scale, for example 40 pixels for about 4000 m.
        m_Window->cbScale->setEditText("10 km");
        // The result of Find is dereferenced unchecked, so point 30 has to be in the filtered
        // session of the selected document.
        m_Window->ScrollTo(GPS::PT(*m_Doc->FilteredDataSession()->Find(PointId(30))));
        Redraw();
    }
    // Writes the row straight into the table, so no notice reaches the document; tests add sites
    // before they show the layer. The caller picks the id and can compare it with what the window
    // reports. The radius is in metres: 3000 is about 30 pixels at the 10 km scale.
    void AddSiteRow(int id, const std::string& name, const GPS::PT& centre, double radius) {
        ::Test::Exec(
            fmt::format("insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) "
                        "values ({}, '{}', 0, {}, {}, {}, 0)",
                        id, name, centre.Latitude(), centre.Longitude(), radius));
    }
    // Stores a task whose zone is the rectangle between two opposite corners given in pixels of
    // the current view, and returns its id. The corners may lie outside the picture, with negative
    // coordinates, when a zone has to run beyond the view.
    int AddTaskRow(const std::string& name, double from, double to, QPoint a, QPoint b) {
        // The id -1 marks a task not stored yet; the real one is read back from the same object
        // after the insert.
        Car::CCarTask task(-1);
        task.SetName(name);
        task.SetValidFrom(from);
        task.SetValidTo(to);
        // Corners go round the rectangle, not across it: a = (100,100) and b = (200,200) give
        // (100,100), (100,200), (200,200), (200,100). So a is corner 0 and b is corner 2, the
        // order the drawn task is checked for as well.
        const GPS::PT g[4] = {GeoAt(a), GeoAt(QPoint(a.x(), b.y())), GeoAt(b), GeoAt(QPoint(b.x(), a.y()))};
        std::vector<double> lat, lon;
        for (const auto& p : g) {
            lat.push_back(p.Latitude());
            lon.push_back(p.Longitude());
        }
        task.SetLatitudes(lat);
        task.SetLongitudes(lon);
        Car::CCarTasksRef list(s_CarId, from, to);
        list.InsertItem(task);
        return task.Id();
    }
    // Stores a speed-limit line through the domain's own list and returns the id the insert gave
    // it. The width is in metres across the whole corridor, so half of it lies on either side of
    // the line.
    int AddLineRow(const std::string& name, double speed, double width, std::list<GPS::PT> points) {
        SpeedLimit::CSpeedLimitLine line;
        line.SetDescript(name);
        line.SetMaxSpeed(speed);
        line.SetWidth(width);
        line.SetPoints(points);
        SpeedLimit::CSpeedLimitsRef lines;
        lines.InsertItem(line);
        return line.Id();
    }
    // A test attaches it just around the action it watches and detaches it afterwards. As a member
    // of the derived fixture it is destroyed before the base's document, which must not be left
    // holding its address.
    CNoticeCounter m_Notices;
};

// --- sites ---

TEST_F(TfrmGPSMapEditingTest, DraggedFrameAddsASiteWithHalfTheHeightAsRadius) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    window.actShowSites->trigger();
    ASSERT_TRUE(window.pnlSite->isVisible());
    window.sbAddSite->click();
    // The drawing modes as these tests meet them: 1 frames a site, 2 frames a task, 3 draws a
    // speed-limit line.
    ASSERT_EQ(window.MapView().MouseMode(), 1);
    int asked = 0;
    // Called for each dialog the window opens, in place of the operator; the returned value is the
    // dialog's result. Two dialogs come up for a new site, and the cast tells the one with the
    // name field from the other, which is simply accepted.
    m_Dialogs = [&](QDialog& dialog) {
        ++asked;
        if (auto* options = dynamic_cast<TfrmSiteOptionsDlg*>(&dialog)) {
            options->edtName->setText("Склад");
        }
        return static_cast<int>(QDialog::Accepted);
    };
    m_Doc->Attach(&m_Notices);
    // A frame 2 pixels wide and 40 high, so that width and height cannot be mixed up: half the
    // height is about 2000 m, half the width would be about 100 m.
    const QPoint a(300, 200), b(302, 240);
    Drag(a, b);
    m_Doc->Detach(&m_Notices);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(::Test::Count("from Sites"), 1);
    // Both ends are taken at a's longitude, which leaves the north-south side of the frame alone;
    // half of it is the radius.
    const double expected =
        Alg::GreatCircleDistance(GeoAt(a).Latitude(), GeoAt(a).Longitude(), GeoAt(b).Latitude(), GeoAt(a).Longitude()) /
        2;
    const double radius = std::stod(::Test::Scalar("select Radius from Sites"));
    // Two per cent of some 2000 m is about 40 m, less than half a pixel at this scale.
    EXPECT_NEAR(radius, expected, expected * 0.02);
    EXPECT_EQ(::Test::Scalar("select Name from Sites"), "Склад");
    EXPECT_GT(m_Notices.Changes, 0);
    // A click without a drag adds nothing.
    Drag(a, a);
    // The handler is still in place and would count a further dialog, so an unchanged 2 means the
    // empty frame was dropped before anything was asked.
    EXPECT_EQ(asked, 2);
    SaveScreenshot(window, "TfrmGPSMap-sites");
}

TEST_F(TfrmGPSMapEditingTest, CancellingEitherSiteDialogStoresNothing) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    window.actShowSites->trigger();
    // With 1 the first dialog is rejected; with 2 the first is accepted and the second rejected.
    for (int cancelAt : {1, 2}) {
        int asked = 0;
        m_Dialogs = [&](QDialog&) {
            // The counter goes up before the comparison: for cancelAt = 2 the first dialog makes
            // it 1 and is accepted, the second makes it 2 and is rejected.
            return static_cast<int>(++asked == cancelAt ? QDialog::Rejected : QDialog::Accepted);
        };
        m_Doc->Attach(&m_Notices);
        // Called directly with the frame's corners, so neither the drawing mode nor the mouse
        // plays a part here.
        window.AddSiteFromRect(100, 100, 160, 140);
        m_Doc->Detach(&m_Notices);
        // Equal to cancelAt, so no further dialog followed the rejected one.
        EXPECT_EQ(asked, cancelAt);
        EXPECT_EQ(::Test::Count("from Sites"), 0) << cancelAt;
        // The counter is carried over from the first pass, so zero in the second pass covers both.
        EXPECT_EQ(m_Notices.Changes, 0) << cancelAt;
    }
}

TEST_F(TfrmGPSMapEditingTest, OverlappingSitesPickTheLastListedAndDeletionAsks) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    // Both sites share this centre, with radii of about 30 and 20 pixels, so a point in the
    // smaller circle lies in the larger one too.
    const GPS::PT centre = GeoAt(QPoint(400, 250));
    AddSiteRow(1, "Альфа", centre, 3000);
    AddSiteRow(2, "Бета", centre, 2000);
    window.actShowSites->trigger();
    EXPECT_EQ(window.SiteAtPoint(400, 250), 2);
    // A hundred pixels above the centre is about 10 km, well beyond the larger radius of 3 km; -1
    // stands for no site.
    EXPECT_EQ(window.SiteAtPoint(400, 150), -1);
    // A double click selects it and opens its dialog (cancelled here).
    DoubleClick(QPoint(400, 250));
    EXPECT_EQ(window.SelectedSiteId(), 2);
    EXPECT_EQ(m_DialogCount, 1);
    EXPECT_TRUE(window.actRemoveSite->isEnabled());
    // One refusal is queued for the first question. The second deletion finds the queue used up
    // and gets the prompt's default answer.
    m_Prompt.Answers.push_back(Helper::IDNO);
    window.actRemoveSite->trigger();
    EXPECT_EQ(::Test::Count("from Sites"), 2);
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages[0].Text, "Вы уверены, что хотите удалить Бета ?");
    EXPECT_EQ(m_Prompt.Messages[0].Caption, "Удаление адреса");
    window.actRemoveSite->trigger();  // the prompt answers yes
    EXPECT_EQ(::Test::Count("from Sites"), 1);
    EXPECT_EQ(window.SelectedSiteId(), -1);
    // The selection went with the deleted site, so this time the command gives a hint in place of
    // a question. It is the third message, after the refused question and the confirmed one.
    window.actRemoveSite->trigger();
    ASSERT_EQ(m_Prompt.Messages.size(), 3u);
    EXPECT_EQ(m_Prompt.Messages.back().Text, "Выберите зону адреса двойным щелчком мыши");
}

// --- tasks ---

TEST_F(TfrmGPSMapEditingTest, DraggedRectangleProposesTheNextTaskAndStoresIt) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    const double from = m_Doc->FromDate(), to = m_Doc->ToDate();
    AddTaskRow("Первое", from, to, QPoint(100, 100), QPoint(200, 200));
    // Starts a tenth of a day, 2.4 hours, after the first task, and its zone overlaps the first
    // one's between 150 and 200 pixels both ways.
    const int later = AddTaskRow("Второе", from + 0.1, to, QPoint(150, 150), QPoint(250, 250));
    window.actShowTasks->trigger();
    ASSERT_TRUE(window.pnlTasks->isVisible());
    // The point lies in both zones; the task that was added second and starts later is the one
    // picked.
    EXPECT_EQ(window.TaskAtPoint(175, 175), later);

    window.sbAddTask->click();
    ASSERT_EQ(window.MapView().MouseMode(), 2);
    std::string proposed;
    double validFrom = 0, validTo = 0;
    // Reads the proposal while the dialog is open, when the edited task is filled in, then rejects
    // it so that nothing is stored. The cast to a reference throws if a dialog of another type
    // comes up.
    m_Dialogs = [&](QDialog& dialog) {
        auto& task = dynamic_cast<TfrmTaskOptionsDlg&>(dialog);
        proposed = task.edtName->text().toStdString();
        validFrom = window.EditedTask().ValidFrom();
        validTo = window.EditedTask().ValidTo();
        return static_cast<int>(QDialog::Rejected);
    };
    // Without shifts the car has one endless shift, the current one: valid from now.
    Drag(QPoint(400, 300), QPoint(480, 360));
    // Two tasks are stored already, hence number 3.
    EXPECT_EQ(proposed, "Новое задание 3");
    // Times are counted in days, so 1/1440 allows a minute between the proposal and this check.
    EXPECT_NEAR(validFrom, Helper::Now(), 1.0 / 1440);
    EXPECT_EQ(::Test::Count("from Tasks"), 2);  // cancelled
    // Shifts from 08:00 and 20:00: the period (long past) starts the task, valid to the shift's end.
    ::Test::Exec(
        fmt::format("insert into TimeSchemes (IDs, CarId, BeginTime) values (1, {}, '1899-12-30 08:00:00')", s_CarId));
    ::Test::Exec(
        fmt::format("insert into TimeSchemes (IDs, CarId, BeginTime) values (2, {}, '1899-12-30 20:00:00')", s_CarId));
    // The same frame again, still with the rejecting handler: the stored shifts alone make the
    // proposal differ. Their dates are day zero of the date count, which leaves just the time of
    // day.
    Drag(QPoint(400, 300), QPoint(480, 360));
    EXPECT_NEAR(validFrom, from, 1e-9);
    // The shift that began at 08:00 ends where the next begins, at 20:00, less one millisecond
    // (1/86400000 of a day). The tolerance of 1e-9 day is under a tenth of a millisecond, so that
    // last millisecond is really checked.
    EXPECT_NEAR(validTo, 46082.0 + 20.0 / 24 - 1.0 / 86400000, 1e-9);

    // The third drag of the same frame is accepted, and now the task is stored and becomes the
    // selected one.
    m_Dialogs = [&](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    Drag(QPoint(400, 300), QPoint(480, 360));
    ASSERT_EQ(::Test::Count("from Tasks"), 3);
    EXPECT_NE(window.SelectedTaskId(), -1);
    EXPECT_EQ(::Test::Scalar(fmt::format("select CarId from Tasks where IDs = {}", window.SelectedTaskId())),
              std::to_string(s_CarId));
    // The middle of the dragged frame, 400 to 480 by 300 to 360.
    EXPECT_EQ(window.TaskAtPoint(440, 330), window.SelectedTaskId());
    Redraw();
    SaveScreenshot(window, "TfrmGPSMap-tasks");
}

// As a hand draws on the map: a double click somewhere (press, release, double click, release)
// and then a drag elsewhere. The drag's press is the operator's next one, in either drawing
// mode: the site's circle and the task's rectangle are the dragged frame.
TEST_F(TfrmGPSMapEditingTest, AfterADoubleClickTheDragDrawsTheSiteOrTheTaskItFrames) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    window.actShowSites->trigger();
    window.actShowTasks->trigger();
    const QPoint clicked(120, 90), a(300, 200), b(340, 240);
    // Qt reports a double click as press, release, double click, release; the fixture's
    // DoubleClick is preceded here by the first pair, so the window sees the whole sequence. The
    // clicked point lies far from both frames, so a corner taken from it would show.
    const auto doubleClick = [&] {
        Press(clicked, Qt::LeftButton);
        Release(clicked, Qt::LeftButton);
        DoubleClick(clicked);
    };
    // The ellipse: the site's dialogs accepted, its radius half the frame's height.
    window.sbAddSite->click();
    ASSERT_EQ(window.MapView().MouseMode(), 1);
    m_Dialogs = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    doubleClick();
    Drag(a, b);
    ASSERT_EQ(::Test::Count("from Sites"), 1);
    // The frame is 40 pixels high, a radius of about 2000 m. Had the drag started from the double
    // click's press at y = 90, the height would be 150 pixels and the radius about 7500 m, far
    // outside the tolerance.
    const double radius =
        Alg::GreatCircleDistance(GeoAt(a).Latitude(), GeoAt(a).Longitude(), GeoAt(b).Latitude(), GeoAt(a).Longitude()) /
        2;
    EXPECT_NEAR(std::stod(::Test::Scalar("select Radius from Sites")), radius, radius * 0.02);
    window.sbAddSite->click();
    // The hatched rectangle: the task's corners are the frame's.
    window.sbAddTask->click();
    ASSERT_EQ(window.MapView().MouseMode(), 2);
    std::vector<double> latitudes, longitudes;
    // The corners are copied while the dialog is open, and the rejection keeps the task out of the
    // table.
    m_Dialogs = [&](QDialog&) {
        latitudes = window.EditedTask().Latitudes();
        longitudes = window.EditedTask().Longitudes();
        return static_cast<int>(QDialog::Rejected);
    };
    const QPoint c(320, 210), d(380, 260);  // not the site's frame: its press is not this one's
    doubleClick();
    Drag(c, d);
    ASSERT_EQ(latitudes.size(), 4u);
    ASSERT_EQ(longitudes.size(), 4u);
    // Corners 0 and 2 are opposite ones, the press and the release; together they fix the
    // rectangle.
    for (const auto& [corner, at] : {std::pair{0, c}, std::pair{2, d}}) {
        SCOPED_TRACE(corner);
        EXPECT_NEAR(latitudes[corner], GeoAt(at).Latitude(), 1e-6);
        EXPECT_NEAR(longitudes[corner], GeoAt(at).Longitude(), 1e-6);
    }
}

// Task names inside their rectangles: elided to the width, on a plate over the hatching, clear
// of the map's labels and of each other, in the part of the zone in view, left out where no
// line of text fits.
TEST_F(TfrmGPSMapEditingTest, TaskNamesStayInsideTheirZones) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    // The tasks' panel first: the view keeps the size it has with it.
    window.actShowTasks->trigger();
    // Brings the labels in line with the view as the panel left it, before one of them is looked
    // up.
    Redraw();
    // The last longitude label that starts between 100 and 500 pixels wins; it is used just to
    // place the last zone, before the tasks are added and the map is drawn again.
    const GPS::CMapLabel* grid = nullptr;
    for (const GPS::CMapLabel& l : window.Map()->Labels())
        if (l.Kind == GPS::CMapLabel::Longitude && l.Left > 100 && l.Left < 500) grid = &l;
    ASSERT_NE(grid, nullptr);
    // A zone whose top left corner lies under that label, its top out of the view.
    const QPoint gridCorner(static_cast<int>(grid->Left) - 4, -20);
    // Named tells whether a label is expected at all, Whole whether it shows the full name or an
    // elided one.
    struct CRow {
        std::string Name;
        QPoint A, B;
        bool Named;
        bool Whole;
    };
    // Each row is one difficulty: a long name in a zone 100 pixels wide; two zones whose top left
    // corners are 2 pixels apart, so that names put there would collide; a zone 12 pixels high, 8
    // inside its border; a zone with just 130 of its 280 pixels in view; and one that begins under
    // a grid label.
    const CRow rows[] = {
        {"Вывоз контейнеров с площадки у станции Лесная", {300, 200}, {400, 260}, true, false},
        {"Полив", {450, 200}, {700, 300}, true, true},
        {"Погрузка", {452, 202}, {620, 290}, true, true},
        {"Тесно", {600, 350}, {640, 362}, false, false},
        {"Уборка снега на выезде из города", {-150, 300}, {130, 380}, true, false},
        {"Ремонт дороги у развязки", gridCorner, gridCorner + QPoint(260, 120), true, true},
    };
    const double from = m_Doc->FromDate(), to = m_Doc->ToDate();
    for (const CRow& row : rows) AddTaskRow(row.Name, from, to, row.A, row.B);
    // The rows went in through a list of the test's own while the layer was already shown, so the
    // window is told to read the tasks again before the redraw.
    window.RefreshTasks(true);
    Redraw();
    const GPS::CMap& map = *window.Map();
    const QRectF view(0, 0, window.ViewControl()->width(), window.ViewControl()->height());
    // Grid labels and task names are gathered in one list, so that an overlap between the two
    // kinds is looked for as well as one among the names.
    std::vector<::Test::CDrawnText> texts;
    for (const GPS::CMapLabel& l : map.Labels())
        texts.push_back({l.Text, QRectF(l.Left, l.Top, l.Width, l.Height), l.PixelSize, 10});
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const GPS::CMapLabel* found = nullptr;
        // Labels carry text and no task id here, so they are matched by name: a trailing ellipsis
        // (U+2026) is cut off and the rest has to be the beginning of the row's name. "Вывоз
        // конт…" would match the first row this way.
        for (const GPS::CMapLabel& l : map.TaskLabels()) {
            QString text = QString::fromStdString(l.Text);
            if (text.endsWith(QChar(0x2026))) text.chop(1);
            if (QString::fromStdString(row.Name).startsWith(text)) found = &l;
        }
        // Works both ways: a missing label fails for a zone that should be named, and a label
        // fails for the zone too low for a line of text.
        ASSERT_EQ(found != nullptr, row.Named);
        if (!found) continue;
        const QRectF box(found->Left, found->Top, found->Width, found->Height);
        // Within the rectangle and its border of two pixels.
        const QRectF zone = QRectF(QPointF(row.A), QPointF(row.B)).normalized().adjusted(2, 2, -2, -2);
        EXPECT_TRUE(zone.contains(box)) << box.left() << "," << box.top() << " " << box.width() << "x" << box.height();
        EXPECT_EQ(found->Text == row.Name, row.Whole) << found->Text;
        texts.push_back({found->Text, box, found->PixelSize, 11});
    }
    // Compared with an empty list instead of checking a count, so that a failure prints the texts
    // concerned.
    EXPECT_EQ(::Test::UnreadableTexts(texts, view, {{"scale box", GPS::CMap::ScaleBox(view.toRect())}}),
              std::vector<std::string>{});
    SaveScreenshot(window, "TfrmGPSMap-tasknames");
}

// Zones over the top and the left of the view, where the grid's labels stand, away from the
// track: every pixel a label covers fully (its text and its halo) shows the label, not the
// zones' border or hatching.
TEST_F(TfrmGPSMapEditingTest, LabelsStandOverTaskZones) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    window.actShowTasks->trigger();
    const double from = m_Doc->FromDate(), to = m_Doc->ToDate();
    // Both zones start 30 pixels outside the view, so their hatching runs right up to its edges,
    // where the labels stand.
    AddTaskRow("Верх", from, to, QPoint(-30, -30), QPoint(700, 120));
    AddTaskRow("Лево", from, to, QPoint(-30, 100), QPoint(140, 240));
    window.RefreshTasks(true);
    Redraw();
    const GPS::CMap& map = *window.Map();
    const QImage& canvas = window.GPSImage->Canvas();
    // The labels alone, as the map paints them.
    QImage alone(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from transparent ones, the alpha read later is
    // the label's own opacity.
    alone.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read and before the image itself
        // goes out of scope.
        QPainter p(&alone);
        window.Map()->DrawLabels(&p);
    }
    // The same rectangles as the two tasks above; change them together, or the wrong labels are
    // picked for the check.
    const QRectF zones[] = {QRectF(QPointF(-30, -30), QPointF(700, 120)), QRectF(QPointF(-30, 100), QPointF(140, 240))};
    int over = 0;
    for (const GPS::CMapLabel& l : map.Labels()) {
        const QRectF box(l.Left, l.Top, l.Width, l.Height);
        if (std::none_of(std::begin(zones), std::end(zones), [&](const QRectF& z) { return z.intersects(box); }))
            continue;
        ++over;
        // Where the label is (nearly) opaque, what lies under it may show through by an eighth at
        // most; a zone's line drawn over it would show whole.
        int covered = 0, hidden = 0;
        // Two pixels more on each side take in the halo, and the intersection with the canvas
        // keeps the reads inside both images.
        const QRect pixels = box.toAlignedRect().adjusted(-2, -2, 2, 2) & canvas.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor label = alone.pixelColor(x, y), drawn = canvas.pixelColor(x, y);
                // 0xE0 is 224 of 255, so at most 31/255 of what lies underneath shows through.
                // That shifts a colour channel by 31 at most, below the 40 that counts as hidden
                // in the next step.
                if (label.alpha() < 0xE0) continue;
                ++covered;
                hidden += std::abs(label.red() - drawn.red()) > 40 || std::abs(label.green() - drawn.green()) > 40 ||
                          std::abs(label.blue() - drawn.blue()) > 40;
            }
        // Guards against an empty check: without covered pixels the count of hidden ones would be
        // zero whatever the map drew.
        EXPECT_GT(covered, 10) << l.Text;
        EXPECT_EQ(hidden, 0) << l.Text << ": " << hidden << " of " << covered << " pixels under the zones";
    }
    // Likewise for the labels themselves: enough of them have to touch the zones for the loop to
    // have tested something.
    EXPECT_GE(over, 4);
    SaveScreenshot(window, "TfrmGPSMap-labelsoverzones");
}

TEST_F(TfrmGPSMapEditingTest, NoCarStoresNoTask) {
    // A new document with no car selected replaces the fixture's one, before the window is opened
    // on it.
    m_Doc = std::make_unique<Torvel::CTorvelDoc>();
    TfrmGPSMap& window = OpenWindow();
    // Dialogs would be accepted, so a task missing from the table cannot be put down to a
    // cancelled dialog.
    m_Dialogs = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    EXPECT_FALSE(window.AddTask(100, 100, 200, 200));
    // The refusal comes before the options dialog, so the operator is not asked to fill in a task
    // that cannot be stored.
    EXPECT_EQ(m_DialogCount, 0);
    EXPECT_EQ(::Test::Count("from Tasks"), 0);
}

TEST_F(TfrmGPSMapEditingTest, DeletingATaskAsksFirst) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    const int id = AddTaskRow("Доставка", m_Doc->FromDate(), m_Doc->ToDate(), QPoint(100, 100), QPoint(200, 200));
    window.actShowTasks->trigger();
    // Called directly because the action is disabled while no task is selected, and triggering a
    // disabled QAction does nothing.
    window.actDeleteTaskExecute();
    ASSERT_FALSE(m_Prompt.Messages.empty());
    EXPECT_EQ(m_Prompt.Messages.back().Text, "Выберите задание машины двойным щелчком мыши");
    DoubleClick(QPoint(150, 150));  // selects it and opens its dialog (cancelled)
    EXPECT_EQ(window.SelectedTaskId(), id);
    EXPECT_TRUE(window.actDeleteTask->isEnabled());
    // No answer was queued, so the prompt's default, yes, confirms the deletion.
    window.actDeleteTask->trigger();
    // The hint from the call without a selection and this question.
    ASSERT_EQ(m_Prompt.Messages.size(), 2u);
    EXPECT_EQ(m_Prompt.Messages.back().Text, "Вы уверены, что хотите удалить Доставка ?");
    EXPECT_EQ(m_Prompt.Messages.back().Caption, "Удаление задание");
    EXPECT_EQ(::Test::Count("from Tasks"), 0);
    // Deletion clears the selection, and the action goes back to disabled with it.
    EXPECT_EQ(window.SelectedTaskId(), -1);
    EXPECT_FALSE(window.actDeleteTask->isEnabled());
}

// --- speed-limit lines ---

TEST_F(TfrmGPSMapEditingTest, DrawingALineAddsRemovesAndFinishesWithARightClick) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    window.actShowSpeedLimits->trigger();
    ASSERT_TRUE(window.pnlSpeedLimits->isVisible());
    window.sbAddSpeedLimit->click();
    ASSERT_TRUE(window.IsDrawingSpeedLine());
    EXPECT_EQ(window.MapView().MouseMode(), 3);
    // A first line in an empty table gets number 1 and the default speed and width.
    EXPECT_EQ(window.EditSpeedLine().Descript(), "Ограничение 1");
    EXPECT_DOUBLE_EQ(window.EditSpeedLine().MaxSpeed(), 60);
    EXPECT_DOUBLE_EQ(window.EditSpeedLine().Width(), 10);
    EXPECT_TRUE(window.seSpeedWidth->isEnabled());
    // The line being drawn is not stored yet, so there is nothing to delete.
    EXPECT_FALSE(window.actDelSpeedLimits->isEnabled());

    const QPoint p1(200, 200);
    Press(p1, Qt::LeftButton);
    Release(p1, Qt::LeftButton);
    // The press adds the point; the release adds no second one.
    EXPECT_EQ(window.EditSpeedLine().Points().size(), 1u);
    // The rubber band follows the mouse from the last point.
    MouseMove(QPoint(400, 200));
    const QImage towardsEast = window.GPSImage->Canvas().copy();
    MouseMove(QPoint(200, 400));
    const QImage towardsSouth = window.GPSImage->Canvas().copy();
    EXPECT_NE(towardsEast, towardsSouth);
    // The numbers are squared pixel distances to the last point: 20² + 20² = 800 is under the
    // limit of 1000, about 31.6 pixels, so the press removes that point.
    Press(p1 + QPoint(20, 20), Qt::LeftButton);  // 800 < 1000: takes the last point back
    EXPECT_EQ(window.EditSpeedLine().Points().size(), 0u);
    Press(p1, Qt::LeftButton);
    // 30² + 10² = 1000 is not under the limit, so the boundary itself counts as a new point.
    Press(p1 + QPoint(30, 10), Qt::LeftButton);  // exactly 1000: a new point
    EXPECT_EQ(window.EditSpeedLine().Points().size(), 2u);
    // Beyond the widest corridor allowed: the line takes 5000, not the value entered.
    window.seSpeedWidth->setValue(7500);
    EXPECT_DOUBLE_EQ(window.EditSpeedLine().Width(), 5000);

    std::string caption;
    m_Dialogs = [&](QDialog& dialog) {
        caption = dialog.windowTitle().toStdString();
        // The cast is the check: it throws unless the dialog is the speed limit's options dialog.
        auto& options = dynamic_cast<TfrmSpeedLimitOptionsDlg&>(dialog);
        (void)options;
        return static_cast<int>(QDialog::Accepted);
    };
    // The right press adds its own position as the last point and then finishes, which makes three
    // points with the two already there.
    Press(QPoint(400, 210), Qt::RightButton);
    EXPECT_FALSE(window.IsDrawingSpeedLine());
    EXPECT_EQ(caption, "Добавить Ограничение 1");
    // Once stored, the line is no longer the edited one, and the edited line is back to the id -1.
    EXPECT_EQ(window.EditSpeedLine().Id(), -1);
    EXPECT_FALSE(window.sbAddSpeedLimit->isChecked());
    ASSERT_EQ(window.SpeedLimits()->Count(), 1);
    const SpeedLimit::CSpeedLimitLine stored = *window.SpeedLimits()->Begin();
    EXPECT_EQ(stored.Points().size(), 3u);
    EXPECT_DOUBLE_EQ(stored.Width(), 5000);

    // The next one takes the last line's id, speed and width.
    window.sbAddSpeedLimit->click();
    // The proposed number is the last stored line's id plus one, not the count of lines.
    EXPECT_EQ(window.EditSpeedLine().Descript(), fmt::format("Ограничение {}", stored.Id() + 1));
    EXPECT_DOUBLE_EQ(window.EditSpeedLine().Width(), 5000);
    // A single point finishes without a dialog.
    int asked = 0;
    // Counts the dialog, then accepts it; a line wrongly offered for storing would therefore show
    // both in the counter and in the table.
    m_Dialogs = [&](QDialog&) { return ++asked, static_cast<int>(QDialog::Accepted); };
    // No point was placed before, so the right press supplies the first and only one, too few for
    // a line.
    Press(QPoint(500, 400), Qt::RightButton);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(window.SpeedLimits()->Count(), 1);
}

TEST_F(TfrmGPSMapEditingTest, SpeedLineAtPointHitsTheCorridorOrTheNearestCandidate) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    // 100 m a pixel: 3000 m wide is 30 pixels (half 15); 10 m is under a pixel.
    const int wide = AddLineRow("Широкая", 60, 3000, {GeoAt(QPoint(100, 100)), GeoAt(QPoint(500, 100))});
    // Half its width is 5 m, a twentieth of a pixel, so in practice a click reaches this line
    // through the 30 pixel margin and not through its corridor.
    const int narrow = AddLineRow("Узкая", 40, 10, {GeoAt(QPoint(100, 300)), GeoAt(QPoint(500, 300))});
    window.actShowSpeedLimits->trigger();
    EXPECT_EQ(window.SpeedLineAtPoint(300, 110), wide);    // inside the corridor
    EXPECT_EQ(window.SpeedLineAtPoint(300, 300), narrow);  // on the line
    EXPECT_EQ(window.SpeedLineAtPoint(300, 320), narrow);  // 20 px off: a candidate
    // Midway between the lines, 100 pixels from either. The wide one reaches 15 + 30 = 45 pixels,
    // the narrow one about 30.
    EXPECT_EQ(window.SpeedLineAtPoint(300, 200), -1);      // beyond every corridor and 30 px
    EXPECT_EQ(window.SpeedLineAtPoint(300, 140), wide);    // 40 px: within half width + 30

    // A double click selects, a second one on the same line deselects.
    DoubleClick(QPoint(300, 300));
    EXPECT_EQ(window.EditSpeedLine().Id(), narrow);
    EXPECT_TRUE(window.actDelSpeedLimits->isEnabled());
    Redraw();
    DoubleClick(QPoint(300, 300));
    // Deselecting is the same as having no stored line edited: the id is -1 again.
    EXPECT_EQ(window.EditSpeedLine().Id(), -1);
    EXPECT_FALSE(window.actDelSpeedLimits->isEnabled());
    // Called directly for the hint, as the action has just been disabled and a trigger would do
    // nothing.
    window.actDelSpeedLimitsExecute();
    ASSERT_EQ(m_Prompt.Messages.size(), 1u);
    EXPECT_EQ(m_Prompt.Messages.back().Text, "Выберите ограничение по скорости двойным щелчком мыши");
    DoubleClick(QPoint(300, 300));
    // The prompt answers yes by default; of the two lines the wide one remains.
    window.actDelSpeedLimits->trigger();
    ASSERT_EQ(m_Prompt.Messages.size(), 2u);
    EXPECT_EQ(m_Prompt.Messages.back().Caption, "Удаление ограничения по скорости");
    EXPECT_EQ(::Test::Count("from SpeedLimits"), 1);
}

// Checks no values: it draws all three layers at once and saves the picture for looking at.
TEST_F(TfrmGPSMapEditingTest, LayersPicture) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    // The positions are worked out before the panels open. The rows keep their geographic places,
    // so in the picture they may stand at other pixels than the ones written here.
    AddSiteRow(1, "База", GeoAt(QPoint(250, 150)), 1500);
    AddSiteRow(2, "Склад", GeoAt(QPoint(650, 380)), 900);
    AddTaskRow("Доставка", m_Doc->FromDate(), m_Doc->ToDate(), QPoint(420, 120), QPoint(560, 220));
    AddLineRow("Ограничение 1", 60, 800, {GeoAt(QPoint(80, 330)), GeoAt(QPoint(300, 300)), GeoAt(QPoint(520, 420))});
    window.actShowSites->trigger();
    window.actShowTasks->trigger();
    window.actShowSpeedLimits->trigger();
    Redraw();
    SaveScreenshot(window, "TfrmGPSMap-layers");
}

// --- the panels' buttons ---

// The sites', tasks' and speed limits' panels as the operator uses them: each button shows its
// sign (+, ✎, ✕) as drawn, enabled or greyed, and is shown exactly while its action is, as the
// panels open, after a site, a task and a line are picked by a double click (which enables ✎ and
// ✕), while a line is drawn, and after the panels are hidden and shown again.
TEST_F(TfrmGPSMapEditingTest, PanelButtonsKeepTheirSigns) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    // A point inside each object, kept as a geographic one: the site's centre, the middle of the
    // task's rectangle, and the midpoint of the line from (80,330) to (300,300).
    const GPS::PT site = GeoAt(QPoint(250, 150)), task = GeoAt(QPoint(490, 170)), line = GeoAt(QPoint(190, 315));
    AddSiteRow(1, "База", site, 1500);
    AddTaskRow("Доставка", m_Doc->FromDate(), m_Doc->ToDate(), QPoint(420, 120), QPoint(560, 220));
    AddLineRow("Ограничение 1", 60, 800, {GeoAt(QPoint(80, 330)), GeoAt(QPoint(300, 300))});
    // Where they are once the panels have made the picture smaller.
    const auto at = [&](const GPS::PT& geo) {
        // Uses the view as it is at the moment of the call and rounds to the nearest pixel, so it
        // is called anew for each double click.
        const GPS::PT p = window.Map()->GeoToWindow(geo);
        return QPoint(static_cast<int>(std::lround(p.X())), static_cast<int>(std::lround(p.Y())));
    };
    // Ties each button to the action whose visibility it has to follow; the sign serves as the
    // name in failure messages.
    const struct {
        const char* Sign;
        QToolButton* Button;
        QAction* Action;
    } buttons[] = {
        {"sites +", window.sbAddSite, window.actAddSite},
        {"sites ✎", window.sbChangeSite, window.actChangeSite},
        {"sites ✕", window.SpeedButton2, window.actRemoveSite},
        {"tasks +", window.sbAddTask, window.actAddTask},
        {"tasks ✎", window.SpeedButton5, window.actChangeTask},
        {"tasks ✕", window.SpeedButton6, window.actDeleteTask},
        {"speed limits +", window.sbAddSpeedLimit, window.actAddSpeedLine},
        {"speed limits ✎", window.SpeedButton7, window.actChangeSpeedParams},
        {"speed limits ✕", window.SpeedButton8, window.actDelSpeedLimits},
    };
    // Pixels of the button as drawn that stand out from its background: a sign one can see.
    const auto ink = [](QToolButton* button) {
        // Grabs the button as it is painted now, enabled or greyed. The pixel just inside the top
        // left corner gives the background, and pixels more than 40 grey levels away from it count
        // as part of the sign.
        const QImage image = button->grab().toImage();
        const int background = qGray(image.pixel(1, 1));
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += std::abs(qGray(image.pixel(x, y)) - background) > 40;
        return n;
    };
    // Sends mouse events to the button, as an operator's click would, and then lets waiting events
    // such as layout run before the next look at it.
    const auto click = [](QToolButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    };
    // Run after each change of state: visibility against the action's, an icon set, and more than
    // 10 visible pixels. An icon alone would not do, as a greyed one may be there and still not be
    // seen.
    const auto expectSigns = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& b : buttons) {
            EXPECT_EQ(b.Button->isVisible(), b.Action->isVisible()) << b.Sign;
            EXPECT_FALSE(b.Button->icon().isNull()) << b.Sign << " has no icon";
            EXPECT_GT(ink(b.Button), 10) << b.Sign << (b.Button->isEnabled() ? "" : " (greyed)") << " shows no sign";
        }
    };
    for (QToolButton* panel : {window.tbSites, window.tbTasks, window.tbSpeedLimits}) click(panel);
    ASSERT_TRUE(window.pnlSite->isVisible() && window.pnlTasks->isVisible() && window.pnlSpeedLimits->isVisible());
    expectSigns("the panels opened");
    // Nothing is picked yet, so the look at the signs just before took in a greyed button too.
    ASSERT_FALSE(window.SpeedButton5->isEnabled());

    Redraw();
    // Each of the three double clicks picks from its own layer, and the picks stay side by side:
    // all three are checked together afterwards.
    DoubleClick(at(site));
    EXPECT_TRUE(window.sbChangeSite->isEnabled());
    DoubleClick(at(task));
    EXPECT_TRUE(window.SpeedButton6->isEnabled());
    DoubleClick(at(line));
    EXPECT_TRUE(window.SpeedButton8->isEnabled());
    expectSigns("a site, a task and a line picked");
    Redraw();
    SaveScreenshot(window, "TfrmGPSMap-panels");

    click(window.sbAddSpeedLimit);
    ASSERT_TRUE(window.IsDrawingSpeedLine());
    expectSigns("a line being drawn");
    // With no point placed before, the right press ends the drawing without a dialog and without a
    // stored line.
    Press(QPoint(500, 400), Qt::RightButton);
    ASSERT_FALSE(window.IsDrawingSpeedLine());

    // The same clicks close the panels here and open them again below, since the three buttons are
    // toggles.
    for (QToolButton* panel : {window.tbSites, window.tbTasks, window.tbSpeedLimits}) click(panel);
    ASSERT_FALSE(window.pnlSite->isVisible() || window.pnlTasks->isVisible() || window.pnlSpeedLimits->isVisible());
    for (QToolButton* panel : {window.tbSites, window.tbTasks, window.tbSpeedLimits}) click(panel);
    expectSigns("the panels hidden and shown again");
    // Hidden with its action, as ▶ and ❚❚ take turns, and back with its sign.
    for (const auto& b : buttons) {
        // The button has to disappear at once with its action, and the check after the loop looks
        // for the sign once the action is back.
        b.Action->setVisible(false);
        EXPECT_FALSE(b.Button->isVisible()) << b.Sign << " stays while its action is hidden";
        b.Action->setVisible(true);
    }
    expectSigns("each action hidden and shown again");
}

// --- settings ---

TEST_F(TfrmGPSMapEditingTest, SettingsRoundTrip) {
    {
        // The block keeps this reference from being used after the second window has been opened.
        TfrmGPSMap& window = OpenWindow();
        window.actShowAnimation->trigger();
        window.edtSpeed->setValue(25);
        // Speed and colour are set to particular values and the panels switched on, so that the
        // second window can be told from one that opened with its defaults.
        window.cbAnimationColor->setCurrentIndex(4);
        window.actArrow->trigger();
        window.actShowSites->trigger();
        window.actShowTasks->trigger();
        window.actShowSpeedLimits->trigger();
        // Saved by an explicit call; saving on close has a test of its own.
        window.SaveSettings();
    }
    TfrmGPSMap& window = OpenWindow();
    EXPECT_TRUE(window.AnimationPanelShown());
    EXPECT_TRUE(window.pnlAnimation->isVisible());
    EXPECT_EQ(window.edtSpeed->value(), 25);
    EXPECT_EQ(window.cbAnimationColor->currentIndex(), 4);
    EXPECT_TRUE(window.IsTracking());
    EXPECT_TRUE(window.SitesShown());
    EXPECT_TRUE(window.TasksShown());
    EXPECT_TRUE(window.SpeedLimitsShown());
}

TEST_F(TfrmGPSMapEditingTest, ClosingTheWindowSavesItsSettings) {
    TfrmGPSMap& first = OpenWindow();
    first.actShowSpeedLimits->trigger();
    first.edtSpeed->setValue(77);
    // Ownership leaves the fixture, or its smart pointer would delete the window a second time.
    // The QPointer turns null by itself when the window is destroyed, which is what the test looks
    // at.
    QPointer<TfrmGPSMap> closing(m_Window.release());  // the view frees itself once closed
    closing->close();
    // Deletion after closing is a posted event that waits for the event loop; this delivers it
    // now. From here on the reference to the first window must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    TfrmGPSMap& second = OpenWindow();
    EXPECT_TRUE(second.SpeedLimitsShown());
    // One panel was shown and another not, so the settings are seen to be kept one by one.
    EXPECT_FALSE(second.SitesShown());
    EXPECT_EQ(second.edtSpeed->value(), 77);
}

TEST_F(TfrmGPSMapEditingTest, SettingsAreClamped) {
    // Texts as they may stand in the settings, and what the window makes of them. Colour is held
    // to 0 to 14: "20" gives 14, "-3" gives 0, and "x", which is no number, gives 0. Speed drops
    // its fraction and has a ceiling: "12.7" gives 12, "5000" gives 3600. Tracking is on for "7"
    // as well as for "1".
    struct CRow {
        const char* Color;
        const char* Speed;
        const char* Tracking;
        int WantColor;
        int WantSpeed;
        bool WantTracking;
    } rows[] = {{"20", "12.7", "0", 14, 12, false}, {"-3", "40", "1", 0, 40, true}, {"x", "5000", "7", 0, 3600, true}};
    for (const CRow& row : rows) {
        // The values are written before the window is opened, since it takes its settings up while
        // opening.
        Config::CStationConfig config(Config::StationConfigRoot);
        config.WriteItem("frmGPSMap", {"", "AnimationColor", {row.Color}});
        config.WriteItem("frmGPSMap", {"", "AnimationSpeed", {row.Speed}});
        config.WriteItem("frmGPSMap", {"", "Tracking", {row.Tracking}});
        TfrmGPSMap& window = OpenWindow();
        EXPECT_EQ(window.cbAnimationColor->currentIndex(), row.WantColor) << row.Color;
        EXPECT_EQ(window.edtSpeed->value(), row.WantSpeed) << row.Speed;
        EXPECT_EQ(window.IsTracking(), row.WantTracking) << row.Tracking;
        // The button and the tooltip have to agree with the loaded state; the tooltip names what a
        // click would do next, so it offers to switch off while tracking is on.
        EXPECT_EQ(window.tbArrow->isChecked(), row.WantTracking);
        EXPECT_EQ(window.actArrow->toolTip().toStdString(),
                  row.WantTracking ? "Выключить слежение за машиной" : "Включить слежение за машиной");
        EXPECT_FALSE(window.SitesShown());
    }
}

}  // namespace
}  // namespace MapTest

#include "tests/support/EnterOnQuestions.h"

namespace MapTest {
namespace {

// Adds nothing of its own; it gives these tests a suite name while keeping the helpers for sites,
// tasks and lines.
class DeletionDefaults : public TfrmGPSMapEditingTest {};

// A stray Enter on the map window's deletion questions keeps the site, the task and the
// speed-limit line: each is selected by a double click, its question answered by Enter.
TEST_F(DeletionDefaults, EnterOnTheMapsSiteQuestionKeepsTheSite) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    AddSiteRow(1, "Альфа", GeoAt(QPoint(400, 250)), 2000);
    window.actShowSites->trigger();
    DoubleClick(QPoint(400, 250));
    ASSERT_EQ(window.SelectedSiteId(), 1);
    {
        ::Test::CEnterOnQuestions enter;
        // While the helper in this block lives, the question is answered by the Enter key and its
        // text noted, so the outcome depends on which button is the question's default.
        window.actRemoveSite->trigger();
        // Exactly one question with this text: without it, a site still in the table could simply
        // mean that the command had not run.
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Альфа ?"});
    }
    EXPECT_EQ(::Test::Count("from Sites where IDs = 1"), 1);
    // A refused deletion leaves the selection as it was.
    EXPECT_EQ(window.SelectedSiteId(), 1);
}

TEST_F(DeletionDefaults, EnterOnTheTaskQuestionKeepsTheTask) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    const int task = AddTaskRow("Доставка", m_Doc->FromDate(), m_Doc->ToDate(), QPoint(100, 100), QPoint(200, 200));
    window.actShowTasks->trigger();
    DoubleClick(QPoint(150, 150));
    ASSERT_EQ(window.SelectedTaskId(), task);
    {
        ::Test::CEnterOnQuestions enter;
        window.actDeleteTask->trigger();
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Доставка ?"});
    }
    // Counted by id, so that it is this very task that has to be there still.
    EXPECT_EQ(::Test::Count("from Tasks where IDs = " + std::to_string(task)), 1);
    EXPECT_EQ(window.SelectedTaskId(), task);
}

TEST_F(DeletionDefaults, EnterOnTheSpeedLineQuestionKeepsTheLine) {
    TfrmGPSMap& window = OpenWindow();
    ZoomToStart();
    const int line = AddLineRow("Узкая", 40, 10, {GeoAt(QPoint(100, 300)), GeoAt(QPoint(500, 300))});
    window.actShowSpeedLimits->trigger();
    DoubleClick(QPoint(300, 300));
    // The selected line is the one under edit, so its id tells that the double click hit it.
    ASSERT_EQ(window.EditSpeedLine().Id(), line);
    {
        ::Test::CEnterOnQuestions enter;
        // Stands or falls with the question's default button, as for the site and the task.
        window.actDelSpeedLimits->trigger();
        EXPECT_EQ(enter.Asked, std::vector<std::string>{"Вы уверены, что хотите удалить Узкая ?"});
    }
    EXPECT_EQ(::Test::Count("from SpeedLimits where IDs = " + std::to_string(line)), 1);
}

}  // namespace
}  // namespace MapTest
