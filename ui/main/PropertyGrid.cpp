#include "ui/main/PropertyGrid.h"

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
} // namespace

void SetUp(QTreeWidget* AGrid)
{
  AGrid->setColumnCount(2);
  AGrid->setHeaderHidden(true);
  AGrid->setRootIsDecorated(false);
  AGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  AGrid->setUniformRowHeights(true);
  AGrid->header()->setStretchLastSection(true);
}

void Clear(QTreeWidget* AGrid)
{
  const bool Enabled = AGrid->updatesEnabled();
  AGrid->setUpdatesEnabled(false);
  AGrid->clear();
  AGrid->setUpdatesEnabled(Enabled);
}

QTreeWidgetItem* AddCategory(QTreeWidget* AGrid, const QString& ACaption)
{
  auto* Row = new QTreeWidgetItem;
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
} // namespace PropertyGrid
