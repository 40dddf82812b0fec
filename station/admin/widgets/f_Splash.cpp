/*
 * Builds one fixed-size window that serves both as borderless start-up splash and as about box.
 * Both constructors end in Build, which lays out a painted picture on the left and the name,
 * version and rights on the right. ShowModal then only swaps the window flags before running the
 * same window modally.
 */
#include "station/admin/widgets/f_Splash.h"

#include "foundation/Version/FileVersion.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The picture on the left: a fuel drop over a road, drawn rather than shipped as a file.
QPixmap Picture(int w, int h) {
    // A new pixmap has undefined content; the gradient below covers the whole area, so no separate
    // clearing is needed.
    QPixmap pixmap(w, h);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(32, 74, 135));
    sky.setColorAt(1, QColor(114, 159, 207));
    p.fillRect(0, 0, w, h, sky);
    p.setBrush(QColor(70, 70, 70));
    p.setPen(Qt::NoPen);
    // The road narrows towards the horizon: at 130 by 263 its far edge runs from x 45.5 to 84.5 at
    // y 163.06, and its near edge takes the full width at the bottom.
    p.drawPolygon(QPolygonF({QPointF(w * 0.35, h * 0.62), QPointF(w * 0.65, h * 0.62), QPointF(w, h), QPointF(0, h)}));
    p.setPen(QPen(QColor(240, 240, 240), 3, Qt::DashLine));
    p.drawLine(QPointF(w * 0.5, h * 0.64), QPointF(w * 0.5, h));
    QPainterPath drop;
    // All sizes follow from w and h. For 130 by 263, cx is 65, top 31.56 and r 28.6, so the lower
    // end of the drop lies at 31.56 + 2.2 * 28.6 = 94.48.
    const double cx = w * 0.5, top = h * 0.12, r = w * 0.22;
    drop.moveTo(cx, top);
    // The first curve goes down the right side, the second mirrors it up the left side and ends at
    // the start point, which closes the outline for filling.
    drop.cubicTo(cx + r * 0.2, top + r * 0.9, cx + r, top + r * 1.4, cx, top + r * 2.2);
    drop.cubicTo(cx - r, top + r * 1.4, cx - r * 0.2, top + r * 0.9, cx, top);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.setBrush(QColor(252, 175, 62));
    p.drawPath(drop);
    return pixmap;
}

}  // namespace

TfrmSplash::TfrmSplash(QWidget* owner) : QDialog(owner) {
    const Version::CFileVersion version;
    Build(version.FileVersion(), version.Copyright());
}

TfrmSplash::TfrmSplash(QWidget* owner, const std::string& versionText, const std::string& rights) : QDialog(owner) {
    Build(versionText, rights);
}

void TfrmSplash::Build(const std::string& versionText, const std::string& rights) {
    setObjectName("frmSplash");
    setWindowTitle(QString::fromUtf8("О программе"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(360, 291);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    auto* layout = new QHBoxLayout(this);
    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* bevelLayout = new QVBoxLayout(bevel);
    bevelLayout->setContentsMargins(2, 2, 2, 2);
    auto* picture = new QLabel(bevel);
    picture->setPixmap(Picture(130, 263));
    // Lets the label stretch the pixmap to the size the layout gives it.
    picture->setScaledContents(true);
    bevelLayout->addWidget(picture);
    layout->addWidget(bevel);

    auto* right = new QVBoxLayout;
    right->addSpacing(30);
    auto* name = new QLabel(QString::fromUtf8("Торвел"), this);
    QFont big = name->font();
    big.setPointSize(26);
    big.setBold(true);
    name->setFont(big);
    name->setStyleSheet("color: #204a87;");
    right->addWidget(name);
    auto* subtitle = new QLabel(QString::fromUtf8("Контроль топлива\nи поездок автопарка"), this);
    QFont mid = subtitle->font();
    mid.setPointSize(11);
    mid.setItalic(true);
    subtitle->setFont(mid);
    subtitle->setStyleSheet("color: #ce5c00;");
    right->addWidget(subtitle);
    // Takes the spare height, which pushes the version and the rights to the bottom.
    right->addStretch();
    lbVersion = new QLabel(this);
    lbVersion->setObjectName("lbVersion");
    lbVersion->setText(QString::fromUtf8("Версия: %1").arg(QString::fromStdString(versionText)) +
                       QString::fromUtf8(" (сетевая)"));
    right->addWidget(lbVersion);
    lbCopyright = new QLabel(this);
    lbCopyright->setObjectName("lbCopyright");
    lbCopyright->setWordWrap(true);
    lbCopyright->setText(QString::fromStdString(rights));
    right->addWidget(lbCopyright);
    right->addSpacing(12);
    layout->addLayout(right, 1);
}

int TfrmSplash::ShowModal() {
    // A title bar outside the unchanged client area.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Changing the flags hides a window that is already visible; exec shows it again with the
    // title bar.
    return exec();
}
