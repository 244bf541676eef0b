#include "Common/Forms/CurrentRow.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>

namespace
{
const char* const TiedProperty = "CorvantisSelectionOnCurrent";

QItemSelectionModel::SelectionFlags RowFlags(const QAbstractItemView* AView)
{
  QItemSelectionModel::SelectionFlags Flags = QItemSelectionModel::ClearAndSelect;
  if (AView->selectionBehavior() == QAbstractItemView::SelectRows)
    Flags |= QItemSelectionModel::Rows;
  return Flags;
}

// Ties the view's selection model to its current row: from now on, when the
// user takes the last row out of the selection, the view has no current row
// either. The selection model, or nullptr when the view has none or it is
// tied already.
QItemSelectionModel* TieSelection(QAbstractItemView* AView)
{
  QItemSelectionModel* Selection = AView->selectionModel();
  if (!Selection || Selection->property(TiedProperty).toBool())
    return nullptr;
  Selection->setProperty(TiedProperty, true);
  const QPointer<QAbstractItemView> View(AView);
  QObject::connect(Selection, &QItemSelectionModel::selectionChanged, Selection,
                   [View, Selection]()
                   {
                     if (View && !Selection->hasSelection() && Selection->currentIndex().isValid())
                       ClearCurrentRow(View);
                   });
  return Selection;
}
} // namespace

void KeepSelectionOnCurrent(QAbstractItemView* AView)
{
  QItemSelectionModel* Selection = TieSelection(AView);
  if (!Selection)
    return;
  const QPointer<QAbstractItemView> View(AView);
  QObject::connect(Selection, &QItemSelectionModel::currentChanged, Selection,
                   [View]()
                   {
                     if (View)
                       SelectCurrentRow(View);
                   });
}

void KeepCurrentRowSelected(QAbstractItemView* AView)
{
  QItemSelectionModel* Selection = TieSelection(AView);
  if (!Selection)
    return;
  const QPointer<QAbstractItemView> View(AView);
  QObject::connect(Selection, &QItemSelectionModel::currentChanged, Selection,
                   [View, Selection]()
                   {
                     // Once the event that moved the current row is over: a
                     // click selects or deselects its row after making it current.
                     QTimer::singleShot(0, Selection,
                                        [View, Selection]()
                                        {
                                          const QModelIndex Current = Selection->currentIndex();
                                          if (View && Current.isValid() && !Selection->hasSelection())
                                            Selection->select(Current, RowFlags(View));
                                        });
                   });
}

void SelectCurrentRow(QAbstractItemView* AView)
{
  QItemSelectionModel* Selection = AView->selectionModel();
  if (!Selection)
    return;
  const QModelIndex Current = Selection->currentIndex();
  if (Current.isValid() && !Selection->isSelected(Current))
    Selection->select(Current, RowFlags(AView));
}

void ClearCurrentRow(QAbstractItemView* AView)
{
  // Through the view, not its selection model: only the view's own call
  // stops it from picking a current row when it gets the focus.
  AView->setCurrentIndex(QModelIndex());
  if (QItemSelectionModel* Selection = AView->selectionModel())
    Selection->clearSelection();
}

void MakeRowCurrent(QAbstractItemView* AView, int ARow)
{
  const QAbstractItemModel* Model = AView->model();
  if (!Model || ARow < 0 || ARow >= Model->rowCount())
    return;
  const QModelIndex Row = Model->index(ARow, 0);
  AView->setCurrentIndex(Row);
  SelectCurrentRow(AView);
}
