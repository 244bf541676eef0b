#pragma once

#include <QRect>

class QAbstractItemView;
class QModelIndex;

// Where a view paints the check box of an item (empty when the item has none).
QRect CheckBoxRect(const QAbstractItemView* AView, const QModelIndex& AIndex);

// A click on an item's check box ticks or clears the box and nothing else:
// the row the user is on stays where it was, as in a check tree, so that
// ticking the nodes a command works on does not load each of them. A click
// beside the box chooses the row as before; Space ticks the current row's box.
void TickBoxesWithoutChoosing(QAbstractItemView* AView);
