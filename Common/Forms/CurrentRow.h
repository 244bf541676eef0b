#pragma once

class QAbstractItemView;

// One notion of "the row the user is on" for a view that selects one row (or
// node) at a time: the view's current index. Every handler reads that index,
// or the one its currentChanged signal hands over, and nothing else; these
// two functions keep the highlighted selection on it, so that what the user
// sees chosen is what the handlers act on.
//
// Qt alone lets the two drift apart: a mouse press makes a row current before
// it selects it, a view that gets the focus without a current row makes its
// first row current without selecting it, and Ctrl+click takes the selection
// off the current row.

// From now on a row that becomes current is selected, and when the user takes
// the selection away the view has no current row either. Call it again after
// the view was given a new model (a new selection model); calling it twice
// for one selection model does nothing more.
void KeepSelectionOnCurrent(QAbstractItemView* AView);

// The same for a view where several rows may be selected: a row that becomes
// current while nothing is selected is selected too (a view that gets the
// focus back, after a dialog has closed, makes its first row current without
// selecting it), and when the user takes the last row out of the selection
// the view has no current row either. Rows the user selects or deselects
// with Ctrl or Shift stay as the user left them. Call it again after the view
// was given a new selection model.
void KeepCurrentRowSelected(QAbstractItemView* AView);

// Selects the current row (and nothing else) when it is not selected yet. A
// handler of the view's own current-changed signal, which runs before the
// selection follows, calls it first, so that the row shows as chosen while
// the handler loads what belongs to it.
void SelectCurrentRow(QAbstractItemView* AView);

// No current row and nothing selected; the view then no longer makes its
// first row current by itself when it gets the focus.
void ClearCurrentRow(QAbstractItemView* AView);

// Makes row ARow (column 0) of the view's model current and selected, as a
// click on it would; nothing when the model has no such row.
void MakeRowCurrent(QAbstractItemView* AView, int ARow);
