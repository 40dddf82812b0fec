#include "tools/mapgen/SyntheticMap.h"

#include "platform/system/Exception.h"
#include "domain/geocanvas/MapFile.h"
#include "platform/ini/IniFile.h"

#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace MapGen {

std::vector<CMapSpec> ShippedMaps() {
    std::vector<CMapSpec> maps(2);
    maps[0].FileName = "region.gps";
    maps[0].Caption = "Московская область";
    maps[0].Info.Name = "Московская область";
    maps[0].Info.West = 2160;   // 36 E
    maps[0].Info.East = 2880;   // 48 E: the sample day drives some 550 minutes east
    maps[0].Info.South = 3240;  // 54 N
    maps[0].Info.North = 3480;  // 58 N
    maps[0].Info.Width = 2000;
    maps[0].Info.Height = 1190;
    maps[0].Seed = 7;
    maps[1].FileName = "city.gps";
    maps[1].Caption = "Москва и окрестности";
    maps[1].Info.Name = "Москва и окрестности";
    maps[1].Info.West = 2220;   // 37 E
    maps[1].Info.East = 2310;   // 38.5 E
    maps[1].Info.South = 3300;  // 55 N
    maps[1].Info.North = 3390;  // 56.5 N
    maps[1].Info.Width = 1400;
    maps[1].Info.Height = 2500;
    maps[1].Seed = 11;
    return maps;
}

QImage DrawMap(const CMapSpec& spec) {
    const GPS::CMapInfo& info = spec.Info;
    QImage image(info.Width, info.Height, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xEF, 0xE6));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    std::mt19937 rnd(spec.Seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rnd); };
    const double w = info.Width, h = info.Height;
    const double scale = std::sqrt(w * h) / 1500.0;

    // Woods and fields.
    for (int i = 0; i < 40; ++i) {
        const QPointF c(uni(0, w), uni(0, h));
        QPainterPath blob;
        const double r = uni(30, 120) * scale;
        blob.moveTo(c + QPointF(r, 0));
        for (int k = 1; k <= 12; ++k) {
            const double a = k * M_PI / 6, rr = r * uni(0.7, 1.2);
            blob.lineTo(c + QPointF(rr * std::cos(a), rr * std::sin(a)));
        }
        p.fillPath(blob, i % 3 ? QColor(0xC8, 0xE0, 0xB4) : QColor(0xEA, 0xE6, 0xC0));
    }
    // Rivers.
    p.setPen(QPen(QColor(0x7F, 0xB2, 0xE5), 6 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 3; ++i) {
        QPainterPath river;
        double x = uni(0, w), y = 0;
        river.moveTo(x, y);
        while (y < h) {
            y += 40 * scale;
            x += uni(-30, 30) * scale;
            river.lineTo(x, y);
        }
        p.drawPath(river);
    }
    // Grid every 10 minutes of arc, labelled in degrees and minutes.
    QFont font("Liberation Sans");
    font.setPixelSize(std::max(10, int(12 * scale)));
    p.setFont(font);
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    for (double lon = std::ceil(info.West / 10) * 10; lon < info.East; lon += 10) {
        const double x = (lon - info.West) / (info.East - info.West) * w;
        p.drawLine(QPointF(x, 0), QPointF(x, h));
        p.drawText(QPointF(x + 3, 14),
                   QString::fromStdString(fmt::format("{}°{:02}' E", int(lon) / 60, int(lon) % 60)));
    }
    for (double lat = std::ceil(info.South / 10) * 10; lat < info.North; lat += 10) {
        const double y = (info.North - lat) / (info.North - info.South) * h;
        p.drawLine(QPointF(0, y), QPointF(w, y));
        p.drawText(QPointF(3, y - 3), QString::fromStdString(fmt::format("{}°{:02}' N", int(lat) / 60, int(lat) % 60)));
    }
    // Towns joined by roads.
    std::vector<QPointF> towns;
    for (int i = 0; i < 14; ++i) towns.emplace_back(uni(0.08 * w, 0.92 * w), uni(0.05 * h, 0.95 * h));
    p.setPen(QPen(QColor(0xE8, 0x9A, 0x3C), 4 * scale, Qt::SolidLine, Qt::RoundCap));
    for (std::size_t i = 0; i < towns.size(); ++i) p.drawLine(towns[i], towns[(i * 5 + 3) % towns.size()]);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2 * scale));
    for (std::size_t i = 0; i + 1 < towns.size(); ++i) p.drawLine(towns[i], towns[i + 1]);
    font.setBold(true);
    p.setFont(font);
    for (std::size_t i = 0; i < towns.size(); ++i) {
        const double r = uni(8, 22) * scale;
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(QColor(0xD8, 0xD0, 0xC8));
        p.drawEllipse(towns[i], r, r);
        p.setPen(Qt::black);
        p.drawText(towns[i] + QPointF(r + 3, 4), QString::fromStdString(fmt::format("Посёлок {}", i + 1)));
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
        GPS::CMapFile::Write((fs::path(folder) / spec.FileName).string(), spec.Info, DrawMap(spec));
        cfg += fmt::format("MapFile{}=\"{}\",{},{},0\n", index++, spec.Caption, spec.FileName, id++);
    }
    const fs::path cfgPath = fs::path(folder) / "GpsMaps.cfg";
    std::ofstream out(cfgPath, std::ios::binary | std::ios::trunc);
    out << cfg;
    out.close();
    if (!out) throw System::Exception("Unable to write " + cfgPath.string());
}

}  // namespace MapGen
