#pragma once
// GPS::CMapImage: the picture a map view draws into (the TImage of the forms): an image buffer
// the size of the widget, painted as it stands. Mouse input is taken by the view control.
#include <QImage>
#include <QWidget>

namespace GPS {

class CMapImage : public QWidget {
    Q_OBJECT
public:
    explicit CMapImage(QWidget* parent = nullptr);
    // The buffer, resized (and cleared) to the widget's size when that changed, unless it is
    // being painted.
    QImage& Canvas();
    // The buffer is the widget's size: false after a resize during a drawing.
    bool CanvasFits() const;
    // Clears the picture (a form's resize does this before its redraw).
    void ClearPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize CanvasSize() const;
    QImage m_Canvas;
};

}  // namespace GPS
