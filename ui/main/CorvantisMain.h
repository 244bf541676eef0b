#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QModelIndex>

#include <memory>
#include <optional>

class QFileDialog;
class TAlias;
class TAliasList;
class TAliasTable;
class TClusterInfo;
class TDocument;
class TDocumentProperty;
class TElasticIndex;
class TIndexTable;
class TClusterTreeModel;
class TElasticMapping;
class TElasticMappingList;
class QAbstractItemView;
class QHeaderView;
class TGroupingProxyModel;
class TShardList;
class TShardTable;
class TElasticSearchResults;
class TLogReceptionThread;
class TWindowLink;

namespace Ui
{
class TfmMain;
}

// The main window: the cluster tree on the left, the index pages beside it,
// the log page below. It owns the log reception thread that brings every log
// line to the log page, restores and saves its size (form key "Main"), and
// connects to the cluster chosen at start-up when it is first shown.
class TfmMain : public QMainWindow
{
  Q_OBJECT

public:
  explicit TfmMain(QWidget* AOwner = nullptr);
  ~TfmMain() override;

  // The base URL and credentials chosen in the connect dialog at start-up.
  // The password lives only in memory: it is never logged, shown or stored.
  const QString& InitialURL() const { return FInitialURL; }
  void SetInitialURL(const QString& AValue) { FInitialURL = AValue; }
  const QString& UserName() const { return FUserName; }
  void SetUserName(const QString& AValue) { FUserName = AValue; }
  const QString& Password() const { return FPassword; }
  void SetPassword(const QString& AValue) { FPassword = AValue; }

  // What a background task keeps to reach this window (see TWindowLink).
  std::shared_ptr<TWindowLink> Link() const { return FLink; }

  // The node the user is on: the tree's current node, which is always the
  // selected one; nullptr when nothing is selected. Every command and page
  // that works on "the selected node" asks this, and nothing else.
  QModelIndex CurrentNode() const;
  // The cluster of the current node; nullptr when nothing is selected.
  const TClusterInfo* CurrentCluster() const;

  // The base URL of the cluster of the selected node; empty with no selection.
  QString GetSelectedBaseURL() const;
  // The text of the selected index or alias node; empty otherwise.
  QString GetSelectedIndexName() const;

  static const QString FormKey;

  // The first showing restores the window's size, puts the window on the
  // screen and then connects to the cluster chosen at start-up.
  void setVisible(bool AVisible) override;

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private Q_SLOTS:
  bool FormShow();
  // The rest of the first showing, once the window is on the screen.
  void FormShown();
  void FormClose();
  void MainTreeViewChange(const QModelIndex& ANode);
  void btnConnectClick();
  void ppmiRefreshClick();
  void ppmiExportLogClick();

private:
  // What the connect dialog returned.
  struct TConnectChoice
  {
    QString BaseURL;
    QString UserName;
    QString Password;
  };

  void SaveFormState();
  void LoadFormState();
  bool AskBaseURL(TConnectChoice& AChoice);
  void WriteLog(const QString& AValue);

  TIndexTable GetIndices(const TClusterInfo& ACluster, int AMajorVersion);
  TAliasTable GetAliases(const TClusterInfo& ACluster);
  void Connect(const QString& AURL, const QString& AUserName, const QString& APassword);
  void LoadCluster(const QModelIndex& ANode);
  // Widens the tree pane so that every cluster node's caption shows whole.
  void FitTreePane();

  void RemoveSelection();
  QFileDialog* SaveDialog();
  void CreateImages();
  void ShowPopup(QWidget* AWidget, class QMenu* AMenu, const QPoint& APosition);

  std::unique_ptr<Ui::TfmMain> FUi;
  QString FInitialURL;
  QString FUserName;
  QString FPassword;
  std::unique_ptr<TLogReceptionThread> FLogReceptionThread;
  QFileDialog* FSaveDialog = nullptr;
  TClusterTreeModel* FTree = nullptr; // the nodes of MainTreeView, owned by the window
  bool FFormShown = false;
  std::shared_ptr<TWindowLink> FLink;

  // Index pages: the index detail grid, the mappings and fields of the
  // selected index or alias, the shards of the selected cluster
  // (ui/main/CorvantisMainPages.cpp).
private Q_SLOTS:
  void tvMappingsFocusedRecordChanged(const QModelIndex& ACurrent);
  void cbShardsGroupByChange(int AItem);

private:
  void SetUpIndexPages();
  void ClearIndexViews();
  void ShowMappings(const TElasticMappingList& AList);
  void ShowFields(const TElasticMapping& AMapping);
  void ShowFieldsOfRecord(int ARecordIndex);
  // ABaseURL: the cluster the shards belong to.
  // The grid takes over the table.
  void ShowShards(TShardTable ATable, const QString& ABaseURL);
  void ShowIndexDetail(const TElasticIndex& AIndex);
  void ShowAliasDetail(const TAlias& AAlias);
  void LoadIndexMappings(const TClusterInfo& ACluster, const QString& AIndexName, const TElasticIndex& AIndex);
  void LoadAliasMappings(const TClusterInfo& ACluster, const QString& AAliasName, const TAlias& AAlias);
  std::unique_ptr<TElasticMappingList> GetMappings(const TClusterInfo& ACluster, const QString& AName);
  void LoadShards(const TClusterInfo& ACluster);

  // The page shows the flat table, or the tree of groups while the rows are
  // grouped; only that view is given the model.
  QAbstractItemView* ShardsView() const;
  void ShowShardsView();
  // The width a column of the shards page needs: its widest text over every
  // row (the store column: its total and group sums), and its caption, so
  // that no name, state or figure is cut.
  int ShardsColumnWidth(QAbstractItemView* AView, QHeaderView* AHeader, int AColumn) const;

  // The line above the index pages that tells what the last load of the
  // pages could not show and why; it stays until the next load.
  void ClearPageNotices();
  void ShowPageNotice(const QString& AText);
  class QLabel* FPageNotice = nullptr; // lbPageNotice
  QStringList FPageNotices;

  TGroupingProxyModel* FShardsModel = nullptr; // owned by the window
  class TGroupedTreeView* FShardsGrouped = nullptr; // tvShardsGrouped
  class TGridFooter* FShardsFooter = nullptr;
  QString FShardsBaseURL; // the cluster whose shards tvShards shows; empty when none
  // End of index pages.

  // Document search: the "Query" page (plain searches, queries, deletions,
  // filter, copy and export of the hits; ui/main/CorvantisMainSearch.cpp).
public:
  // The first page of documents (10) of an index or alias node, with the
  // mapping chooser rebuilt from the mappings grid; nothing for other nodes.
  // The tree's change handler calls it once the node's mappings are shown.
  void LoadIndexDocuments(const QModelIndex& ANode);

private Q_SLOTS:
  void btnFindClick();
  void btnDeleteQueryClick();
  void ppmiDeleteDocumentsClick();
  void ppmiFilterResultsClick();
  void ppmi100Click();
  void cbMappingsChange();
  void tvResultsFocusedRecordChanged();
  void ppmiCopyClick();
  void ppmiExportQueryClick();

private:
  struct TSearchNode;
  void SetUpDocumentSearch();
  void ClearQueryPage();
  // What a plain search found: the total (a lower bound when the server
  // stopped counting) and the number of hits it returned.
  struct TLoadedPage
  {
    qint64 Hits = 0;
    bool LowerBound = false;
    int Count = 0;
  };
  // The plain search of ASize documents of the index or alias node, sent to
  // that node's cluster; nothing when no search was made or it failed.
  std::optional<TLoadedPage> LoadDocuments(const TSearchNode& ANode, qint64 ASize, int AMappingIndex);
  // The grids take over the list and the document they are given.
  void ShowResults(std::unique_ptr<TElasticSearchResults> AList);
  void ShowDocument(std::unique_ptr<TDocument> ADocument);
  void RunQuery(const TClusterInfo& ACluster, const QString& AResource, const QString& AQueryText);
  // What the commands need of ANode when it is an index or alias node.
  static bool SearchNodeOf(const QModelIndex& ANode, TSearchNode& AResult);
  bool SelectedSearchNode(TSearchNode& ANode) const;
  bool CheckSearchNode(TSearchNode& ANode);
  QString SelectedMapping() const;
  bool SelectedMappingHasSource() const;
  // The document grid's row the user is on (its current row, which is the
  // selected one), or nullptr.
  const TDocumentProperty* SelectedDocumentProperty() const;
  QString NodeSearchResource(const TSearchNode& ANode) const;
  qint64 PageSize(const TSearchNode& ANode, qint64 AWanted);
  void RefreshAfterDeletion(const TSearchNode& ANode);

  // The body of the last query that ran with success; emptied by a plain search.
  QString FCurrentQuery;
  // End of document search.

  // NodesView: the "Nodes" button opens a nodes window for the cluster of
  // the selected tree node (ui/main/CorvantisMainNodesView.cpp).
private Q_SLOTS:
  void btnNodesClick();
  // End of NodesView.

  // ClusterHealthDetail: the "Cluster Health" button opens a cluster health
  // window for the cluster of the selected tree node
  // (ui/main/CorvantisMainClusterHealthDetail.cpp).
private Q_SLOTS:
  void btnClusterHealthDetailClick();
  // End of ClusterHealthDetail.

  // Console: the raw request window for the selected node's cluster
  // (ui/main/CorvantisMainConsole.cpp).
private Q_SLOTS:
  void btnConsoleClick();
  // End of Console.

  // Users and Templates: the "Users" and "Templates" buttons open their modal
  // windows for the cluster of the selected tree node (ui/main/CorvantisMainUsers.cpp).
private Q_SLOTS:
  void btnUsersClick();
  void btnTemplatesClick();

private:
  // The cluster of the selected tree node; reports "You must select a
  // cluster" and gives nullptr when no node is selected.
  const TClusterInfo* SelectedToolCluster();
  // End of Users and Templates.

  // Index, mapping and alias commands: new, get and delete indices, add and
  // delete aliases, add a mapping or a property (ui/main/CorvantisMainCommands.cpp).
private Q_SLOTS:
  void ppmiNewIndexClick();
  void ppmiGetClick();
  void ppmiDeleteIndexClick();
  void ppmiDeleteAliasesClick();
  void ppmiAliasClick();
  void ppmiNewMappingClick();
  void ppmiNewPropertyClick();

private:
  void SetUpCommands();
  void IndexNameCommand(bool ACreate);
  // Rebuilds every cluster's nodes, each on its own; the failures, one line
  // for each cluster that could not be read, are logged and returned.
  QStringList LoadAllClusters();
  // One dialog after a command that reloaded the clusters: an error with
  // what the command itself could not do (AFailure) and the clusters that
  // could not be reloaded; when the command all went through, a notice that
  // says so (ADone) and names those clusters; none when nothing is to tell.
  void ReportAfterReload(const QString& ADone, const QString& AFailure, const QStringList& AReloadFailures);
  // End of index, mapping and alias commands.

  // Version check: once per run, when the window is first shown, a task on
  // the thread pool asks the maker's web server for the published version;
  // a newer one comes back to this window as two numbers and is shown in an
  // information dialog (ui/main/CorvantisMainVersion.cpp, ui/main/VersionCheck.h).
private:
  // Starts the check and returns at once; does nothing when the server
  // setting is empty.
  void CheckForNewVersion();
  // On the window's thread: the new version packed as TVersionCheck::Pack does.
  void WMNewVersion(quint64 AWParam, quint64 ALParam);
  void ShowNewVersion(quint64 AWParam, quint64 ALParam);
  // End of version check.

  // SpreadsheetBase: the shards page's "Export" puts the shards table into
  // the spreadsheet window (ui/main/CorvantisMainExport.cpp).
private Q_SLOTS:
  void ppmiExportClick();
  // End of SpreadsheetBase.
};
