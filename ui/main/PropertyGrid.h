#pragma once

#include "Common/Forms/PaintLock.h"

#include <QString>
#include <QVariant>

class QTreeWidget;
class QTreeWidgetItem;

// A two-column QTreeWidget used as a read-only property grid: category rows
// (a header that spans both columns) and name/value rows, all at the top
// level. The value of a row is kept typed under ValueRole (a text or a
// 64-bit integer) and shown as text in the second column.
//
// The header stays visible, so the user can widen the caption column. After
// each rebuild the caption column fits the widest caption (never narrower
// than the width the grid was set up with) and the value column the widest
// value, taking the rest of the grid's width.
namespace PropertyGrid
{
inline constexpr int ValueRole = Qt::UserRole + 1;
// True for a category row, under this role of column 0.
inline constexpr int CategoryRole = Qt::UserRole + 2;

// Prepares the tree for use as a property grid (read-only) whose caption
// column is ACaptionWidth pixels wide at the least.
void SetUp(QTreeWidget* AGrid, int ACaptionWidth);
// Removes every row.
void Clear(QTreeWidget* AGrid);
QTreeWidgetItem* AddCategory(QTreeWidget* AGrid, const QString& ACaption);
QTreeWidgetItem* AddRow(QTreeWidget* AGrid, const QString& ACaption, const QString& AValue);
QTreeWidgetItem* AddRow(QTreeWidget* AGrid, const QString& ACaption, qint64 AValue);

// Rebuilding a grid: from here every row is gone and the grid does not
// paint; at the end of the scope its columns fit the new rows and it paints
// again, also when filling it failed.
class TRebuild
{
public:
  explicit TRebuild(QTreeWidget* AGrid);
  ~TRebuild();
  TRebuild(const TRebuild&) = delete;
  TRebuild& operator=(const TRebuild&) = delete;

private:
  QTreeWidget* FGrid;
  TPaintLock FLock;
};
} // namespace PropertyGrid
