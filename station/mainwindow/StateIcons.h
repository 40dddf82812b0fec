#pragma once
// The small pictures of the car list: state images (0 a tracker is on line, 1 the replication
// contact is too old) and the task image (0 no unfinished task), drawn once, and the row's
// decoration composed of a state and a task image.
#include <QColor>
#include <QIcon>

namespace Station {

QIcon CarRowIcon(int stateIndex, int imageIndex);
// A Windows colour value (0x00BBGGRR) as a colour to draw with.
QColor ColorFromBGR(int bgr);
// Black or white, whichever has the higher contrast ratio (relative luminance, as the web's
// accessibility guidelines measure it) on the background.
QColor ReadableTextOn(const QColor& background);
// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace Station
