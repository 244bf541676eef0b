/*
 * Passes Enter and outside clicks on from an open completion popup to the widgets they were meant
 * for. GuardCompletionList installs an event filter on the popup; for these two events the filter
 * hides the popup, sends a copy of the event to its target and swallows the original. Other events
 * go on as usual. A property on the completer records that it is guarded.
 */
#include "Common/Forms/CompletionList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace
{
const char* const GuardedProperty = "CompletionListGuarded";

class TCompletionListGuard : public QObject
{
public:
  explicit TCompletionListGuard(QCompleter* ACompleter) : QObject(ACompleter), FCompleter(ACompleter) {}

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    QAbstractItemView* Popup = FCompleter->popup();
    if (AWatched != Popup || !Popup->isVisible())
      return false;
    if (AEvent->type() == QEvent::KeyPress)
      return KeyPress(Popup, static_cast<QKeyEvent*>(AEvent));
    if (AEvent->type() == QEvent::MouseButtonPress)
      return MousePress(Popup, static_cast<QMouseEvent*>(AEvent));
    return false;
  }

private:
  bool KeyPress(QAbstractItemView* APopup, const QKeyEvent* AEvent)
  {
    if (AEvent->key() != Qt::Key_Return && AEvent->key() != Qt::Key_Enter)
      return false;
    APopup->hide();
    // Handling Enter may close the window and destroy the edit. The QPointer then turns null, and
    // the release is not sent.
    if (QPointer<QWidget> Edit = FCompleter->widget())
    {
      QKeyEvent Press(QEvent::KeyPress, AEvent->key(), AEvent->modifiers(), AEvent->text());
      QApplication::sendEvent(Edit, &Press);
      if (Edit)
      {
        QKeyEvent Release(QEvent::KeyRelease, AEvent->key(), AEvent->modifiers(), AEvent->text());
        QApplication::sendEvent(Edit, &Release);
      }
    }
    return true;
  }

  bool MousePress(QAbstractItemView* APopup, const QMouseEvent* AEvent)
  {
    // The position is relative to the popup, so a press inside its rectangle is left to the list
    // itself.
    if (APopup->rect().contains(AEvent->position().toPoint()))
      return false;
    const QPointF Global = AEvent->globalPosition();
    APopup->hide();
    QWidget* Edit = FCompleter->widget();
    QPointer<QWidget> Target = QApplication::widgetAt(Global.toPoint());
    // A press on another window, or where widgetAt finds no widget of the program, only closes the
    // list.
    if (Edit && Target && Target->window() == Edit->window())
    {
      // The whole click, here: the release that follows is not delivered to
      // a control once the press has closed a list.
      const QPointF Local = Target->mapFromGlobal(Global);
      QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, AEvent->button(), AEvent->buttons(),
                        AEvent->modifiers());
      QApplication::sendEvent(Target, &Press);
      if (Target)
      {
        // After the release no button is down, hence NoButton where the press passed the buttons
        // held.
        QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, AEvent->button(), Qt::NoButton,
                            AEvent->modifiers());
        QApplication::sendEvent(Target, &Release);
      }
    }
    return true;
  }

  QCompleter* FCompleter;
};
} // namespace

void GuardCompletionList(QCompleter* ACompleter)
{
  if (!ACompleter || ACompleter->property(GuardedProperty).toBool())
    return;
  ACompleter->setProperty(GuardedProperty, true);
  // The completer watches its list too; the filter installed last sees the
  // events first. The click is not replayed when the list closes: it has
  // been delivered already.
  QAbstractItemView* Popup = ACompleter->popup();
  Popup->setAttribute(Qt::WA_NoMouseReplay);
  // The guard is a child of the completer, so its plain pointer to the completer stays valid as
  // long as the guard lives.
  Popup->installEventFilter(new TCompletionListGuard(ACompleter));
}

void GuardCompletionLists(QWidget* AWindow)
{
  // The search is recursive, so completers of edits nested deep in the window are found as well.
  for (QCompleter* Completer : AWindow->findChildren<QCompleter*>())
    GuardCompletionList(Completer);
}

void HideCompletionLists(QWidget* AWindow)
{
  for (QCompleter* Completer : AWindow->findChildren<QCompleter*>())
    if (Completer->popup()->isVisible())
      Completer->popup()->hide();
}
