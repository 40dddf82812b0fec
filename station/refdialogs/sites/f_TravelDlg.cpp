/*
 * Edits a route: its name, an ordered list of sites and the map it is shown on, with a preview
 * where a double click also adds a site. SetTravel takes a copy and GetTravel builds the result
 * from that copy and the fields. m_Sites is the working list: a change to it ends in
 * FillSitesList, which rebuilds the rows, updates the actions and redraws the map. The map choice
 * runs from cbMaps through FillMaps to ShowSelectedMap, which gives the preview a map object of
 * its own.
 */
#include "station/refdialogs/sites/f_TravelDlg.h"

#include "domain/geocanvas/MapsRef.h"
#include "domain/sites/SitesRef.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/ListView.h"
#include "foundation/SystemHelper/CriticalSection.h"
#include "foundation/widgets/DialogParts.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_SitesDlg.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>

TfrmTravelDlg::TfrmTravelDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmTravelDlg");
    setWindowTitle("Новый маршрут");
    auto action = [&](const char* name, const char* caption, const char* hint, int image) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        a->setToolTip(QString::fromUtf8(hint));
        a->setIcon(RefDialogs::Image(image));
        return a;
    };
    actAddSite = action("actAddSite", "Добавить", "Добавить населённый пункт к маршруту", 9);
    actAddSite->setShortcut(Qt::Key_Insert);
    actRemoveSite = action("actRemoveSite", "Убрать", "Убрать населённый пункт из списка", 10);
    actRemoveSite->setShortcut(QKeySequence::Delete);
    actUpSite = action("actUpSite", "Вверх", "Поднять населённый пункт вверх по маршруту", 11);
    actDownSite = action("actDownSite", "Вниз", "Опустить населённый пункт вниз по маршруту", 12);
    actZoomIn = action("actZoomIn", "Увеличить", "Увеличить карту", 7);
    // The "=/+" key itself, and the plus it gives with Shift or on the keypad.
    actZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    actZoomOut = action("actZoomOut", "Уменьшить", "Уменьшить карту", 8);
    actZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // A shortcut works only on an action that belongs to a widget, and this context keeps it to
    // the dialog and its children. Up and Down have no keys and are reached through their buttons.
    for (QAction* a : {actAddSite, actRemoveSite, actZoomIn, actZoomOut}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    actRemoveSite->setEnabled(false);
    actUpSite->setEnabled(false);
    actDownSite->setEnabled(false);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new QLabel("Название", Panel1));
    edtName = new QLineEdit(Panel1);
    edtName->setObjectName("edtName");
    top->addWidget(edtName, 1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Panel3 = new QWidget(Splitter1);
    Panel3->setObjectName("Panel3");
    auto* left = new QHBoxLayout(Panel3);
    left->setContentsMargins(0, 0, 0, 0);
    lvSites = new QTreeWidget(Panel3);
    lvSites->setObjectName("lvSites");
    lvSites->setHeaderHidden(true);
    lvSites->setRootIsDecorated(false);
    lvSites->setColumnCount(1);
    lvSites->setColumnWidth(0, 1000);
    lvSites->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSites->setSelectionBehavior(QAbstractItemView::SelectRows);
    left->addWidget(lvSites, 1);
    auto* Panel4 = new QVBoxLayout;
    for (QAction* a : {actAddSite, actRemoveSite, actUpSite, actDownSite}) {
        auto* b = new QToolButton(Panel3);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        Panel4->addWidget(b);
    }
    Panel4->addStretch(1);
    left->addLayout(Panel4);

    Panel5 = new QWidget(Splitter1);
    Panel5->setObjectName("Panel5");
    auto* right = new QGridLayout(Panel5);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    ToolBar1 = new QToolBar(Panel5);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    cbMaps = new QComboBox(ToolBar1);
    cbMaps->setObjectName("cbMaps");
    // Map names are longer than the width the form was laid out for: the list grows to the
    // longest of them, never narrower than that width.
    cbMaps->setMinimumWidth(145);
    cbMaps->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbMaps->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ToolBar1->addWidget(cbMaps);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actZoomIn);
    ToolBar1->addAction(actZoomOut);
    imgMap = new GPS::CMapImage(Panel5);
    imgMap->setObjectName("imgMap");
    sbX = new QScrollBar(Qt::Horizontal, Panel5);
    sbX->setObjectName("sbX");
    sbY = new QScrollBar(Qt::Vertical, Panel5);
    sbY->setObjectName("sbY");
    right->addWidget(ToolBar1, 0, 0, 1, 2);
    right->addWidget(imgMap, 1, 0);
    right->addWidget(sbY, 1, 1);
    right->addWidget(sbX, 2, 0);
    Splitter1->addWidget(Panel3);
    Splitter1->addWidget(Panel5);
    Splitter1->setSizes({257, 349});
    Splitter1->setStretchFactor(1, 1);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Отмена", this);
    Button2->setObjectName("Button2");
    QHBoxLayout* buttons = Helper::ButtonRow({Button1, Button2});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Panel1);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(buttons);
    resize(606, 480);

    // Needs imgMap and both scroll bars, so it is made after them, and before FillMaps below,
    // which may show a map in it.
    m_MapView = std::make_unique<GPS::CMapViewControl>(this, imgMap, sbX, sbY);
    m_MapView->DblClickEvent = [this](GPS::CMapViewControl&) {
        RefDialogs::Guarded(this, [this] { OnMapDblClick(); });
    };
    m_MapView->DrawEvent = [this](GPS::CMapViewControl&) { OnMapDraw(); };
    m_MapView->SetOwnerDrawsLabels(true);

    using RefDialogs::GuardedSlot;
    connect(actAddSite, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelDlg::actAddSiteExecute));
    connect(actRemoveSite, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelDlg::actRemoveSiteExecute));
    connect(actUpSite, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelDlg::actUpSiteExecute));
    connect(actDownSite, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelDlg::actDownSiteExecute));
    connect(actZoomIn, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelDlg::actZoomInExecute));
    connect(actZoomOut, &QAction::triggered, this, GuardedSlot(this, &TfrmTravelDlg::actZoomOutExecute));
    connect(lvSites, &QTreeWidget::itemSelectionChanged, this, &TfrmTravelDlg::lvSitesSelectItem);
    // FillMaps itself changes the current index while it rebuilds the box; without the flag such a
    // change would start FillMaps again.
    connect(cbMaps, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_FillingMaps) RefDialogs::Guarded(this, [this] { cbMapsChange(); });
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    FillMaps(0);
}

TfrmTravelDlg::~TfrmTravelDlg() {
    // The view goes first: its timers and its map handle must not outlive the form's parts.
    m_MapView.reset();
}

void TfrmTravelDlg::SetTravel(const Travel::CTravel& travel) {
    m_Travel = travel;
    setWindowTitle(QString::fromStdString("Редактировать " + travel.Name()));
    edtName->setText(QString::fromStdString(travel.Name()));
    // Set before FillMaps, because showing the map can draw the route from m_Sites.
    m_Sites = m_Travel.Sites();
    FillMaps(travel.MapId());
    FillSitesList(-1);
}

Travel::CTravel TfrmTravelDlg::GetTravel() const {
    Travel::CTravel travel = m_Travel;
    travel.SetMapId(SelectedMapId());
    travel.SetName(edtName->text().toStdString());
    // An emptied list leaves the route its stored sites (as a route whose list was never
    // loaded): removing every site is not a way to empty a stored route.
    if (!m_Sites.empty()) travel.SetSites(m_Sites);
    return travel;
}

int TfrmTravelDlg::SelectedSiteIndex() const {
    const QList<QTreeWidgetItem*> selected = lvSites->selectedItems();
    return selected.isEmpty() ? -1 : lvSites->indexOfTopLevelItem(selected.front());
}

// Rebuilds the rows from m_Sites in the same order, so that a row's position is also its index in
// m_Sites. A selectIndex outside the list, such as -1 or one past the end, leaves nothing
// selected.
void TfrmTravelDlg::FillSitesList(int selectIndex) {
    {
        // Clearing and selecting would call lvSitesSelectItem on a half-built list; it is called
        // once below instead.
        const QSignalBlocker block(lvSites);
        lvSites->clear();
        for (const Site::CSite& site : m_Sites) {
            auto* item = new QTreeWidgetItem(lvSites, QStringList(QString::fromStdString(site.Name())));
            item->setIcon(0, RefDialogs::Image(6));
            RefDialogs::SetItemId(item, site.Id());
        }
        if (selectIndex >= 0 && selectIndex < lvSites->topLevelItemCount())
            Helper::SelectListItem(lvSites->topLevelItem(selectIndex));
    }
    lvSitesSelectItem();
    RedrawMap();
}

// Up needs a row above and Down a row below: in a list of three, index 0 allows only Down, 1 both
// and 2 only Up.
void TfrmTravelDlg::lvSitesSelectItem() {
    const int index = SelectedSiteIndex();
    const bool selected = index >= 0;
    actRemoveSite->setEnabled(selected);
    actUpSite->setEnabled(selected && index > 0);
    actDownSite->setEnabled(selected && index < lvSites->topLevelItemCount() - 1);
}

void TfrmTravelDlg::actAddSiteExecute() {
    TfrmSitesDlg dialog(this);
    // Without a selection SelectedSite gives a site with just the folder's id, which must not
    // enter the route.
    if (dialog.exec() != QDialog::Accepted || !dialog.HasSelection()) return;
    const Site::CSite site = dialog.SelectedSite();
    if (site.IsDirectory()) return;
    // The new site goes before the selected one and becomes the selection. With none selected it
    // goes to the end and nothing is selected, so repeated adding builds the route in order.
    const int index = SelectedSiteIndex();
    if (index >= 0) {
        m_Sites.insert(std::next(m_Sites.begin(), index), site);
        FillSitesList(index);
    } else {
        m_Sites.push_back(site);
        FillSitesList(-1);
    }
}

void TfrmTravelDlg::actRemoveSiteExecute() {
    const int a = SelectedSiteIndex();
    if (a < 0) return;
    m_Sites.erase(std::next(m_Sites.begin(), a));
    // The same index now holds the following site: removing B from A, B, C selects C. Removing the
    // last one leaves no selection.
    FillSitesList(a);
}

// Inserts a copy one place higher, then erases the original: for A, B, C with a = 2 the list
// becomes A, C, B, C and then A, C, B. The iterator is used after the insert, so m_Sites must be a
// container whose iterators stay valid on insertion.
void TfrmTravelDlg::actUpSiteExecute() {
    const int a = SelectedSiteIndex();
    if (a <= 0) return;
    const auto it = std::next(m_Sites.begin(), a);
    m_Sites.insert(std::next(m_Sites.begin(), a - 1), *it);
    m_Sites.erase(it);
    FillSitesList(a - 1);
}

// Erases first, then inserts behind the next site: for A, B, C with a = 0 the erase leaves B, C
// with following at B, and the copy goes before C, giving B, A, C. The range check guarantees that
// a next site exists, so following can be advanced.
void TfrmTravelDlg::actDownSiteExecute() {
    const int a = SelectedSiteIndex();
    if (a < 0 || a >= static_cast<int>(m_Sites.size()) - 1) return;
    const auto it = std::next(m_Sites.begin(), a);
    const Site::CSite copy = *it;
    const auto following = m_Sites.erase(it);
    m_Sites.insert(std::next(following), copy);
    FillSitesList(a + 1);
}

// Reads the maps again and selects the one with mapId, or none if it is not there. m_MapIds holds
// one id for each entry of the box in the same order, so both are cleared and filled together.
void TfrmTravelDlg::FillMaps(int mapId) {
    {
        m_FillingMaps = true;
        // Clears the flag on leaving the block, also when reading the maps throws. The lock is
        // released with the same block, before the map is shown.
        struct CReset {
            bool& Flag;
            ~CReset() { Flag = false; }
        } reset{m_FillingMaps};
        cbMaps->clear();
        m_MapIds.clear();
        GPS::CMapsRef& maps = GPS::CMapsRef::Instance();
        maps.Refresh();
        int selected = -1;
        SystemHelper::CCSGuard guard(maps.Lock());
        for (auto it = maps.Begin(); it != maps.End(); ++it) {
            cbMaps->addItem(QString::fromStdString((*it)->Name()));
            m_MapIds.push_back((*it)->Id());
            if ((*it)->Id() == mapId) selected = static_cast<int>(m_MapIds.size()) - 1;
        }
        // Qt makes the first entry added to an empty box current by itself, so -1 has to be set
        // explicitly when no map matches.
        cbMaps->setCurrentIndex(selected);
    }
    ShowSelectedMap(true);
}

int TfrmTravelDlg::SelectedMapId() const {
    const int index = cbMaps->currentIndex();
    // 0 stands for no map, and ShowSelectedMap, showEvent and resizeEvent test for it before they
    // touch the preview.
    return index < 0 || index >= static_cast<int>(m_MapIds.size()) ? 0 : m_MapIds[index];
}

GPS::CMapPtr TfrmTravelDlg::StoredMap() const {
    GPS::CMapPtr map = GPS::CMapsRef::Instance().ById(SelectedMapId());
    if (!map) Except::RaiseError("Не выбрана карта для показа", "", -1);
    return map;
}

// Prefers the preview's own object, so that zooming and picking work on the view being shown; the
// stored map is returned while the preview has another map or none.
GPS::CMapPtr TfrmTravelDlg::SelectedMap() const {
    const GPS::CMapPtr stored = StoredMap();
    const GPS::CMapPtr& own = m_MapView->Map();
    return own && own->Id() == stored->Id() ? own : stored;
}

void TfrmTravelDlg::ShowSelectedMap(bool redraw) {
    if (SelectedMapId() == 0) return;
    // The stored map object carries the view of the map window that shows it: the preview
    // zooms and scrolls a view of its own, made once for each map chosen.
    const GPS::CMapPtr stored = StoredMap();
    const GPS::CMapPtr own = m_MapView->Map();
    // Compared by id, because the preview's map is a separate object made from stored->Info().
    const bool kept = own && own->Id() == stored->Id();
    m_MapView->SetMap(kept ? own : GPS::CMapPtr(std::make_shared<GPS::CMap>(stored->Info())));
    // A preview not laid out yet fits the map again when it is shown at its size.
    m_FitOnShow = !isVisible();
    m_MapView->ZoomToWholeMap(redraw);
}

void TfrmTravelDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_FitOnShow || SelectedMapId() == 0 || !m_MapView->Map()) return;
    // Cleared before the fit, so that a later show keeps the user's zoom and scroll position.
    m_FitOnShow = false;
    RefDialogs::Guarded(this, [this] { m_MapView->ZoomToWholeMap(true); });
}

void TfrmTravelDlg::cbMapsChange() {
    // The id is read before FillMaps clears the box, so the same map is found again after the
    // reload if it still exists.
    FillMaps(SelectedMapId());
}

void TfrmTravelDlg::RedrawMap() {
    m_MapView->SetOwnerFigures(GPS::CMap::TravelFigures(m_Sites));
    m_MapView->Invalidate(true);
}

void TfrmTravelDlg::actZoomInExecute() {
    const GPS::CMapPtr map = SelectedMap();
    // Zooming in and out are inverse steps: a scale of 1000 goes to 750 and back to 1000.
    map->SetScale(map->Scale() * 0.75);
    RedrawMap();
}

void TfrmTravelDlg::actZoomOutExecute() {
    const GPS::CMapPtr map = SelectedMap();
    map->SetScale(map->Scale() / 0.75);
    RedrawMap();
}

void TfrmTravelDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_Closing || !m_MapView) return;
    imgMap->ClearPicture();
    if (SelectedMapId() != 0) RefDialogs::Guarded(this, [this] { RedrawMap(); });
}

void TfrmTravelDlg::closeEvent(QCloseEvent* event) {
    m_Closing = true;
    QDialog::closeEvent(event);
}

void TfrmTravelDlg::done(int result) {
    // accept and reject end here, so the flag is set here as well as in closeEvent, and before the
    // base class hides the dialog: a resize on the way out then draws nothing.
    m_Closing = true;
    QDialog::done(result);
}

void TfrmTravelDlg::OnMapDraw() {
    const GPS::CMapPtr map = SelectedMap();
    map->ShowSites(m_MapView->DrawDC(), m_PickedSiteId);
    map->ShowTravel(m_MapView->DrawDC(), m_Sites);
    // Last: place names under the route's own names and numbers are left out.
    map->DrawLabels(m_MapView->DrawDC());
}

void TfrmTravelDlg::OnMapDblClick() {
    AddSiteAtPoint(m_MapView->MouseX(), m_MapView->MouseY());
}

// Finds the site at a view pixel and puts it into the route by the same rule as actAddSiteExecute.
// A site picked while another is selected goes in front of it and takes over the selection: with B
// selected in A, B, picking X and then Y gives A, Y, X, B.
void TfrmTravelDlg::AddSiteAtPoint(int x, int y) {
    const GPS::CMapPtr map = SelectedMap();
    // The clicked view pixel turned into a geographic point (not a map pixel).
    const GPS::PT point = map->ScreenToGeo(GPS::PT(std::make_pair(double(x), double(y))));
    Site::CSitesRef sites(-1);
    map->AddSitesRestrictions(&sites);
    m_PickedSiteId = sites.SiteByPoint(point).Id();
    // Redrawn before the test, so that a miss (-1) also updates the picked site on the map.
    RedrawMap();
    if (m_PickedSiteId == -1) return;
    // The site is read through its own folder: the picked id gives the parent, and the parent's
    // list gives the site.
    Site::CSitesRef own(m_PickedSiteId);
    Site::CSitesRef folder(own.ParentRootId());
    const Site::CSite site = folder.ById(m_PickedSiteId);
    if (site.Id() != m_PickedSiteId) return;  // gone meanwhile
    const int index = SelectedSiteIndex();
    if (index >= 0)
        m_Sites.insert(std::next(m_Sites.begin(), index), site);
    else
        m_Sites.push_back(site);
    FillSitesList(index);
    RedrawMap();
}
