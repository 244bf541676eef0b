// The main window's "Nodes" button: a nodes window for the cluster of the
// selected tree node.

#include "ui/main/CorvantisMain.h"

#include "cluster/ClusterInfo.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui/tools/NodesView.h"
#include "ui_CorvantisMain.h"

void TfmMain::btnNodesClick()
{
  RunCommand(this,
             [this]
             {
               const TClusterInfo* Cluster = SelectedToolCluster();
               if (!Cluster)
                 return;
               // The window loads its nodes while it is built; a failure leaves
               // here before it is shown, and the window is gone again. Once
               // shown it lives on its own and frees itself when closed.
               auto* Window = new TfmNodesView(nullptr, *Cluster, Cluster->VersionInfo()->MajorVersion());
               Window->move(frameGeometry().center() - Window->rect().center());
               Window->show();
             });
}
