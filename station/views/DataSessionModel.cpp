/*
 * Serves the raw data table straight from the points of two sessions, which it points to but
 * doesn't own. Reset walks both series once and builds the lookups: vectors indexed by row for the
 * plain points, and maps keyed by id for the filtered ones. Text then joins the two by id whenever
 * a cell is asked for, and data, flags and setData build on the same row numbers. Edited values
 * leave through OnEdit, while engine ticks stay in the model until the next Reset.
 */
#include "station/views/DataSessionModel.h"

#include "domain/measurement/DataSession.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/UserNumber.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <cstdio>

namespace Views {

namespace {

// The order must match the cases in Text, since both go by column number. An entry too few would
// leave a null pointer at the end.
const char* const kHeaders[CDataSessionModel::kColumns] = {
    "Дата/время", "Уровень 1, л", "Уровень 2, л", "Путь, м", "Двигатель", "Ненорм. уровень 1, уе",
    "Ненорм. уровень 2, уе", "Общий уровень, л", "Фильтр. уровень, л", "Напряжение зажигания, уе",
    "Температура, град", "Топливозаправщик, л", "Тахометр, об/мин", "ДРТ, л", "Скорость, км/ч",
    "Расход на 100 км, л", "Расход на моточас, л", "Широта (фильтр/нефильтр)", "Долгота (фильтр/нефильтр)",
    "Высота, м", "HDOP", "Спутники", "Время получения данных"};

QString Picture(const char* picture, double value) {
    return QString::fromStdString(Helper::UserNumber(picture, value));
}

QString General(double value) {
    return Picture("", value);
}

}  // namespace

CDataSessionModel::CDataSessionModel(QObject* parent) : QAbstractTableModel(parent) {}

// The vectors filled here share one row index and must grow together. Either session may be null:
// without the plain one only the empty last row remains, without the filtered one its columns have
// no values.
void CDataSessionModel::Reset(Device::CDataSession* raw, Device::CDataSession* filtered) {
    beginResetModel();
    m_Raw.clear();
    m_ShowDate.clear();
    m_Filtered.clear();
    m_RowOfId.clear();
    m_EngineTicked.clear();
    if (raw) {
        // Lies below any real day, so the first row always shows its date.
        double lastDay = -1e300;
        for (auto it = raw->Begin(); it != raw->End(); ++it) {
            // The whole part is the day: 45000.25 and 45000.75 both give 45000, so the second of
            // them shows its time only.
            const double day = std::floor(it->Time().Val);
            m_ShowDate.push_back(day != lastDay);
            lastDay = day;
            // The size before the push is this point's row. With a repeated id, emplace keeps the
            // first row.
            m_RowOfId.emplace(it->Id(), static_cast<int>(m_Raw.size()));
            m_Raw.push_back(&*it);
        }
        m_EngineTicked.assign(m_Raw.size(), false);
    }
    if (filtered) {
        bool first = true;
        double prev = 0;
        for (auto it = filtered->Begin(); it != filtered->End(); ++it) {
            // The first point has no predecessor, so it gets its own level and is marked First.
            // With levels 50 and 48, the second point's PrevLevel is 50.
            if (first) prev = it->Level();
            m_Filtered[it->Id()] = SFiltered{&*it, prev, first};
            prev = it->Level();
            first = false;
        }
    }
    endResetModel();
}

int CDataSessionModel::RowId(int row) const {
    return row >= 0 && row < static_cast<int>(m_Raw.size()) ? m_Raw[static_cast<std::size_t>(row)]->Id() : 0;
}

int CDataSessionModel::RowOfId(int id) const {
    auto found = m_RowOfId.find(id);
    return found == m_RowOfId.end() ? -1 : found->second;
}

int CDataSessionModel::rowCount(const QModelIndex& parent) const {
    // The extra row is the empty one at the end, so row numbers run one past the valid indexes of
    // m_Raw. Cells have no children, hence 0 for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(m_Raw.size()) + 1;
}

int CDataSessionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Takes the coordinate in minutes of arc and takes the hemisphere from its sign: 3345.25 is 55
// degrees and 45.25 minutes, giving N55'45.2500 as a latitude.
QString CDataSessionModel::CoordText(double minutes, bool latitude, bool valid) {
    if (!valid) return "неиз.";
    const char* letter = latitude ? (minutes > 0 ? "N" : "S") : (minutes > 0 ? "E" : "W");
    const double v = std::fabs(minutes);
    // Cuts the fraction instead of rounding it, as the whole minutes are cut too; rounding
    // 59.99996 to four digits would need a carry into the degrees.
    const long long tenThousandths = static_cast<long long>(v * 10000) % 10000;
    char text[64];
    std::snprintf(text, sizeof text, "%s%d'%02d.%04lld", letter, static_cast<int>(v / 60),
                  static_cast<int>(std::fmod(v, 60.0)), tenThousandths);
    return QString::fromLatin1(text);
}

QString CDataSessionModel::FilteredCoordText(double filtered, double plain, bool latitude, bool valid) {
    if (!valid) return "неиз.";
    // Compares the numbers, not the texts, so a star can appear even where both texts show the
    // same digits.
    return (std::fabs(filtered - plain) >= 1e-12 ? "*" : "") + CoordText(filtered, latitude, true);
}

QString CDataSessionModel::Text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(m_Raw.size())) return {};
    const Device::CDeviceData& p = *m_Raw[static_cast<std::size_t>(row)];
    auto found = m_Filtered.find(p.Id());
    // Null when the filtered series lacks this id; the cases below then leave the cell blank or,
    // for coordinates, show it as unknown.
    const SFiltered* f = found == m_Filtered.end() ? nullptr : &found->second;
    switch (column) {
    case 0:
        return QString::fromStdString(
            Helper::FormatDateTime(m_ShowDate[static_cast<std::size_t>(row)] ? "dd.mm.yy hh:nn:ss" : "hh:nn:ss", p.Time()));
    case 1: return Picture("0.##", p.Level1());
    case 2: return Picture("0.##", p.Level2());
    case 3: return Picture("0.##", p.Path());
    case 4: return p.Engine() ? "включен" : "выключен";
    case 5: return Picture("0", p.RawValue(0));
    case 6: return Picture("0", p.RawValue(1));
    case 7: return Picture("0.##", p.Level());
    case 8: return f ? Picture("0.##", f->Point->Level()) : QString();
    case 9: return Picture("0", p.RawValue(8));
    case 10: return p.IsTemperatureValid() ? General(p.Temperature()) : QString("неиз.");
    case 11: return General(p.GasLeading());
    case 12: return f ? Picture("0.#", f->Point->Tachograph()) : QString();
    case 13: return f ? Picture("0.###", f->Point->FuelRate()) : QString();
    case 14: return f ? Picture("0.##", f->Point->Speed()) : QString();
    case 15:
        // Blank without a previous level to compare with, or without distance to divide by. The
        // negated test also catches a path that is not a number.
        if (!f || f->First || !(f->Point->Path() > 0)) return {};
        // From litres per km to litres per 100 km: 0.25 becomes 25.
        return Picture("0.##", f->Point->CostPerKm(f->PrevLevel) * 100);
    case 16:
        if (!f || f->First) return {};
        return Picture("0.##", f->Point->CostPerHour(f->PrevLevel));
    case 17:
    case 18: {
        const bool lat = column == 17;
        const double plain = lat ? p.Latitude() : p.Longitude();
        const QString plainText = CoordText(plain, lat, p.IsValidGPS());
        // Each half goes by its own point's GPS validity, so one can read as unknown while the
        // other shows a position.
        const QString filteredText =
            f ? FilteredCoordText(lat ? f->Point->Latitude() : f->Point->Longitude(), plain, lat, f->Point->IsValidGPS())
              : QString("неиз.");
        return QString("%1 (%2)").arg(filteredText, plainText);
    }
    case 19: {
        if (!p.IsHeightValid()) return "неиз.";
        return Picture("0.0", p.Height());  // the user's separator, as the other columns
    }
    case 20: return Picture("0", p.HDOP());
    case 21: return Picture("0", p.Sattelites());
    case 22:
        if (!p.HasRecvDate()) return "неиз.";
        // The date is added only when the data arrived on another day than the point's own.
        return QString::fromStdString(Helper::FormatDateTime(
            std::floor(p.RecvDate().Val) == std::floor(p.Time().Val) ? "hh:nn:ss" : "dd.mm.yy hh:nn:ss", p.RecvDate()));
    default:
        return {};
    }
}

QVariant CDataSessionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The editor opens with the same text the cell shows, in the user's number format.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(index.row(), index.column());
    const std::size_t row = static_cast<std::size_t>(index.row());
    // The row test keeps the empty last row without a box; it has no entry in either vector.
    if (role == Qt::CheckStateRole && index.column() == kEngineColumn && row < m_Raw.size())
        return m_Raw[row]->Engine() != m_EngineTicked[row] ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (!IsOrdinary(index.column())) {
        if (role == Qt::BackgroundRole) return QGuiApplication::palette().button();
        // Black on the fixed colour whether or not the cell can be used.
        if (role == Qt::ForegroundRole) return QGuiApplication::palette().buttonText();
    }
    return {};
}

QVariant CDataSessionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The row headers, by which the user sizes rows, count the points.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole && section >= 0 && section < PointRows() ? QVariant(section + 1) : QVariant();
    if (role == Qt::DisplayRole && section >= 0 && section < kColumns) return QString::fromUtf8(kHeaders[section]);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter | Qt::TextWordWrap);
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags CDataSessionModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const bool point = index.row() < PointRows();
    if (IsOrdinary(index.column())) {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (m_Editable && point) flags |= Qt::ItemIsEditable;
        return flags;
    }
    // Fixed cells: the time stays usable for the fixed column's clicks; the engine's box only
    // where cells can be edited; the rest takes no part.
    if (index.column() == 0) return Qt::ItemIsEnabled;
    if (index.column() == kEngineColumn && m_Editable && point) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::NoItemFlags;
}

bool CDataSessionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::CheckStateRole) {
        // Goes through flags, which offer the box only on point rows while editing is on, so the
        // indexing below stays within both vectors.
        if (!(flags(index) & Qt::ItemIsUserCheckable)) return false;
        // Shown only: the engine's state is what the tracker measured, and nothing stores it.
        const std::size_t row = static_cast<std::size_t>(index.row());
        // Keeps only the difference from the measured state: checking the box of a stopped engine
        // stores true, and unchecking it again stores false.
        m_EngineTicked[row] = (value.toInt() == Qt::Checked) != m_Raw[row]->Engine();
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    // The text goes out unparsed, and true means only that the edit was accepted here. The cell
    // keeps showing what the point holds, since Text reads it from there.
    if (OnEdit) OnEdit(index.column(), index.row(), value.toString());
    return true;
}

}  // namespace Views
