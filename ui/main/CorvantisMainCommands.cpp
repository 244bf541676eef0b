// The main window's commands that change a cluster's indices, mappings and
// aliases: the tree's "New", "Get", "Delete Indices", "Delete Aliases" and
// "Alias", the mappings grid's "Add Mapping" and the fields grid's "Add
// Property". The tree's check boxes choose the indices and aliases of the
// commands that work on several; the selected node chooses the cluster,
// index or mapping of the others. Every name goes into a path as one
// percent-encoded segment, every deletion is confirmed first, a command that
// changed a cluster rebuilds its nodes, and a refused request shows the
// reason the server gave.

#include "ui/main/CorvantisMain.h"

#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticMapping.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui/main/DocumentSearch.h"
#include "ui/dialogs/FieldEdit.h"
#include "ui/models/ClusterTreeModel.h"
#include "ui/models/GridDataSources.h"
#include "ui/dialogs/IndexAliasDetail.h"
#include "ui/dialogs/IndexName.h"
#include "ui/dialogs/MappingName.h"
#include "ui/seams/Confirmation.h"
#include "ui/seams/UiText.h"
#include "ui_CorvantisMain.h"

#include <QSet>

#include <exception>
#include <utility>
#include <vector>

namespace
{
const QString SelectClusterText = QStringLiteral("You must select a cluster");
const QString SelectAtLeastOneText = QStringLiteral("You must select at least one index.");

// Runs a command whose failures nobody catches on the way: the message, with
// the server's reason when a request was refused, is logged and shown.
bool RunClusterCommand(QWidget* AParent, const std::function<void()>& ABody) noexcept
{
  return RunCommand(AParent,
                    [&ABody]()
                    {
                      try
                      {
                        ABody();
                      }
                      catch (const EEndpointError& E)
                      {
                        throw EError(TDocumentSearch::FailureText(E));
                      }
                    });
}

// True when every checked index and alias node belongs to one cluster (false
// when none is checked). Base URLs are compared without regard to case and
// to a trailing "/".
bool CheckedIndicesShareURL(const TClusterTreeModel& ATree)
{
  QSet<QString> URLs;
  for (const QModelIndex& Node : ATree.CheckedNodes())
  {
    const TClusterInfo* Info = ClusterOf(Node);
    QString URL = Info ? Info->BaseURL().toUpper() : QString();
    if (!URL.endsWith(QLatin1Char('/')))
      URL += QLatin1Char('/');
    URLs.insert(URL);
  }
  return URLs.size() == 1;
}

// The checked aliases of one cluster, as copies, in the tree's order.
struct TCheckedAliases
{
  const TClusterInfo* Cluster = nullptr;
  std::unique_ptr<TAliasList> Aliases;
};

std::vector<TCheckedAliases> GetCheckedAliases(const TClusterTreeModel& ATree)
{
  std::vector<TCheckedAliases> Result;
  for (const QModelIndex& Node : ATree.CheckedNodes(TClusterTreeModel::ntAlias))
  {
    const TClusterInfo* Info = ClusterOf(Node);
    const std::optional<TAlias> Alias = AliasOf(Node);
    if (!Info || !Alias)
      continue;
    if (Result.empty() || Result.back().Cluster != Info)
      Result.push_back(TCheckedAliases{Info, std::make_unique<TAliasList>()});
    Result.back().Aliases->Add(std::make_unique<TAlias>(*Alias));
  }
  return Result;
}

// Sends a mapping body with PUT. On failure the response and status are
// logged and the returned text (the failure with the server's reason) is
// not empty; ABadBody also logs the body that was refused.
QString PutMapping(TClusterRequest& ARequest, const QString& ABody, bool ABadBody)
{
  QString Response;
  QString Failure;
  try
  {
    Response = ARequest.Put(ABody);
  }
  catch (const EEndpointError& E)
  {
    Response = E.Body();
    Failure = TDocumentSearch::FailureText(E);
  }
  catch (const std::exception& E)
  {
    Failure = TDocumentSearch::FailureText(E);
  }
  if (ARequest.StatusCode() != 200 || !Failure.isEmpty())
  {
    if (ABadBody)
      LogErrorFmt(QStringLiteral("Request bad: %s"), {TClusterRequest::LoggedBody(ABody)});
    LogErrorFmt(QStringLiteral("Status Code: %d. %s"), {ARequest.StatusCode(), ARequest.StatusText()});
    LogErrorFmt(QStringLiteral("%s"), {Response});
  }
  return Failure;
}
} // namespace

void TfmMain::SetUpCommands()
{
  connect(FUi->ppmiNewIndex, &QAction::triggered, this, &TfmMain::ppmiNewIndexClick);
  connect(FUi->ppmiGet, &QAction::triggered, this, &TfmMain::ppmiGetClick);
  connect(FUi->ppmiDeleteIndex, &QAction::triggered, this, &TfmMain::ppmiDeleteIndexClick);
  connect(FUi->ppmiDeleteAliases, &QAction::triggered, this, &TfmMain::ppmiDeleteAliasesClick);
  connect(FUi->ppmiAlias, &QAction::triggered, this, &TfmMain::ppmiAliasClick);
  connect(FUi->ppmiNewMapping, &QAction::triggered, this, &TfmMain::ppmiNewMappingClick);
  connect(FUi->ppmiNewProperty, &QAction::triggered, this, &TfmMain::ppmiNewPropertyClick);
}

QStringList TfmMain::LoadAllClusters()
{
  // Each cluster on its own: one that cannot be read keeps none of the
  // others from showing its new state.
  QStringList Failures;
  for (int I = 0; I < FTree->ClusterCount(); ++I)
  {
    try
    {
      LoadCluster(FTree->ClusterNode(I));
    }
    catch (const std::exception& E)
    {
      const QString Message = ExceptionMessage(E);
      LogError(Message);
      Failures.append(Message);
    }
  }
  return Failures;
}

void TfmMain::ReportAfterReload(const QString& ADone, const QString& AFailure, const QStringList& AReloadFailures)
{
  const QString Reload =
      AReloadFailures.isEmpty()
          ? QString()
          : QStringLiteral("These clusters could not be reloaded (Refresh rebuilds them once they answer):\n") +
                ListedLines(AReloadFailures);
  if (!AFailure.isEmpty())
    ShowError(this, Reload.isEmpty() ? AFailure : AFailure + QStringLiteral("\n\n") + Reload);
  // The command did what it was asked: a cluster that did not answer the
  // reload is a notice, not a failure of the command.
  else if (!Reload.isEmpty())
    ShowInformation(this, ADone + QStringLiteral("\n\n") + Reload);
}

// "New" (PUT) and "Get" (GET) of an index named in the index name dialog, on
// the selected node's cluster, which is then rebuilt. A refused request
// leaves the tree as it was.
void TfmMain::IndexNameCommand(bool ACreate)
{
  const QModelIndex Node = CurrentNode();
  if (!Node.isValid())
  {
    ShowError(this, SelectClusterText);
    return;
  }
  QString Name;
  {
    TfmIndexName Dialog(nullptr);
    if (Dialog.ShowModal() != mrOk)
      return;
    Name = Dialog.IndexName();
  }
  const QPersistentModelIndex Root = ClusterNodeOf(Node);
  const TClusterInfo* Info = ClusterInfoOf(Root);
  if (!Info)
    return;
  TClusterRequest Request(*Info, TClusterRequest::Segment(Name));
  if (ACreate)
  {
    Request.SetLogLine(QStringLiteral("Making PUT Request: %s"));
    Request.Put(QStringLiteral("{}"));
  }
  else
  {
    Request.SetLogLine(QStringLiteral("Making Get Request: %s"));
    Request.Get();
  }
  LoadCluster(Root);
}

void TfmMain::ppmiNewIndexClick()
{
  RunClusterCommand(this, [this]() { IndexNameCommand(true); });
}

void TfmMain::ppmiGetClick()
{
  RunClusterCommand(this, [this]() { IndexNameCommand(false); });
}

void TfmMain::ppmiDeleteIndexClick()
{
  RunClusterCommand(
      this,
      [this]()
      {
        // Each checked index with its own cluster, taken before any node is rebuilt.
        std::vector<std::pair<const TClusterInfo*, QString>> Targets;
        for (const QModelIndex& Node : FTree->CheckedNodes(TClusterTreeModel::ntIndex))
          if (const TClusterInfo* Info = ClusterOf(Node))
            Targets.emplace_back(Info, FTree->Text(Node));
        if (Targets.empty())
        {
          ShowError(this, SelectAtLeastOneText);
          return;
        }
        std::vector<TCommandTarget> Named;
        for (const auto& [Info, Name] : Targets)
          Named.push_back({Info->BaseURL(), Name});
        if (!ConfirmDestructive(this,
                                QStringLiteral("Are sure you wish to delete the selected indexes? This action is "
                                               "irrevocable and cannot be undone."),
                                Named))
          return;

        // The first refusal ends the deletions; what was deleted before it
        // still shows in the rebuilt tree.
        QString Failure;
        bool Deleted = false;
        {
          TBusyCursor Busy;
          for (const auto& [Info, Name] : Targets)
          {
            try
            {
              TClusterRequest Request(*Info, TClusterRequest::Segment(Name));
              Request.SetLogLine(QStringLiteral("Making DELETE Request: %s"));
              Request.Delete();
              Deleted = true;
            }
            catch (const std::exception& E)
            {
              Failure = TDocumentSearch::FailureText(E);
              LogError(Failure);
              break;
            }
          }
        }
        ReportAfterReload(QStringLiteral("The selected indices were deleted."), Failure,
                          Deleted ? LoadAllClusters() : QStringList());
      });
}

void TfmMain::ppmiDeleteAliasesClick()
{
  RunClusterCommand(
      this,
      [this]()
      {
        const std::vector<TCheckedAliases> Checked = GetCheckedAliases(*FTree);
        if (Checked.empty())
        {
          ShowError(this, SelectAtLeastOneText);
          return;
        }
        std::vector<TCommandTarget> Named;
        for (const TCheckedAliases& Group : Checked)
          for (int I = 0; I < Group.Aliases->Count(); ++I)
            Named.push_back({Group.Cluster->BaseURL(), Group.Aliases->Aliases(I)->AliasName()});
        if (!ConfirmDestructive(this,
                                QStringLiteral("Are sure you wish to delete the selected aliases? This action is "
                                               "irrevocable and cannot be undone."),
                                Named))
          return;

        // Every alias is taken off each of its indices; a refusal is noted
        // and the others go on.
        QStringList Failures;
        {
          TBusyCursor Busy;
          for (const TCheckedAliases& Group : Checked)
            for (int I = 0; I < Group.Aliases->Count(); ++I)
            {
              const TAlias* Alias = Group.Aliases->Aliases(I);
              for (const QString& IndexName : Alias->Indices())
              {
                TClusterRequest Request(*Group.Cluster, TAlias::IndexAliasResource(IndexName, Alias->AliasName()));
                Request.SetLogLine(QStringLiteral("Delete Alias %s"), 4);
                try
                {
                  Request.Delete();
                }
                catch (const std::exception& E)
                {
                  LogErrorFmt(QStringLiteral("Delete %s failed: %d: %s"),
                              {Request.Client().LoggedURL(), Request.StatusCode(), Request.StatusText()});
                  Failures.append(Format(QStringLiteral("Alias %s of index %s: %s"),
                                         {Alias->AliasName(), IndexName, TDocumentSearch::FailureText(E)}));
                }
              }
            }
        }
        const QStringList ReloadFailures = LoadAllClusters();
        ReportAfterReload(QStringLiteral("The selected aliases were deleted."),
                          Failures.isEmpty() ? QString()
                                             : QStringLiteral("Some aliases could not be deleted.\n") +
                                                   ListedLines(Failures),
                          ReloadFailures);
      });
}

void TfmMain::ppmiAliasClick()
{
  RunClusterCommand(
      this,
      [this]()
      {
        const QModelIndexList Indices = FTree->CheckedNodes(TClusterTreeModel::ntIndex);
        if (Indices.isEmpty())
        {
          ShowError(this, SelectAtLeastOneText);
          return;
        }
        if (!CheckedIndicesShareURL(*FTree))
        {
          ShowError(this, QStringLiteral("Selected Indices must be from the same URL."));
          return;
        }
        if (IsBlank(GetSelectedBaseURL()))
        {
          ShowError(this, QStringLiteral("Could not determine base URL."));
          return;
        }
        // The alias goes to the cluster the checked indices belong to: a
        // selection in another cluster would put it on that cluster's
        // indices of the same names.
        const QModelIndex Root = ClusterNodeOf(CurrentNode());
        if (Root != ClusterNodeOf(Indices.first()))
        {
          ShowError(this, QStringLiteral("Selected Indices must be from the same URL."));
          return;
        }
        const TClusterInfo* Info = ClusterInfoOf(Root);
        if (!Info)
          return;
        QStringList Names;
        for (const QModelIndex& Node : Indices)
          Names.append(FTree->Text(Node));

        TfmIndexAliasDetail Dialog(nullptr, Info->BaseURL(), Info->UserName(), Info->Password(), Names,
                                   Info->VersionInfo()->MajorVersion());
        if (Dialog.ShowModal() == mrOk)
          ReportAfterReload(QStringLiteral("The alias was added."), QString(), LoadAllClusters());
      });
}

void TfmMain::ppmiNewMappingClick()
{
  RunClusterCommand(
      this,
      [this]()
      {
        const QModelIndex Node = CurrentNode();
        if (FTree->ClusterCount() == 0 || !Node.isValid() || !Node.parent().isValid())
        {
          ShowError(this, QStringLiteral("You must select an index."));
          return;
        }
        std::unique_ptr<TElasticMapping> Mapping;
        {
          TfmMappingName Dialog(nullptr, nullptr);
          if (Dialog.ShowModal() != mrOk)
            return;
          Mapping = std::make_unique<TElasticMapping>(Dialog.Mapping());
        }
        const TClusterInfo* Info = ClusterOf(Node);
        if (!Info)
          return;
        const int Major = Info->VersionInfo()->MajorVersion();
        const QString Body = Mapping->GetPutRequestBody(Major);
        TClusterRequest Request(*Info, TElasticMapping::PutResource(FTree->Text(Node), Mapping->MappingName(), Major));
        Request.SetLogLine(QStringLiteral("Making PUT Request: %s"));
        const QString Failure = PutMapping(Request, Body, false);
        if (!Failure.isEmpty())
          ShowError(this, Failure);
      });
}

void TfmMain::ppmiNewPropertyClick()
{
  RunClusterCommand(
      this,
      [this]()
      {
        const QString IndexName = GetSelectedIndexName();
        if (IsBlank(IndexName) || IsBlank(GetSelectedBaseURL()))
        {
          ShowError(this, QStringLiteral("You must select an Index"));
          return;
        }
        // The mapping is the mappings grid's own copy of the focused record.
        auto* Source = DataSource<TMappingGridDataSource>(FUi->tvMappings);
        const int Record = RecordIndex(FUi->tvMappings, FUi->tvMappings->selectionModel()->currentIndex());
        if (!Source || Record < 0 || Record >= Source->GetRecordCount())
        {
          ShowError(this, QStringLiteral("You must select a Mappping."));
          return;
        }
        TElasticMapping* Mapping = Source->List()->Mappings(Record);
        const TClusterInfo* Info = CurrentCluster();
        if (!Info)
          return;

        std::unique_ptr<TElasticField> Field;
        {
          TfmFieldEdit Editor(nullptr, nullptr);
          if (Editor.ShowModal() != mrOk)
            return;
          Field = std::make_unique<TElasticField>(Editor.ElasticField());
        }

        // The server merges the properties it is sent into the mapping, so
        // only the new field is sent. Sending every field again would also
        // send them without the parameters the model does not keep
        // (analyzers, copy_to, multi-fields, scaling factors ...), which the
        // server refuses as a change of those fields.
        TElasticMapping Update(Mapping);
        Update.Fields()->Clear();
        Update.Fields()->Add(std::make_unique<TElasticField>(Field.get()));
        const int Major = Info->VersionInfo()->MajorVersion();
        const QString Body = Update.GetPutRequestBody(Major);
        TClusterRequest Request(*Info, TElasticMapping::PutResource(IndexName, Mapping->MappingName(), Major));
        Request.SetLogLine(QStringLiteral("Making Put Request: %s"));
        const QString Failure = PutMapping(Request, Body, true);
        if (!Failure.isEmpty())
        {
          // The grid keeps showing what the cluster has: a refused field is not added.
          ShowError(this, Failure);
          return;
        }
        // The new row shows the field as the cluster keeps it, as the grid
        // shows it once read again: the type in the server's spelling
        // ("string" before 5), only the settings that type takes (the editor
        // remembers those of the last field, whatever its type), the
        // server's own defaults.
        Mapping->Fields()->Add(Field->KeptBy(Major));
        ShowFields(*Mapping);
      });
}
