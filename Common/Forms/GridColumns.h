#pragma once

#include <functional>
#include <initializer_list>

class QAbstractItemView;
class QHeaderView;
class QWidget;

// Column widths of a grid that fit what the grid shows.
//
// Once FitColumns has been called for a view, every RefitColumns (each new
// source, each rebuild) fits the columns to their captions and contents and
// gives the width the view has beyond that to the column AFillColumn (-1: to
// none), also when the view is resized later: the grid uses its whole width
// and cuts no caption or value while there is room for it; narrower than its
// content it scrolls sideways. Once the user has dragged a column's edge the
// widths are the user's: a refit then only widens a column whose content
// needs more room, and the spare width stays where it is.
//
// AMeasure gives the width a column's content needs; without it, what the
// view and its header ask for (ContentWidth).
using TColumnMeasure = std::function<int(int AColumn)>;
void FitColumns(QAbstractItemView* AView, QHeaderView* AHeader, int AFillColumn, TColumnMeasure AMeasure = {});

// What the view and its header ask for a column: the widest of the view's
// rows with a little room after it, or the caption. A table measures the
// rows in view and those whose texts have the most characters (among every
// row, or an even spread of a very long table); other views the rows their
// header's resize precision bounds.
int ContentWidth(QAbstractItemView* AView, QHeaderView* AHeader, int AColumn);

// The width AHeader's caption of AColumn needs (on two lines with
// WrapCaptions); room for the sort indicator only in the column sorted by.
int CaptionWidth(QHeaderView* AHeader, int AColumn);

// Lets the captions of AHeader take two lines, broken between words, so
// that a column of short values under a long caption ("Primary Active
// Shards") needs only the width of the caption's longer line. ContentWidth
// measures such captions by that line.
void WrapCaptions(QHeaderView* AHeader);

// The width AView needs to show its fitted columns side by side without
// scrolling (columns and frame); 0 when FitColumns was not called for it.
int FittedWidth(QAbstractItemView* AView);

// Makes APane, a panel of fixed width that holds the grids AGrids, as wide as
// the widest of them needs to show its fitted columns without scrolling, and
// never narrower than AMinimum.
void FitPaneWidth(QWidget* APane, std::initializer_list<QAbstractItemView*> AGrids, int AMinimum);

// Fits the columns of AView again; nothing when FitColumns was not called for it.
void RefitColumns(QAbstractItemView* AView);
