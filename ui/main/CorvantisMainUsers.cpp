// The main window's "Users" and "Templates" buttons: each opens its modal
// window for the cluster of the selected tree node.

#include "ui/main/CorvantisMain.h"

#include "cluster/ClusterInfo.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui/tools/Templates.h"
#include "ui/tools/Users.h"
#include "ui_CorvantisMain.h"

namespace
{
// Places a window that has no owner over the middle of the main window.
void CentreOn(QWidget* AWindow, const QWidget* AMainWindow)
{
  AWindow->move(AMainWindow->frameGeometry().center() - AWindow->rect().center());
}
} // namespace

void TfmMain::btnUsersClick()
{
  RunCommand(this,
             [this]()
             {
               const TClusterInfo* Cluster = SelectedToolCluster();
               if (!Cluster)
                 return;
               TfmUsers Form(nullptr, *Cluster);
               CentreOn(&Form, this);
               ShowModal(&Form);
             });
}

void TfmMain::btnTemplatesClick()
{
  RunCommand(this,
             [this]()
             {
               const TClusterInfo* Cluster = SelectedToolCluster();
               if (!Cluster)
                 return;
               TfmTemplates Form(nullptr, *Cluster);
               CentreOn(&Form, this);
               ShowModal(&Form);
             });
}
