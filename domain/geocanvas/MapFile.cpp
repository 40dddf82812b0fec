/*
 * Loads a map from a ZIP archive holding map.ini and map.png, writes such an archive, and cuts a
 * picture into a pyramid of PNG tiles. Reading goes from cheap to costly: the archive is opened,
 * the settings are parsed and range-checked, the PNG header is measured, and only then are pixels
 * decoded. Each refusal in the file's contents leaves through one helper that throws, so a caller
 * gets a complete map or an exception. Writing and tiling share the in-memory PNG encoder.
 */
#include "domain/geocanvas/MapFile.h"

#include "foundation/Except/HandledError.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "platform/system/Exception.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/ZipPackage.h"

#include <QBuffer>
#include <QImageReader>


#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

namespace GPS {

namespace {

// A refused map file is the operator's file, not a fault of the program: no trap report.
[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    // Only the file name goes into the message, without its folders.
    throw Except::EHandledError(fmt::format("Файл карты {}: {}", std::filesystem::path(path).filename().string(), reason),
                                Except::EHandledKind::FileRead);
}

// The bytes of one entry, refused when it is missing, above the limit (declared or inflated),
// or damaged.
std::string ReadEntry(const std::string& path, Zip::CReader& zip, const char* name, long long limit) {
    try {
        std::optional<std::string> bytes = zip.Read(name, static_cast<std::size_t>(limit));
        if (!bytes) Fail(path, fmt::format("нет {}", name));
        // The move is spelled out because *bytes is not a plain local variable, so returning it
        // would otherwise copy the whole entry.
        return std::move(*bytes);
    } catch (const Zip::CError& e) {
        if (e.Kind == Zip::CError::TooLarge) Fail(path, fmt::format("{} больше допустимого", name));
        Fail(path, fmt::format("повреждён {}", name));
    }
}

double Number(const std::string& path, const Ini::CIniFile& ini, const char* key) {
    const auto text = ini.Value("Map", key);
    if (!text || text->empty()) Fail(path, fmt::format("нет ключа {}", key));
    double value = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. It stops at
    // the first character it cannot use, hence the comparison of end: "12abc" is refused. It also
    // accepts "inf" and "nan", which isfinite turns away.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
        Fail(path, fmt::format("ключ {} не число", key));
    return value;
}

// Turns a comma-separated list into ascending scales without duplicates: "200, 100,,100" gives
// 100, 200. Empty items are skipped, so empty text gives an empty list, while an item that is not
// a positive finite number refuses the file.
std::vector<double> ParseScales(const std::string& path, const std::string& text) {
    std::vector<double> scales;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(pos, comma - pos);
        // For an item of spaces alone the search returns npos and this erase clears it; in the
        // next line npos + 1 wraps to 0, which is harmless on an empty string.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) {
            double value = 0;
            const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
            if (ec != std::errc() || end != item.data() + item.size() || !(value > 0) || !std::isfinite(value))
                Fail(path, "ключ Scales не список чисел");
            scales.push_back(value);
        }
        pos = comma + 1;
    }
    std::sort(scales.begin(), scales.end());
    // unique drops only neighbouring equals, so the sort has to come first.
    scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
    return scales;
}

// "latitude,longitude,name": minutes of arc with a decimal point; the name may hold commas.
CMapPlace ParsePlace(const std::string& path, const std::string& key, const std::string& text) {
    CMapPlace place;
    const std::size_t first = text.find(',');
    // With no first comma, second becomes npos too, so one test below covers both missing commas,
    // and short-circuiting keeps number() from being called with npos as an offset.
    const std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    auto number = [&](std::size_t from, std::size_t to, double& value) {
        const auto [end, ec] = std::from_chars(text.data() + from, text.data() + to, value);
        return ec == std::errc() && end == text.data() + to && std::isfinite(value);
    };
    // For "3345,2266.5,Rostov, port" first is 4 and second is 11, so the name is "Rostov, port".
    // An empty name is refused.
    if (second == std::string::npos || !number(0, first, place.Latitude) ||
        !number(first + 1, second, place.Longitude) || second + 1 >= text.size())
        Fail(path, fmt::format("ключ {} раздела Places не место", key));
    place.Name = text.substr(second + 1);
    return place;
}

// Encodes in memory. An image that cannot be saved, such as a null one, ends in an exception and
// not in empty bytes.
std::string PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw System::Exception("PNG encoding failed");
    return bytes.toStdString();
}

}  // namespace

CMapFile CMapFile::Read(const std::string& path) {
    // A name listed but not there is not a damaged archive: say which it is.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) Fail(path, "файл не найден");
    // An optional lets the reader be constructed inside the try, where a failure to open gets its
    // own message, and still live on for both entries below.
    std::optional<Zip::CReader> zip;
    try {
        zip.emplace(path);
    } catch (const Zip::CError&) {
        Fail(path, "не является файлом карты (ZIP)");
    }

    const Ini::CIniFile ini = Ini::CIniFile::Parse(ReadEntry(path, *zip, "map.ini", MaxIniBytes));
    CMapFile file;
    const double format = Number(path, ini, "Format");
    if (format != FormatVersion) Fail(path, fmt::format("неизвестный формат {}", format));
    const auto name = ini.Value("Map", "Name");
    if (!name || name->empty()) Fail(path, "нет ключа Name");
    file.Info.Name = *name;
    file.Info.West = Number(path, ini, "West");
    file.Info.East = Number(path, ini, "East");
    file.Info.North = Number(path, ini, "North");
    file.Info.South = Number(path, ini, "South");
    // Bounds are minutes of arc: 180 * 60 = 10800 and 90 * 60 = 5400. West must be strictly less
    // than East, so a map spanning the 180th meridian is refused.
    if (!(file.Info.West < file.Info.East) || !(file.Info.South < file.Info.North) || file.Info.West < -10800 ||
        file.Info.East > 10800 || file.Info.South < -5400 || file.Info.North > 5400)
        Fail(path, "неверные границы карты");
    if (const auto scales = ini.Value("Map", "Scales")) file.Info.Scales = ParseScales(path, *scales);
    if (const auto grid = ini.Value("Map", "Grid")) file.Info.Grid = *grid == "1";
    for (const std::string& key : ini.Keys("Places"))
        file.Info.Places.push_back(ParsePlace(path, key, *ini.Value("Places", key)));

    const std::string png = ReadEntry(path, *zip, "map.png", MaxPngBytes);
    // The size from the header chunk, before the decoder allocates anything.
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A PNG starts with 8 signature bytes, then a 4-byte chunk length, the type at 12, the width
    // at 16 and the height at 20. That takes 24 bytes, the least be32(20) needs.
    if (png.size() < 24 || png.compare(0, 8, reinterpret_cast<const char*>(signature), 8) != 0 ||
        png.compare(12, 4, "IHDR") != 0)
        Fail(path, "map.png не является изображением PNG");
    // Big-endian, as PNG stores it: 00 00 04 00 gives 1024. The casts to unsigned char stop bytes
    // from 0x80 up being sign-extended where char is signed.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned long long>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    const unsigned long long width = be32(16), height = be32(20);
    if (width == 0 || height == 0) Fail(path, "map.png не является изображением PNG");
    // Both limits are needed: 16384 x 16384 passes the side test but has over 268 million pixels.
    if (width > MaxSide || height > MaxSide || width * height > static_cast<unsigned long long>(MaxPixels))
        Fail(path, fmt::format("изображение {}x{} больше допустимого", width, height));
    // fromRawData does not copy, so png must outlive the buffer and the reader.
    QByteArray bytes = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // The limit is in megabytes at four bytes a pixel: 400,000,000 / 1,048,576 is 381, plus 16
    // makes 397. The setter is static in Qt, so it holds for the whole process.
    reader.setAllocationLimit(static_cast<int>(MaxPixels * 4 / (1024 * 1024)) + 16);
    if (!reader.read(&file.Image)) Fail(path, "map.png повреждён");
    file.Info.Width = file.Image.width();
    file.Info.Height = file.Image.height();
    return file;
}

void CMapFile::Write(const std::string& path, const CMapInfo& info, const QImage& image) {
    std::string ini = "[Map]\n";
    // fmt prints a double in the shortest form that reads back to the same value, so Number()
    // recovers the exact bounds.
    ini += fmt::format("Format={}\nName={}\nWest={}\nEast={}\nNorth={}\nSouth={}\n", FormatVersion, info.Name,
                       info.West, info.East, info.North, info.South);
    if (!info.Scales.empty()) {
        std::string list;
        for (double s : info.Scales) list += (list.empty() ? "" : ",") + fmt::format("{}", s);
        ini += "Scales=" + list + "\n";
    }
    if (info.Grid) ini += "Grid=1\n";
    if (!info.Places.empty()) {
        ini += "[Places]\n";
        for (std::size_t i = 0; i < info.Places.size(); ++i)
            ini += fmt::format("Place{}={},{},{}\n", i + 1, info.Places[i].Latitude, info.Places[i].Longitude,
                               info.Places[i].Name);
    }
    // Encoded before the archive is opened, so an encoding failure leaves the target path
    // untouched.
    const std::string png = PngBytes(image);
    try {
        Zip::CWriter zip(path);
        zip.Add("map.ini", ini);
        zip.Add("map.png", png);
        zip.Close();
    } catch (const Zip::CError&) {
        throw System::Exception("Unable to write " + path);
    }
}

void StopMapStepAtTheEnd() {
    // Throwing unwinds the caller, so its partly built results are dropped.
    if (SystemHelper::EndBegun()) throw System::Exception("Программа закрывается: карта не сохранена");
}

// Tiles come out ordered by level, then row, then column. The level count goes to levels unless
// that is null.
std::vector<CMapTile> BuildTiles(const QImage& source, int* levels) {
    std::vector<CMapTile> tiles;
    QImage level = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    int n = 0;
    for (;; ++n) {
        // Edge tiles are cut to what remains, not padded: an image two and a half tiles wide gives
        // three columns, the last half as wide.
        for (int row = 0; row * CMap::TileSize < level.height(); ++row)
            for (int col = 0; col * CMap::TileSize < level.width(); ++col) {
                StopMapStepAtTheEnd();
                tiles.push_back(
                    {n, row, col,
                     PngBytes(level.copy(col * CMap::TileSize, row * CMap::TileSize,
                                         std::min(CMap::TileSize, level.width() - col * CMap::TileSize),
                                         std::min(CMap::TileSize, level.height() - row * CMap::TileSize)))});
            }
        // Tested after the cutting, so an image that fits one tile still gets its level 0.
        if (level.width() <= CMap::TileSize && level.height() <= CMap::TileSize) break;
        // Rounding up keeps a side from reaching zero: 5 becomes 3, then 2, then 1.
        level = level.scaled((level.width() + 1) / 2, (level.height() + 1) / 2, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    // The break skips the increment, so n is still the last level's index.
    if (levels) *levels = n + 1;
    return tiles;
}

}  // namespace GPS
