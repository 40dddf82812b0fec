#include "station/refdialogs/sites/RefDlgCommon.h"

#include "foundation/Except/Exception.h"
#include "foundation/Helper/ListView.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidgetItem>

#include <cstdint>
#include <iterator>

namespace RefDialogs {

namespace {

constexpr int kKindRole = Helper::kListItemDataRole + 1;

void Folder(QPainter& p, const QColor& color) {
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(color);
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 6, 2);
}

void Arrow(QPainter& p, bool up) {
    p.setPen(QPen(QColor(20, 90, 160), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const int y0 = up ? 11 : 4, y1 = up ? 4 : 11;
    p.drawLine(8, y0 + (up ? 3 : -3), 8, y1);
    p.drawLine(4, y1 + (up ? 4 : -4), 8, y1);
    p.drawLine(12, y1 + (up ? 4 : -4), 8, y1);
}

void Site(QPainter& p) {
    p.setPen(QPen(QColor(0, 110, 0), 1));
    p.setBrush(QColor(120, 200, 120));
    p.drawEllipse(2, 2, 11, 11);
    p.setBrush(QColor(0, 110, 0));
    p.drawEllipse(6, 6, 3, 3);
}

void Plus(QPainter& p, int x, int y) {
    p.setPen(QPen(QColor(0, 140, 0), 2));
    p.drawLine(x - 3, y, x + 3, y);
    p.drawLine(x, y - 3, x, y + 3);
}

}  // namespace

QIcon Image(int index) {
    // The theme's pictures where it has them; the folder with the way up and the sites are drawn.
    // The zoom pictures are ours, the theme's being too pale at this size.
    static const char* const kThemed[][2] = {{"", ""},           {"folder", ""},      {"folder-new", ""},
                                             {"edit-delete", ""}, {"go-up", ""},       {"", ""},
                                             {"", ""},           {"", "ZoomIn"},      {"", "ZoomOut"},
                                             {"list-add", ""},    {"list-remove", ""}, {"go-up", ""},
                                             {"go-down", ""}};
    if (index >= 0 && index < static_cast<int>(std::size(kThemed)) && (*kThemed[index][0] || *kThemed[index][1])) {
        const QIcon themed = Helper::ThemeIcon(kThemed[index][0], *kThemed[index][1] ? kThemed[index][1] : nullptr);
        if (!themed.isNull()) return themed;
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case 0:
            Folder(p, QColor(250, 220, 120));
            Arrow(p, true);
            break;
        case 1:
            Folder(p, QColor(250, 220, 120));
            break;
        case 2:
            Folder(p, QColor(250, 220, 120));
            Plus(p, 11, 11);
            break;
        case 3:
            p.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(4, 4, 12, 12);
            p.drawLine(12, 4, 4, 12);
            break;
        case 4:
            Arrow(p, true);
            break;
        case 5:
            Site(p);
            Plus(p, 12, 12);
            break;
        case 6:
            Site(p);
            break;
        case 7:
        case 8:
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(QColor(255, 255, 255));
            p.drawEllipse(2, 2, 9, 9);
            p.drawLine(10, 10, 14, 14);
            p.drawLine(4, 6, 9, 6);
            if (index == 7) p.drawLine(6, 4, 6, 9);
            break;
        case 9:
            Plus(p, 8, 8);
            break;
        case 10:
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(4, 8, 12, 8);
            break;
        case 11:
        case 12:
            Arrow(p, index == 11);
            break;
        default:
            break;
    }
    p.end();
    return QIcon(pixmap);
}

int ItemId(const QTreeWidgetItem* item) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(Helper::ListItemData(item)));
}

void SetItemId(QTreeWidgetItem* item, int id) {
    item->setData(0, Helper::kListItemDataRole,
                  QVariant::fromValue(reinterpret_cast<void*>(static_cast<std::intptr_t>(id))));
}

int ItemKind(const QTreeWidgetItem* item) {
    return item ? item->data(0, kKindRole).toInt() : 0;
}

void SetItemKind(QTreeWidgetItem* item, int kind) {
    item->setData(0, kKindRole, kind);
}

bool Guarded(QWidget* dialog, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        Log::WriteToLog("[RefDialogs][E]: %s", Except::LogText(e.what()).c_str());
        Helper::ShowErrorBox(e, dialog);
        return false;
    }
}

}  // namespace RefDialogs
