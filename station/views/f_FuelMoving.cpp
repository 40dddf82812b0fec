/*
 * Lists the fuel fill-ups and drains detected in the document's data, one row each, and prints the
 * list in the order shown. FillList runs both detectors on the raw and filtered sessions and keeps
 * the results in m_Leadings and m_Discharges; a row carries its kind and its index there. ItemInfo
 * leads from a row back to its record, for selection and for sorting, so rows may change places
 * freely while the two vectors must keep their order until the next fill. Picking a row makes the
 * first point of its record the document's current point.
 */
#include "station/views/f_FuelMoving.h"

#include "foundation/Helper/AnsiKey.h"
#include "foundation/Helper/PickerDates.h"

#include "calccore/algorithms/DischargeDetectAlg.h"
#include "calccore/algorithms/LeadingDetectAlg.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "domain/sites/GpsPoint.h"
#include "domain/sites/SitesRef.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/ListView.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/Helper/UserNumber.h"
#include "station/document/TorvelDoc.h"
#include "station/views/PlaceText.h"
#include "station/views/ViewHelpers.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>

#include <QPagedPaintDevice>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Stored beside the index in column 0, since fill-ups and drains are both numbered from 0 and an
// index alone names no record.
constexpr int kKindRole = Qt::UserRole + 1;

}  // namespace

TfrmFuelMoving::TfrmFuelMoving(QMdiArea* area, Torvel::CTorvelDoc* doc)
    : Torvel::TfrmTorvelView(area, doc), m_Sites(std::make_unique<Site::CSitesRef>(-1)) {
    setObjectName("frmFuelMoving");
    SetCaption("Заправки и сливы");
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lvMoving = new QTreeWidget(this);
    lvMoving->setObjectName("lvMoving");
    lvMoving->setRootIsDecorated(false);
    lvMoving->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMoving->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMoving->setHeaderLabels({"Действие", "Начало", "Конец", "Объем", "Место"});
    lvMoving->setColumnWidth(0, 100);
    lvMoving->setColumnWidth(1, 100);
    lvMoving->setColumnWidth(2, 100);
    lvMoving->setColumnWidth(4, 450);
    lvMoving->header()->setSectionsClickable(true);
    layout->addWidget(lvMoving);
    connect(lvMoving->header(), &QHeaderView::sectionClicked, this, [this](int column) { lvMovingColumnClick(column); });
    connect(lvMoving, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = lvMoving->selectedItems();
        if (selected.isEmpty()) return;
        Doc().SetCurrentPoint(ItemInfo(selected.front()).FirstDataId, this);
    });
    FillList(kFillUp, -1);
}

TfrmFuelMoving::~TfrmFuelMoving() = default;

void TfrmFuelMoving::DocChanged(unsigned char bits) {
    // Replaced before the refill, because PlaceText takes its MaxSiteNearst from here.
    if (bits & Torvel::CTorvelDoc::ParamsChanged) m_ViewParams = GPS::CGPSView();
    RefreshView();
}

void TfrmFuelMoving::RefreshView() {
    FillList(kFillUp, -1);
}

std::string TfrmFuelMoving::TimeText(const System::TDateTime& time, const System::TDateTime& today) {
    // The whole part of the value is the day, the fraction the time: 45000.25 and 45000.9 fall on
    // one day, so the first is written as 06:00 alone, while 44999.25 gets its date as well.
    if (std::floor(time.Val) == std::floor(today.Val)) return Helper::FormatDateTime("hh:nn", time);
    return Helper::FormatDateTime("dd.mm.yy hh:nn", time);
}

std::string TfrmFuelMoving::TimeText(const System::TDateTime& time) const {
    return TimeText(time, Helper::FromQDateTime(QDateTime::currentDateTime()));
}

// The item data is a plain index packed into a pointer and must never be dereferenced. The row has
// to come from AddRow, and the reference returned lasts only until the next FillList.
const Alg::CLeadingInfo& TfrmFuelMoving::ItemInfo(const QTreeWidgetItem* row) const {
    const int index = static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(row)));
    const auto& list = row->data(0, kKindRole).toInt() != kFillUp ? m_Discharges : m_Leadings;
    return list[static_cast<std::size_t>(index)];
}

// Looks from firstId on for a point with valid GPS, at first only one that stands still: speeds
// 12, 3, 0 give the third. If none is chosen, it calls itself once with standing false, and then
// the first valid point is taken. A firstId that is not found gives an empty text.
std::string TfrmFuelMoving::PlaceText(int firstId, int lastId, Device::CDataSession* series, bool standing) {
    if (!series) return {};
    auto it = series->Find(firstId);
    const Device::CDeviceData* chosen = nullptr;
    for (; it != series->End(); ++it) {
        if (it->IsValidGPS()) {
            if (!standing || !(it->SpeedMps() > 0.0)) {
                chosen = &*it;
                break;
            }
        } else if (it->Id() == lastId) {
            break;
        }
    }
    if (!chosen) return standing ? PlaceText(firstId, lastId, series, false) : std::string();
    const GPS::PT point(chosen->Latitude(), chosen->Longitude());
    return Views::SitesPlaceText(*m_Sites, point, m_ViewParams.MaxSiteNearst());
}

void TfrmFuelMoving::AddRow(EKind kind, const Alg::CLeadingInfo& info, int index, Device::CDataSession* filtered) {
    auto* item = new QTreeWidgetItem(lvMoving);
    item->setText(0, kind == kFillUp ? "Заправка" : "Слив");
    item->setText(1, QString::fromStdString(TimeText(info.FromTime)));
    item->setText(2, QString::fromStdString(TimeText(info.ToTime)));
    // Litres to a tenth in every row.
    item->setText(3, QString::fromStdString(Helper::UserNumber("0.0", info.Volume)));
    item->setText(4, QString::fromStdString(PlaceText(info.FirstDataId, info.LastDataId, filtered, true)));
    item->setData(0, Helper::kListItemDataRole, QVariant::fromValue<void*>(reinterpret_cast<void*>(std::intptr_t{index})));
    item->setData(0, kKindRole, static_cast<int>(kind));
}

// An index of -1 selects nothing, as in the calls here; otherwise the row with that kind and index
// in the new results is selected after the refill.
void TfrmFuelMoving::FillList(EKind kind, int index) {
    {
        Helper::CUpdateGuard<QTreeWidget> frozen(lvMoving);
        m_Sites->Refresh();
        {
            const QSignalBlocker block(lvMoving);
            lvMoving->clear();
        }
        Device::CDataSession* raw = Doc().DataSession();
        Device::CDataSession* filtered = Doc().FilteredDataSession();
        QTreeWidgetItem* remembered = nullptr;
        const auto add = [&](EKind k, const Alg::CLeadingsList& found, std::vector<Alg::CLeadingInfo>& kept) {
            kept.clear();
            for (const Alg::CLeadingInfo& info : found) {
                // The row is made before its record is stored, so kept.size() is the index the
                // record is about to get. New items go to the end of the tree, which is why the
                // last top-level item is the one to remember; the pointer stays good through
                // SortRows, which moves items without copying them.
                AddRow(k, info, static_cast<int>(kept.size()), filtered);
                if (k == kind && static_cast<int>(kept.size()) == index)
                    remembered = lvMoving->topLevelItem(lvMoving->topLevelItemCount() - 1);
                kept.push_back(info);
            }
        };
        Alg::CLeadingsList leadings, discharges;
        if (raw && filtered) {
            Alg::CLeadingDetectAlg leading;
            leadings = leading.Detect(raw, filtered);
        }
        add(kFillUp, leadings, m_Leadings);
        if (raw && filtered) {
            Alg::CDischargeDetectAlg discharge;
            discharges = discharge.Detect(raw, filtered);
        }
        add(kDrain, discharges, m_Discharges);
        SortRows();
        if (remembered) Helper::SelectListItem(remembered);
    }
    QCoreApplication::processEvents();
}

// Volume sorts from large to small, the rest upwards. Every branch is strict, so equal rows are
// never before each other, as std::stable_sort demands; an unknown column finds all rows equal and
// leaves the order alone.
bool TfrmFuelMoving::RowBefore(int column, const SSortKey& x, const SSortKey& y) {
    switch (column) {
    case 0:
        if (x.Kind != y.Kind) return x.Kind < y.Kind;
        return x.From < y.From;
    case 1:
        if (x.From != y.From) return x.From < y.From;
        return x.To < y.To;
    case 2:
        return x.To < y.To;
    case 3:
        return x.Volume > y.Volume;
    case 4: {
        return Helper::CompareAnsiKeys(Helper::AnsiKey(x.Place), Helper::AnsiKey(y.Place)) < 0;
    }
    default:
        return false;
    }
}

bool TfrmFuelMoving::lvMovingCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const {
    const auto key = [this](const QTreeWidgetItem* row) {
        // Compares the records rather than the cells: 12.34 and 12.31 both read 12.3 but still
        // sort by size. Only the place has to come from the row's text.
        const Alg::CLeadingInfo& info = ItemInfo(row);
        return SSortKey{row->data(0, kKindRole).toInt(), info.FromTime.Val, info.ToTime.Val, info.Volume,
                        row->text(4).toStdString()};
    };
    return RowBefore(m_SortColumn, key(a), key(b));
}

void TfrmFuelMoving::SortRows() {
    // Taking the rows out drops the current item and the selection, so both are saved and
    // restored, with signals blocked to keep the selection handler from moving the document's
    // current point.
    const QSignalBlocker block(lvMoving);
    QTreeWidgetItem* current = lvMoving->currentItem();
    const QList<QTreeWidgetItem*> selected = lvMoving->selectedItems();
    std::vector<QTreeWidgetItem*> rows;
    while (lvMoving->topLevelItemCount() > 0) rows.push_back(lvMoving->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(),
                     [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return lvMovingCompare(a, b); });
    for (QTreeWidgetItem* row : rows) lvMoving->addTopLevelItem(row);
    if (current) lvMoving->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected) row->setSelected(true);
}

void TfrmFuelMoving::lvMovingColumnClick(int column) {
    m_SortColumn = column;
    SortRows();
}

int TfrmFuelMoving::PrintTo(QPagedPaintDevice& device) {
    // The usual 10 mm of the reports, or the printer's own margins where they are wider; the
    // device's default is a mere 10 points.
    const QMarginsF own = device.pageLayout().margins(QPageLayout::Millimeter);
    const qreal mm = 10;
    device.setPageMargins(QMarginsF(std::max(own.left(), mm), std::max(own.top(), mm), std::max(own.right(), mm),
                                    std::max(own.bottom(), mm)),
                          QPageLayout::Millimeter);
    QPainter painter(&device);
    const std::string heading = "Заправки и сливы для " + Views::CarName(Doc());
    QFont bold = painter.font();
    bold.setBold(true);
    bold.setUnderline(true);
    const QFont plain = painter.font();
    painter.setFont(bold);
    const int headingHeight = QFontMetrics(bold, &device).height();
    painter.drawText(0, QFontMetrics(bold, &device).ascent(), QString::fromStdString(heading));
    int y = static_cast<int>(headingHeight * 2.5);
    painter.setFont(plain);
    const QFontMetrics metrics(plain, &device);
    int pages = 1;
    for (int i = 0; i < lvMoving->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvMoving->topLevelItem(i);
        if (row->columnCount() < 2) continue;
        const QString place = row->text(4);
        const QString suffix = place.isEmpty() ? QString() : QString(" (%1)").arg(place);
        // One call with all the arguments, so a place name holding something like %2 is printed as
        // it is; chained calls would replace it.
        const QString line = QString("%1: с %2 по %3 объёмом %4%5")
                                 .arg(row->text(0), row->text(1), row->text(2), row->text(3), suffix);
        // Lines that no longer fit go on the next page rather than below its edge.
        if (y + metrics.height() > device.height()) {
            device.newPage();
            ++pages;
            y = 0;
        }
        // y is the top of the line while drawText wants the baseline, hence the ascent. With a
        // height of 20 on a page 100 high, a line at 80 still ends on 100 and fits; the next, at
        // 110, starts a new page at 0.
        painter.drawText(0, y + metrics.ascent(), line);
        y += static_cast<int>(metrics.height() * 1.5);
    }
    return pages;
}

void TfrmFuelMoving::Print() {
    std::unique_ptr<QPagedPaintDevice> device = Views::PrintDevice(this, "Заправки и сливы");
    if (!device) return;
    PrintTo(*device);
}
