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

}  // namespace Station
