#pragma once
// The size and place of a sub-window of the main window's area: the size it comes back to when
// it is restored from maximised, and a place wholly inside the area, which has no scroll bars
// to reach a window beyond its edge.
#include <QMdiArea>
#include <QMdiSubWindow>

namespace Helper {

// Moves a frame that is neither maximised nor minimised wholly inside the area; one larger than
// the area is first made no larger than it.
void KeepInsideArea(QMdiSubWindow* frame, const QMdiArea* area);

// A sub-window restores the size it had before it was maximised: one opened maximised straight
// away would come back as a bare frame of a few pixels. Three quarters of the area make a window
// to work in and to move about; an area not laid out yet gives a screenful. Never more than the
// area, though: beside the main window's lists a small screen leaves less than a screenful. The
// area placed the frame for the size it had before: it is kept inside at the new one.
void GiveNormalSize(QMdiSubWindow* frame, const QMdiArea* area);

// Whenever the frame comes back from maximised or minimised it is kept inside its area: the
// place and size it comes back to were chosen for an area that may have shrunk since. A frame
// shown as it is is kept inside whenever the area changes size. The frame must be in its area.
void KeepInsideWhenRestored(QMdiSubWindow* frame);

}  // namespace Helper
