/*
 * Switches a widget's updates off and restores them only if they were on.
 */
#include "Common/Forms/PaintLock.h"

TPaintLock::TPaintLock(QWidget* AWidget)
    : FWidget(AWidget), FWasOn(!AWidget->testAttribute(Qt::WA_ForceUpdatesDisabled))
{
  AWidget->setUpdatesEnabled(false);
}

TPaintLock::~TPaintLock()
{
  if (FWidget && FWasOn)
    FWidget->setUpdatesEnabled(true);
}
