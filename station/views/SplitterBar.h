#pragma once
// Views::MakeSplitterBar: the bar between two panes of a view (a list over a chart, one chart
// over the next), raised in the shades of its palette's window colour. Dragging it with the
// left button moves the border between the visible sibling that ends just above it and the one
// that starts just below it, each keeping at least 20 pixels.
class QFrame;
class QWidget;

namespace Views {

// A bar of the given height, named; the parent owns it.
QFrame* MakeSplitterBar(QWidget* parent, const char* name, int height);

}  // namespace Views
