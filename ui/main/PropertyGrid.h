#pragma once

#include <QString>
#include <QVariant>

class QTreeWidget;
class QTreeWidgetItem;

// A two-column QTreeWidget used as a read-only property grid: category rows
// (a header that spans both columns) and name/value rows, all at the top
// level. The value of a row is kept typed under ValueRole (a text or a
// 64-bit integer) and shown as text in the second column.
namespace PropertyGrid
{
inline constexpr int ValueRole = Qt::UserRole + 1;
// True for a category row, under this role of column 0.
inline constexpr int CategoryRole = Qt::UserRole + 2;

// Prepares the tree for use as a property grid (read-only, no header).
void SetUp(QTreeWidget* AGrid);
// Removes every row.
void Clear(QTreeWidget* AGrid);
QTreeWidgetItem* AddCategory(QTreeWidget* AGrid, const QString& ACaption);
QTreeWidgetItem* AddRow(QTreeWidget* AGrid, const QString& ACaption, const QString& AValue);
QTreeWidgetItem* AddRow(QTreeWidget* AGrid, const QString& ACaption, qint64 AValue);
} // namespace PropertyGrid
