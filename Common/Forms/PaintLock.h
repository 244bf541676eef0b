#pragma once

#include <QPointer>
#include <QWidget>

// Keeps a widget from painting while it is being rebuilt, and lets it paint
// again at the end of the scope (also when the rebuild failed), unless it had
// been switched off by its own before. Painting that is off only because a
// parent's is off (a tab widget while it changes pages) counts as on: the
// widget paints again with its parent.
class TPaintLock
{
public:
  explicit TPaintLock(QWidget* AWidget);
  ~TPaintLock();
  TPaintLock(const TPaintLock&) = delete;
  TPaintLock& operator=(const TPaintLock&) = delete;

private:
  QPointer<QWidget> FWidget;
  bool FWasOn;
};
