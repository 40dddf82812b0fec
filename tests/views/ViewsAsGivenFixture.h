#pragma once
// The fixture of the views' walk-through tests, shared by every file of the suite: GoogleTest
// takes one fixture type per suite name.
#include "station/refdialogs/sites/f_TravelSheetDlg.h"
#include "station/views/f_TravelSheets.h"
#include "tests/views/ViewsFixture.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace ViewsTest {

class CViewsAsGivenFixture : public CViewsFixture {
protected:
    void TearDown() override {
        TfrmTravelSheets::ExecDialog() = [](TfrmTravelSheetDlg& d) { return d.exec() == QDialog::Accepted; };
        CViewsFixture::TearDown();
    }
    static void ShowActive(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 120000));
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 120000));
    }
    // The pixels of the rectangle that differ from its most common colour: the text and marks
    // drawn over the background.
    static int InkPixels(const QImage& image, const QRect& rect) {
        std::map<QRgb, int> counts;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
        const QColor background(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                    return a.second < b.second;
                                })->first);
        int ink = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c(image.pixel(x, y));
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    150)
                    ++ink;
            }
        return ink;
    }
    static int PixelsOf(const QImage& image, const QRect& rect, QColor colour) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) n += image.pixel(x, y) == colour.rgb();
        return n;
    }
};

}  // namespace ViewsTest

using ViewsAsGiven = ViewsTest::CViewsAsGivenFixture;
