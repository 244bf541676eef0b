#pragma once

#include <QWidget>

#include <memory>

class QCloseEvent;
class QTreeWidget;
class QTreeWidgetItem;
class TClusterInfo;
class TElasticNode;
class TElasticNodeList;
class TNodeStats;

namespace Ui
{
class TfmNodesView;
}

// The modeless window that lists the nodes of one cluster ("_nodes") and
// shows, for the node chosen (the list's current node), its identity,
// addresses, version, roles and paths, and its file-system, operating-system
// and JVM figures ("_nodes/<id>/stats", read whenever another node is chosen). It changes nothing on the cluster and
// keeps no settings. It frees itself when it is closed.
//
// The constructor loads the nodes and the first node's statistics before
// the window is shown; a failed request or parse leaves the constructor as
// an exception (the window is then never shown), so create it inside a
// command guard:
//   auto* Window = new TfmNodesView(nullptr, Cluster, Cluster.VersionInfo()->MajorVersion());
//   Window->show();
class TfmNodesView : public QWidget
{
  Q_OBJECT

public:
  // AClusterInfo is copied (base URL and credentials included); AMajorVersion
  // chooses the parser of the node list and the form of the statistics request.
  TfmNodesView(QWidget* AOwner, const TClusterInfo& AClusterInfo, int AMajorVersion);
  ~TfmNodesView() override;

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private Q_SLOTS:
  // Another node became the current one (by click or by key): both pages show it.
  void tvNodesClick(QTreeWidgetItem* AItem);
  void btnCloseClick();
  void ppmiRefreshClick();

private:
  void FormClose();
  void LoadNodes();
  void ShowNodes(const TElasticNodeList& AList);
  void ShowNodeDetail(const TElasticNode& ANode);
  void LoadNodeStats(const TElasticNode& ANode);
  void ShowFileSystemInfo(const TNodeStats& AStats);
  void ShowOSInfo(const TElasticNode& ANode, const TNodeStats& AStats);
  void ShowJVMInfo(const TElasticNode& ANode);
  // The node copy held by the tree item, or nullptr.
  static const TElasticNode* NodeOf(const QTreeWidgetItem* AItem);

  std::unique_ptr<Ui::TfmNodesView> FUi;
  std::unique_ptr<TClusterInfo> FClusterInfo;
  int FMajorVersion = 0;
};
