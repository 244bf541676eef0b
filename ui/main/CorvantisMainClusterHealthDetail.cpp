// The main window's "Cluster Health" button: a cluster health window for the
// cluster of the selected tree node.

#include "ui/main/CorvantisMain.h"

#include "cluster/ClusterInfo.h"
#include "ui/tools/ClusterHealthDetail.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui_CorvantisMain.h"

void TfmMain::btnClusterHealthDetailClick()
{
  RunCommand(this,
             [this]
             {
               const TClusterInfo* Cluster = SelectedToolCluster();
               if (!Cluster)
                 return;
               // The window reads the cluster's health while it is built; a
               // failure leaves here before it is shown. It works on its own
               // copy of the cluster info, frees itself when closed, and is
               // freed with this window at the latest (it is a window of its
               // own, only tied to this one), so it never outlives it.
               auto* Window = new TfmClusterHealthDetail(this, *Cluster);
               Window->move(frameGeometry().center() - Window->rect().center());
               Window->show();
             });
}
