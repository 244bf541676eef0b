/*
 * Fills a two-column tree with category and name/value rows and keeps its column widths in step
 * with them. SetUp hands FitColumns a callback that measures rows through ContentWidth, which
 * tells the two kinds of row apart by the flag stored under CategoryRole. TRebuild brackets a
 * refill: it clears the grid at the start and refits the columns at the end, so rows added in
 * between are measured together.
 */
#include "ui/main/PropertyGrid.h"

#include "Common/Forms/GridColumns.h"

#include <QFont>
#include <QHeaderView>
#include <QTreeWidget>

namespace PropertyGrid
{
namespace
{
QTreeWidgetItem* NewRow(QTreeWidget* AGrid, const QString& ACaption, const QVariant& AValue, const QString& AText)
{
  auto* Row = new QTreeWidgetItem;
  Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
  Row->setText(0, ACaption);
  Row->setText(1, AText);
  Row->setData(1, ValueRole, AValue);
  Row->setData(0, CategoryRole, false);
  AGrid->addTopLevelItem(Row);
  return Row;
}

// The width the captions or values of the name/value rows need, captions
// with a little room after them; a category row spans both columns and
// needs none of them.
int ContentWidth(const QTreeWidget* AGrid, int AColumn)
{
  const QAbstractItemModel* Model = AGrid->model();
  int Width = 0;
  for (int Row = 0; Row < Model->rowCount(); ++Row)
    if (!Model->index(Row, 0).data(CategoryRole).toBool())
      Width = qMax(Width, AGrid->sizeHintForIndex(Model->index(Row, AColumn)).width());
  // Captions 80 pixels wide with an average character of 7 need 87, unless the header's own text
  // needs more.
  const int Room = AColumn == 0 ? AGrid->fontMetrics().averageCharWidth() : 0;
  return qMax(Width + Room, AGrid->header()->sectionSizeHint(AColumn));
}
} // namespace

void SetUp(QTreeWidget* AGrid, int ACaptionWidth)
{
  AGrid->setColumnCount(2);
  AGrid->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  AGrid->setHeaderHidden(false);
  AGrid->header()->setSectionsMovable(false);
  AGrid->setRootIsDecorated(false);
  AGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  AGrid->setUniformRowHeights(true);
  // The callback captures by value because it is still called after SetUp has returned, at each
  // refit.
  FitColumns(AGrid, AGrid->header(), 1,
             [AGrid, ACaptionWidth](int AColumn)
             {
               const int Width = ContentWidth(AGrid, AColumn);
               return AColumn == 0 ? qMax(Width, ACaptionWidth) : Width;
             });
}

void Clear(QTreeWidget* AGrid)
{
  const TPaintLock Lock(AGrid);
  AGrid->clear();
}

QTreeWidgetItem* AddCategory(QTreeWidget* AGrid, const QString& ACaption)
{
  auto* Row = new QTreeWidgetItem;
  // Without ItemIsSelectable a category row cannot become the selected row.
  Row->setFlags(Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
  Row->setText(0, ACaption);
  Row->setData(0, CategoryRole, true);
  QFont Font = AGrid->font();
  Font.setBold(true);
  Row->setFont(0, Font);
  const QBrush Background = AGrid->palette().button();
  Row->setBackground(0, Background);
  Row->setBackground(1, Background);
  AGrid->addTopLevelItem(Row);
  // Spanning has an effect only on an item that is already in a tree, so this follows
  // addTopLevelItem.
  Row->setFirstColumnSpanned(true);
  return Row;
}

QTreeWidgetItem* AddRow(QTreeWidget* AGrid, const QString& ACaption, const QString& AValue)
{
  return NewRow(AGrid, ACaption, AValue, AValue);
}

QTreeWidgetItem* AddRow(QTreeWidget* AGrid, const QString& ACaption, qint64 AValue)
{
  // Plain digits, as an integer editor shows its value.
  return NewRow(AGrid, ACaption, QVariant(static_cast<qlonglong>(AValue)), QString::number(AValue));
}

TRebuild::TRebuild(QTreeWidget* AGrid) : FGrid(AGrid), FLock(AGrid)
{
  FGrid->clear();
}

TRebuild::~TRebuild()
{
  // This body runs before the member FLock is destroyed, so the columns change width while
  // painting is still held back.
  RefitColumns(FGrid);
}
} // namespace PropertyGrid
