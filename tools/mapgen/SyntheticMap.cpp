#include "tools/mapgen/SyntheticMap.h"

#include "platform/system/Exception.h"
#include "domain/geocanvas/MapFile.h"
#include "platform/ini/IniFile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace MapGen {

namespace {

constexpr double kMetresPerMinute = 1852.0;

// The image size that gives the area `metres` metres per pixel across its middle latitude.
void SizeFor(GPS::CMapInfo& info, double metres) {
    const double midLat = (info.North + info.South) / 2 * M_PI / 10800.0;
    info.Width = static_cast<int>(std::lround((info.East - info.West) * kMetresPerMinute * std::cos(midLat) / metres));
    info.Height = static_cast<int>(std::lround((info.North - info.South) * kMetresPerMinute / metres));
}

}  // namespace

std::vector<CMapSpec> ShippedMaps() {
    std::vector<CMapSpec> maps(2);
    // 100 m a pixel: sharp from the 10 km scale up.
    maps[0].FileName = "region.gps";
    maps[0].Caption = "Московская область";
    maps[0].Info.Name = "Московская область";
    maps[0].Info.West = 2160;   // 36 E
    maps[0].Info.East = 2880;   // 48 E: the sample day drives some 550 minutes east
    // Two degrees of latitude around the sample day's: at 100 m a pixel every degree more costs a
    // new database some 11 megapixels to store.
    maps[0].Info.South = 3300;  // 55 N
    maps[0].Info.North = 3420;  // 57 N
    SizeFor(maps[0].Info, 100);
    maps[0].Info.Grid = true;
    maps[0].Seed = 7;
    // 10 m a pixel: sharp from the 1 km scale up, around the sample day's start.
    maps[1].FileName = "city.gps";
    maps[1].Caption = "Москва и окрестности";
    maps[1].Info.Name = "Москва и окрестности";
    maps[1].Info.West = 2238;   // 37.3 E
    maps[1].Info.East = 2286;   // 38.1 E
    maps[1].Info.South = 3330;  // 55.5 N
    maps[1].Info.North = 3360;  // 56 N
    SizeFor(maps[1].Info, 10);
    maps[1].Info.Grid = true;
    maps[1].Seed = 11;
    return maps;
}

QImage DrawMap(const CMapSpec& spec, std::vector<GPS::CMapPlace>* places) {
    const GPS::CMapInfo& info = spec.Info;
    QImage image(info.Width, info.Height, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xEF, 0xE6));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    std::mt19937 rnd(spec.Seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
    const double w = info.Width, h = info.Height;
    // Lines and letters keep their pixel size whatever the image's size, so that the map reads
    // well at one view pixel a map pixel; the number of things grows with the area instead.
    const double area = w * h;
    auto count = [&](double perMegapixel, int least) {
        return std::max(least, static_cast<int>(area / 1e6 * perMegapixel));
    };

    // Woods and fields.
    const int blobs = count(6, 40);
    for (int i = 0; i < blobs; ++i) {
        const QPointF c(uni(0, w), uni(0, h));
        QPainterPath blob;
        const double r = uni(40, 160);
        blob.moveTo(c + QPointF(r, 0));
        for (int k = 1; k <= 12; ++k) {
            const double a = k * M_PI / 6, rr = r * uni(0.7, 1.2);
            blob.lineTo(c + QPointF(rr * std::cos(a), rr * std::sin(a)));
        }
        p.fillPath(blob, i % 3 ? QColor(0xC8, 0xE0, 0xB4) : QColor(0xEA, 0xE6, 0xC0));
    }
    // Rivers.
    p.setPen(QPen(QColor(0x7F, 0xB2, 0xE5), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const int rivers = std::max(3, static_cast<int>(w / 1500));
    for (int i = 0; i < rivers; ++i) {
        QPainterPath river;
        double x = uni(0, w), y = 0;
        river.moveTo(x, y);
        while (y < h) {
            y += 40;
            x += uni(-30, 30);
            river.lineTo(x, y);
        }
        p.drawPath(river);
    }
    // Towns joined by roads.
    std::vector<QPointF> towns;
    // About four towns in a window at the map's own scale, so that any view of it has names to read.
    const int townCount = count(8, 14);
    for (int i = 0; i < townCount; ++i) towns.emplace_back(uni(0.02 * w, 0.98 * w), uni(0.02 * h, 0.98 * h));
    std::vector<double> radius;
    for (std::size_t i = 0; i < towns.size(); ++i) radius.push_back(uni(8, 22));
    // Streets around each town, drawn first so that the roads run over them.
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 2));
    for (std::size_t i = 0; i < towns.size(); ++i) {
        const double r = radius[i] * 3;
        for (double d = -r; d <= r; d += 12) {
            p.drawLine(towns[i] + QPointF(-r, d), towns[i] + QPointF(r, d));
            p.drawLine(towns[i] + QPointF(d, -r), towns[i] + QPointF(d, r));
        }
    }
    // Each town to its nearest towns: roads that stay within the map's scale.
    auto nearest = [&](std::size_t i, int k) {
        std::vector<std::size_t> order(towns.size());
        for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
        std::partial_sort(order.begin(), order.begin() + std::min<std::size_t>(order.size(), k + 1), order.end(),
                          [&](std::size_t a, std::size_t b) {
                              const QPointF da = towns[a] - towns[i], db = towns[b] - towns[i];
                              return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
                          });
        return std::vector<std::size_t>(order.begin() + 1, order.begin() + std::min<std::size_t>(order.size(), k + 1));
    };
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
    for (std::size_t i = 0; i < towns.size(); ++i)
        for (std::size_t j : nearest(i, 3)) p.drawLine(towns[i], towns[j]);
    p.setPen(QPen(QColor(0xE8, 0x9A, 0x3C), 4, Qt::SolidLine, Qt::RoundCap));
    for (std::size_t i = 0; i < towns.size(); i += 3)
        for (std::size_t j : nearest(i, 1)) p.drawLine(towns[i], towns[j]);
    // Town squares; their names and the grid are the library's to draw, at the view's scale.
    p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
    p.setBrush(QColor(0xE4, 0xDC, 0xD4));
    for (std::size_t i = 0; i < towns.size(); ++i) p.drawEllipse(towns[i], radius[i] * 0.6, radius[i] * 0.6);
    if (places) {
        places->clear();
        for (std::size_t i = 0; i < towns.size(); ++i)
            places->push_back({info.North - towns[i].y() / h * (info.North - info.South),
                               info.West + towns[i].x() / w * (info.East - info.West),
                               fmt::format("Посёлок {}", i + 1)});
    }
    p.end();
    return image;
}

void WriteMapFolder(const std::string& folder, const std::vector<CMapSpec>& maps) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    std::string cfg = "[\\]\n";
    cfg += fmt::format("MapFileCount={}\n", maps.size());
    int index = 0;
    int id = 100;
    for (const CMapSpec& spec : maps) {
        GPS::CMapInfo info = spec.Info;
        const QImage image = DrawMap(spec, &info.Places);
        GPS::CMapFile::Write((fs::path(folder) / spec.FileName).string(), info, image);
        cfg += fmt::format("MapFile{}=\"{}\",{},{},0\n", index++, spec.Caption, spec.FileName, id++);
    }
    const fs::path cfgPath = fs::path(folder) / "GpsMaps.cfg";
    std::ofstream out(cfgPath, std::ios::binary | std::ios::trunc);
    out << cfg;
    out.close();
    if (!out) throw System::Exception("Unable to write " + cfgPath.string());
}

}  // namespace MapGen
