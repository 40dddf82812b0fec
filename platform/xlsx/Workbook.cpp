/*
 * Keeps a workbook in memory as an ordered list of sheets, each a sparse map from (row, column) to
 * value, and translates between cell addresses and text. Cells are found by position and sheets by
 * a linear search for the exact name, which the adding of sheets also relies on to refuse doubles.
 * Bad arguments throw CError, while a missing cell or sheet is an ordinary result.
 */
#include "platform/xlsx/Workbook.h"

#include <algorithm>
#include <climits>

namespace Xlsx {

void CSheet::SetCell(int row, int column, const CValue& value)
{
    if (row < 1 || column < 1)
        throw CError("Неверный адрес ячейки");
    // An Empty value with border lines is stored, so it also counts in UsedRange and CellCount.
    if (value.IsEmpty() && value.Border == 0)
        m_Cells.erase({row, column});
    else
        m_Cells[{row, column}] = value;
}

CValue CSheet::Cell(int row, int column) const
{
    const auto it = m_Cells.find({row, column});
    return it == m_Cells.end() ? CValue{} : it->second;
}

bool CSheet::UsedRange(int& firstRow, int& firstColumn, int& rowCount, int& columnCount) const
{
    if (m_Cells.empty())
        return false;
    // SetCell admits only positions from 1, so the first cell replaces all four starting values.
    int r0 = INT_MAX, c0 = INT_MAX, r1 = 0, c1 = 0;
    for (const auto& [pos, value] : m_Cells) {
        r0 = std::min(r0, pos.first);
        r1 = std::max(r1, pos.first);
        c0 = std::min(c0, pos.second);
        c1 = std::max(c1, pos.second);
    }
    firstRow = r0;
    firstColumn = c0;
    rowCount = r1 - r0 + 1;
    columnCount = c1 - c0 + 1;
    return true;
}

std::vector<std::string> CWorkbook::SheetNames() const
{
    std::vector<std::string> names;
    for (const auto& s : m_Sheets)
        names.push_back(s->Name());
    return names;
}

bool CWorkbook::HasSheet(const std::string& name) const { return Sheet(name) != nullptr; }

CSheet* CWorkbook::Sheet(const std::string& name)
{
    for (const auto& s : m_Sheets)
        if (s->Name() == name)
            return s.get();
    return nullptr;
}

const CSheet* CWorkbook::Sheet(const std::string& name) const
{
    return const_cast<CWorkbook*>(this)->Sheet(name);
}

CSheet& CWorkbook::AddSheet(const std::string& name, const std::string& before, const std::string& after)
{
    // For an existing name the neighbours are not even looked up, so a missing one does not throw
    // here.
    if (CSheet* existing = Sheet(name))
        return *existing;
    if (name.empty())
        throw CError("Пустое имя листа");
    auto position = [this](const std::string& n) {
        for (std::size_t i = 0; i < m_Sheets.size(); ++i)
            if (m_Sheets[i]->Name() == n)
                return i;
        throw CError("Лист \"" + n + "\" не найден");
    };
    std::size_t at = m_Sheets.size();
    if (!before.empty())
        at = position(before);
    else if (!after.empty())
        at = position(after) + 1;
    // The position is known before the insert, so an unknown neighbour leaves the list unchanged.
    // Sheets sit behind unique_ptr: references handed out earlier survive the vector's growth,
    // until DeleteSheet.
    auto it = m_Sheets.insert(m_Sheets.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<CSheet>(name));
    return **it;
}

bool CWorkbook::DeleteSheet(const std::string& name)
{
    const auto it = std::find_if(m_Sheets.begin(), m_Sheets.end(), [&](const auto& s) { return s->Name() == name; });
    if (it == m_Sheets.end())
        return false;
    m_Sheets.erase(it);
    return true;
}

std::string ColumnName(int column)
{
    std::string name;
    while (column > 0) {
        // Letters run from 1 to 26 with no zero, hence the minus one: 28 gives B, then 1 gives A,
        // so "AB".
        const int rest = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

// The outputs are written only on success; on false the caller's row and column keep their values.
bool ParseCellRef(const std::string& ref, int& row, int& column)
{
    std::size_t i = 0;
    long long c = 0, r = 0;
    while (i < ref.size() && ref[i] == '$')
        ++i;
    const std::size_t letters = i;
    for (; i < ref.size(); ++i) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            break;
        c = c * 26 + (ch - 'A' + 1);
        // Checking at each letter also keeps c from overflowing on long text; 16384 is column XFD.
        // The row below is bounded the same way.
        if (c > 16384)
            return false;
    }
    if (i == letters)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    const std::size_t digits = i;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
        if (r > 1048576)
            return false;
    }
    if (i == digits || r < 1)
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(c);
    return true;
}

}  // namespace Xlsx
