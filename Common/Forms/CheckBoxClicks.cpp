/*
 * Lets a click on an item's check box change its state without moving the view's current row. An
 * event filter on the viewport swallows the left presses and releases that belong to a box before
 * the view sees them, and writes the new state to the model itself. The press stores the item
 * whose box it hit and the release compares against it, so the two are judged as a pair.
 */
#include "Common/Forms/CheckBoxClicks.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyleOptionViewItem>

QRect CheckBoxRect(const QAbstractItemView* AView, const QModelIndex& AIndex)
{
  // The empty rectangle contains no point, so clicks on an item without a box pass on to the view.
  if (!AIndex.isValid() || !(AIndex.flags() & Qt::ItemIsUserCheckable) || !AIndex.data(Qt::CheckStateRole).isValid())
    return {};
  QStyleOptionViewItem Option;
  Option.initFrom(AView->viewport());
  Option.rect = AView->visualRect(AIndex);
  Option.features |= QStyleOptionViewItem::HasCheckIndicator;
  Option.direction = AView->layoutDirection();
  return AView->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, AView);
}

namespace
{
class TBoxClicks final : public QObject
{
public:
  explicit TBoxClicks(QAbstractItemView* AView) : QObject(AView), FView(AView) {}

  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    const QEvent::Type Type = AEvent->type();
    if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonDblClick &&
        Type != QEvent::MouseButtonRelease)
      return false;
    const auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    if (Mouse->button() != Qt::LeftButton)
      return false;
    const QPoint At = Mouse->position().toPoint();
    const QModelIndex Index = FView->indexAt(At);
    const bool OnBox = Index.isValid() && CheckBoxRect(FView, Index).contains(At);
    if (Type != QEvent::MouseButtonRelease)
    {
      // A press beside a box clears what an earlier press stored, so its release reaches the view
      // too.
      FPressed = OnBox ? QPersistentModelIndex(Index) : QPersistentModelIndex();
      return OnBox;
    }
    if (!FPressed.isValid())
      return false;
    // Ticked when the button comes up on the box it went down on.
    const bool Same = OnBox && QModelIndex(FPressed) == Index;
    FPressed = QPersistentModelIndex();
    if (Same)
    {
      const bool Checked = Index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
      // A partially checked box is not Checked, so a click turns it to Checked.
      FView->model()->setData(Index, Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    return true;
  }

private:
  QAbstractItemView* FView;
  QPersistentModelIndex FPressed;
};
} // namespace

void TickBoxesWithoutChoosing(QAbstractItemView* AView)
{
  AView->viewport()->installEventFilter(new TBoxClicks(AView));
}
