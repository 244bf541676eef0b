// The main window's Console button: the raw request window for the cluster
// of the selected tree node.

#include "ui/main/CorvantisMain.h"

#include "cluster/ClusterInfo.h"
#include "Common/Forms/CommandGuard.h"
#include "ui/tools/Console.h"
#include "Common/Forms/Dialogs.h"
#include "ui_CorvantisMain.h"

void TfmMain::btnConsoleClick()
{
  RunCommand(this,
             [this]()
             {
               const TClusterInfo* Cluster = CurrentCluster();
               if (!Cluster)
               {
                 ShowError(this, QStringLiteral("You must select an index."));
                 return;
               }
               // The requests go with the credentials this cluster was connected with.
               TfmConsole Console(this, Cluster->BaseURL(), Cluster->UserName(), Cluster->Password());
               ShowModal(&Console);
             });
}
