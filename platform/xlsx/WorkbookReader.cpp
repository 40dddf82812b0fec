/*
 * Turns an .xlsx package into a CWorkbook by following the relationships from the package root to
 * the workbook part and from there to its sheets. The shared strings and cell styles are read
 * first, because cells refer to both by index. The sheets then pass one after another through a
 * streaming XML reader, sharing one context whose running totals bound the cells and text of the
 * whole book. Broken XML, bad references and exceeded limits throw CError, so a caller gets a
 * complete book or none; a missing relationship, string or style part counts as empty.
 */
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/XmlText.h"
#include "platform/xlsx/ZipPackage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QXmlStreamReader>

#include <charconv>
#include <map>
#include <set>
#include <vector>

namespace Xlsx {

namespace {

// One entry of a .rels part; ReadRels keys it by the relationship's Id, which the sheet elements
// of the workbook name.
struct CRelation {
    std::string Type;
    std::string Target;  // part name without a leading slash
};

std::string Str(QStringView v) { return v.toString().toStdString(); }

// Used on relationship types, whose URIs begin differently in the transitional and strict forms of
// the format but end alike.
bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A part name from a relationship target: absolute ("/xl/x.xml") or relative to the folder of
// the source part, with "." and ".." resolved.
std::string ResolvePart(const std::string& baseFolder, const std::string& target)
{
    // With the folder "xl/", the target "../media/a.xml" becomes "xl/../media/a.xml" and then
    // "media/a.xml".
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : baseFolder + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece == "..") {
            // A ".." above the package root is dropped.
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// Keeps the trailing slash, so a relative target can be appended as it is; a part in the root
// gives an empty folder.
std::string FolderOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name gives "_rels/.rels", the
// relationships of the package itself.
std::string RelsOf(const std::string& part)
{
    return FolderOf(part) + "_rels/" + part.substr(FolderOf(part).size()) + ".rels";
}

// The stream reader follows no external entity; a DTD is passed over and entity expansion is
// bounded by the reader's own limit.
void Check(const QXmlStreamReader& xml, const std::string& part)
{
    // Must follow each parsing loop: atEnd() is also true after an error, so without this a
    // malformed part would pass for a short one.
    if (xml.hasError())
        throw CError("Ошибка разбора части книги " + part + ": " + xml.errorString().toStdString());
}

std::map<std::string, CRelation> ReadRels(CZipReader& zip, const std::string& part, const CLimits& limits)
{
    std::map<std::string, CRelation> rels;
    const auto bytes = zip.Read(RelsOf(part), limits.MaxPartBytes);
    // A part without relationships has no .rels part, which is no error here.
    if (!bytes)
        return rels;
    // fromRawData does not copy, so the bytes must outlive the reader; the other parsers here
    // depend on the same.
    QXmlStreamReader xml(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const auto a = xml.attributes();
            // Links outside the package are never followed.
            if (a.value(QLatin1StringView("TargetMode")) == u"External")
                continue;
            // The target is resolved against the folder of the source part, not of the .rels part.
            // A repeated Id keeps the last entry.
            rels[Str(a.value(QLatin1StringView("Id")))] = {Str(a.value(QLatin1StringView("Type"))), ResolvePart(FolderOf(part), Str(a.value(QLatin1StringView("Target"))))};
        }
    }
    Check(xml, RelsOf(part));
    return rels;
}

// from_chars ignores the locale, so the decimal point is a dot everywhere. It takes neither
// leading blanks nor a plus sign, hence the skipping. Empty text, an out-of-range number or
// anything left behind the number gives false.
bool ParseDouble(const std::string& text, double& value)
{
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r'))
        ++b;
    if (b < e && *b == '+')
        ++b;
    const auto res = std::from_chars(b, e, value);
    return res.ec == std::errc() && res.ptr == e;
}

// Looks for a date or time letter outside quotes, escapes and brackets: "dd.mm.yy" is a date at
// its first letter, while "[Red]0.00" and a number followed by a quoted "m" are not.
bool IsDateFormatCode(const std::string& code)
{
    bool inQuote = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (inQuote) {
            inQuote = ch != '"';
            continue;
        }
        if (ch == '"') {
            inQuote = true;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;  // the next character is literal (or padding)
        } else if (ch == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string::npos)
                return false;
            const std::string inner = code.substr(i + 1, close - i - 1);
            // Elapsed time ([h], [mm], [ss]) is a time; colours and conditions are not.
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                                   inner[0] == 's' || inner[0] == 'S') &&
                inner.find_first_not_of("hHmMsS") == std::string::npos)
                return true;
            // Jumps over the whole bracket, or the d of [Red] would count as a day.
            i = close;
        } else {
            switch (ch) {
            case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y': case 'h': case 'H': case 's': case 'S':
                return true;
            default: break;
            }
        }
    }
    return false;
}

// Consulted only for ids that the styles part declares no format code for.
bool IsBuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Which cell style indexes show dates.
std::vector<bool> ReadDateStyles(const std::string& bytes, const std::string& part)
{
    // Codes and cell formats are collected first and matched after the loop, so the order of the
    // elements does not matter. The result is indexed by a cell's "s" attribute.
    std::map<int, std::string> formats;
    std::vector<int> xfFormats;
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // xf elements also occur in cellStyleXfs, which cells do not index; counting those would shift
    // the indexes.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                const auto a = xml.attributes();
                formats[a.value(QLatin1StringView("numFmtId")).toInt()] = Str(a.value(QLatin1StringView("formatCode")));
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                xfFormats.push_back(xml.attributes().value(QLatin1StringView("numFmtId")).toInt());
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    Check(xml, part);
    std::vector<bool> dates;
    for (const int id : xfFormats) {
        const auto custom = formats.find(id);
        dates.push_back(custom != formats.end() ? IsDateFormatCode(custom->second) : IsBuiltinDateFormat(id));
    }
    return dates;
}

// The text of an <si> or <is> element: its <t> pieces, phonetic runs left out. The reader is
// on the start element and ends on its end element.
std::string ReadRichText(QXmlStreamReader& xml)
{
    std::string text;
    // Counts open elements, starting with the <si> or <is> the reader stands on; zero means that
    // its own end tag was just read.
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) {
                // readElementText also consumes the end tag of <t>, so the loop never sees it and
                // the depth is lowered here.
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == u"rPh")
                --phonetic;
        }
    }
    return DecodeOoxmlEscapes(text);
}

std::vector<std::string> ReadSharedStrings(const std::string& bytes, const std::string& part, std::size_t maxStrings)
{
    std::vector<std::string> strings;
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            // Open passes the cell limit as maxStrings, so the table is bounded before any cell
            // uses it.
            if (strings.size() >= maxStrings)
                throw CError("Слишком много строк в книге");
            // An empty string is stored too, since cells name strings by their place in the table.
            strings.push_back(ReadRichText(xml));
        }
    }
    Check(xml, part);
    return strings;
}

// 1900 system: serials before 01.03.1900 count the 29.02.1900 that never was.
double FromSerial(double serial, bool date1904)
{
    // Day 0 of the 1904 system is 1904-01-01, which is 1462 days after 1899-12-30.
    if (date1904)
        return serial + 1462;
    // Serial 1 is 1900-01-01, day 2 after 1899-12-30, so it is raised by one; 61, the first of
    // March, already agrees. Serial 60, the day that never was, falls on 28.02.1900 like 59.
    // Values below 1 are times of day and stay.
    return serial >= 1 && serial < 60 ? serial + 1 : serial;
}

double DaysOfIsoDate(const std::string& text, bool& ok)
{
    // A full date and time is tried first, then a date alone, taken as midnight.
    // "1900-01-01T12:00:00" gives 2.5. The clock reading is used as written, with no conversion
    // between time zones.
    QDateTime dt = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(QString::fromStdString(text), Qt::ISODate), QTime(0, 0));
    ok = dt.isValid();
    if (!ok)
        return 0;
    const QDate epoch(1899, 12, 30);
    return static_cast<double>(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Shared by all sheets of one Open call. Cells and TextBytes refer to that call's totals, so the
// limits hold for the book and not per sheet; the referenced objects must outlive the context.
struct CReadContext {
    const std::vector<std::string>& Strings;
    const std::vector<bool>& DateStyles;
    bool Date1904;
    std::size_t& Cells;
    std::size_t MaxCells;
    std::size_t& TextBytes;
    std::size_t MaxTextBytes;
};

void ReadSheet(const std::string& bytes, const std::string& part, CSheet& sheet, CReadContext& ctx)
{
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The position last read; rows and cells without an address of their own are placed from it.
    int row = 0;
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            const auto r = xml.attributes().value(QLatin1StringView("r"));
            // Rows without a number follow the previous one.
            row = r.isEmpty() ? row + 1 : r.toInt();
            column = 0;
            // toInt gives 0 for text that is no number, so this catches that as well.
            if (row < 1 || row > 1048576)
                throw CError("Неверный номер строки в части " + part);
            continue;
        }
        if (xml.name() != u"c")
            continue;
        const auto a = xml.attributes();
        const std::string ref = Str(a.value(QLatin1StringView("r")));
        const std::string type = Str(a.value(QLatin1StringView("t")));
        const auto styleText = a.value(QLatin1StringView("s"));
        const int style = styleText.isEmpty() ? 0 : styleText.toInt();
        // Without a reference the cell goes right of the previous one: after C5 comes D5.
        int r = row, c = column + 1;
        if (!ref.empty() && !ParseCellRef(ref, r, c))
            throw CError("Неверный адрес ячейки " + ref + " в части " + part);
        // Reached by a cell with no reference before any row element.
        if (r < 1)
            r = 1;
        // An explicit reference wins over the row element, and the cells after it continue from
        // there.
        row = r;
        column = c;
        std::string v;
        bool hasV = false;
        std::string inlineText;
        bool hasInline = false;
        // Runs to the end tag of this cell. Each branch consumes its child element whole, so
        // nothing inside one can be taken for that end tag.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"c")
                break;
            if (xml.isStartElement()) {
                if (xml.name() == u"v") {
                    v = xml.readElementText().toStdString();
                    hasV = true;
                } else if (xml.name() == u"is") {
                    inlineText = ReadRichText(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();  // formulas and extensions: the cached value counts
                }
            }
        }
        CValue value;
        if (type == "s") {
            std::size_t index = 0;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), index);
            // Also catches an empty value and a book without a string table, where no index is
            // valid.
            if (!hasV || res.ec != std::errc() || index >= ctx.Strings.size())
                throw CError("Неверная ссылка на строку в ячейке " + ColumnName(c) + std::to_string(r));
            value = CValue::FromText(ctx.Strings[index]);
        } else if (type == "inlineStr") {
            value = CValue::FromText(hasInline ? inlineText : v);
        } else if (type == "str") {
            value = CValue::FromText(DecodeOoxmlEscapes(v));
        } else if (type == "b") {
            // Without a cached value the cell stays Empty and is not stored, as also happens for
            // dates and numbers.
            if (hasV)
                value = CValue::FromBool(v == "1" || v == "true");
        } else if (type == "e") {
            value = {CValue::Error, 0, v, {}};
        } else if (type == "d") {
            bool ok = false;
            const double days = DaysOfIsoDate(v, ok);
            // A date that cannot be read is kept as its text instead of failing the whole book.
            if (hasV && ok)
                value = CValue::FromDate(days);
            else if (hasV)
                value = CValue::FromText(v);
        } else if (hasV) {
            double number = 0;
            if (!ParseDouble(v, number))
                throw CError("Неверное число в ячейке " + ColumnName(c) + std::to_string(r));
            // Only the style tells a date from a number. With no style table, or an index outside
            // it, the value stays a plain number.
            const bool isDate = style >= 0 && static_cast<std::size_t>(style) < ctx.DateStyles.size() &&
                                ctx.DateStyles[static_cast<std::size_t>(style)];
            value = isDate ? CValue::FromDate(FromSerial(number, ctx.Date1904)) : CValue::FromNumber(number);
        }
        // Cells that carry only a style are skipped and do not count; an empty text has the kind
        // Text and does.
        if (!value.IsEmpty()) {
            if (++ctx.Cells > ctx.MaxCells)
                throw CError("Слишком много ячеек в книге");
            // Counted per cell and not per distinct string, as each cell holds its own copy: a
            // 1000-byte string used by 50 cells adds 50000. The check comes before the cell is
            // stored.
            ctx.TextBytes += value.Str.size();
            if (ctx.TextBytes > ctx.MaxTextBytes)
                throw CError("Текст ячеек книги больше " + std::to_string(ctx.MaxTextBytes >> 20) +
                             " МБ: книга не открыта");
            sheet.SetCell(r, c, value);
        }
    }
    Check(xml, part);
}

}  // namespace

CWorkbook CWorkbook::Open(const std::string& fileName, const CLimits& limits)
{
    // Comes first, since a binary workbook is not a zip package.
    if (IsXls(fileName))
        return OpenXls(fileName, limits);
    CZipReader zip(fileName);
    // Set before the first Read, so that the relationship parts count towards the total as well.
    zip.SetTotalLimit(limits.MaxTotalBytes);
    // Stays in force when the root relationships are missing or name no office document.
    std::string workbookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : ReadRels(zip, "", limits))
        if (EndsWith(rel.Type, "/officeDocument"))
            workbookPart = rel.Target;
    const auto workbookXml = zip.Read(workbookPart, limits.MaxPartBytes);
    if (!workbookXml)
        throw CError("Файл не является книгой .xlsx (нет части " + workbookPart + ")");

    struct CSheetRef {
        std::string Name, RelId;
    };
    std::vector<CSheetRef> sheetRefs;
    bool date1904 = false;
    {
        QXmlStreamReader xml(QByteArray::fromRawData(workbookXml->data(), static_cast<qsizetype>(workbookXml->size())));
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1StringView("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                CSheetRef ref;
                // Compares local names, so the relationship id is found whatever its namespace
                // prefix; sheetId is a different name and is passed over.
                for (const auto& attr : xml.attributes()) {
                    if (attr.name() == u"name")
                        ref.Name = Str(attr.value());
                    else if (attr.name() == u"id")
                        ref.RelId = Str(attr.value());
                }
                sheetRefs.push_back(ref);
                if (static_cast<int>(sheetRefs.size()) > limits.MaxSheets)
                    throw CError("Слишком много листов в книге");
            }
        }
        Check(xml, workbookPart);
    }

    const auto rels = ReadRels(zip, workbookPart, limits);
    std::vector<std::string> strings;
    std::vector<bool> dateStyles;
    // Must finish before the sheets are read, since their cells look up strings and date styles by
    // index. If either part is absent its table stays empty.
    for (const auto& [id, rel] : rels) {
        if (EndsWith(rel.Type, "/sharedStrings")) {
            if (const auto bytes = zip.Read(rel.Target, limits.MaxPartBytes))
                strings = ReadSharedStrings(*bytes, rel.Target, limits.MaxCells);
        } else if (EndsWith(rel.Type, "/styles")) {
            if (const auto bytes = zip.Read(rel.Target, limits.MaxPartBytes))
                dateStyles = ReadDateStyles(*bytes, rel.Target);
        }
    }

    CWorkbook book;
    std::size_t cells = 0;
    std::size_t textBytes = 0;
    CReadContext ctx{strings, dateStyles, date1904, cells, limits.MaxCells, textBytes, limits.MaxTextBytes};
    std::set<std::string> names;
    for (const CSheetRef& ref : sheetRefs) {
        // AddSheet returns the existing sheet for a known name, so a repeated one would pour two
        // sheets into one.
        if (ref.Name.empty() || !names.insert(ref.Name).second)
            throw CError("Неверное имя листа в книге");
        // Added before its type is looked at, so a chart sheet keeps its place in the order as an
        // empty sheet.
        CSheet& sheet = book.AddSheet(ref.Name);
        const auto rel = rels.find(ref.RelId);
        // Chart sheets and dialog sheets have no cells.
        if (rel == rels.end() || !EndsWith(rel->second.Type, "/worksheet"))
            continue;
        const auto bytes = zip.Read(rel->second.Target, limits.MaxPartBytes);
        // Unlike strings or styles, a worksheet part that is named but absent fails the whole
        // read.
        if (!bytes)
            throw CError("В книге нет листа " + ref.Name);
        ReadSheet(*bytes, rel->second.Target, sheet, ctx);
    }
    return book;
}

}  // namespace Xlsx
