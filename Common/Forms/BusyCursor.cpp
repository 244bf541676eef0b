#include "Common/Forms/BusyCursor.h"

#include <QApplication>
#include <QCursor>

TBusyCursor::TBusyCursor()
{
  // Only a widget application has a cursor (benchmarks and tools may run a
  // core application).
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
  {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    FActive = true;
  }
}

TBusyCursor::~TBusyCursor()
{
  if (FActive)
    QApplication::restoreOverrideCursor();
}
