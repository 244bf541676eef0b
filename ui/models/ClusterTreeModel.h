#pragma once

#include "cluster/Alias.h"
#include "cluster/ElasticIndex.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QModelIndexList>

#include <memory>
#include <optional>
#include <vector>

class TClusterInfo;

// The nodes of the main window's cluster tree: one top-level node per
// connected cluster, which owns the cluster's TClusterInfo (its root
// document, base URL and credentials), and under it the cluster's index
// nodes followed by its alias nodes.
//
// A cluster's children are kept by column: the index list as a TIndexTable,
// the alias list as a TAliasTable, and the check boxes as bits. No object exists
// per node; texts and pictures are made when a view asks for them, so a
// cluster of 100,000 indices costs a few arrays, and replacing its children
// frees those arrays rather than 100,000 objects.
class TClusterTreeModel : public QAbstractItemModel
{
  Q_OBJECT

public:
  enum TNodeType
  {
    ntNone,
    ntCluster,
    ntIndex,
    ntAlias
  };

  // The picture of a node by its number in the tree's image list: 0 cluster,
  // 1 index, 2 index whose health is yellow, 3 red, 4 alias, 5 closed index
  // (whatever its health; its caption is grey as well).
  static constexpr int ImageIndexRole = Qt::UserRole + 1;

  explicit TClusterTreeModel(QObject* AParent = nullptr);
  ~TClusterTreeModel() override;

  // The tree's image list, in the order of ImageIndexRole.
  void SetImages(const QList<QIcon>& AImages);

  int ClusterCount() const { return static_cast<int>(FClusters.size()); }
  QModelIndex ClusterNode(int ACluster) const;
  // Adds a cluster node with the given caption at the end; it has no
  // children until they are set.
  QModelIndex AddCluster(std::unique_ptr<TClusterInfo> AInfo, const QString& AText);
  // Removes a cluster node and its children.
  void RemoveCluster(const QModelIndex& ACluster);
  // The first cluster node whose base URL is exactly ABaseURL; invalid when none.
  QModelIndex FindCluster(const QString& ABaseURL) const;

  // Removes every child of a cluster node; their check boxes go with them.
  void ClearChildren(const QModelIndex& ACluster);
  // Adds the index nodes of a cluster that has no children, in the table's
  // order, unchecked. The model keeps the table.
  void SetIndices(const QModelIndex& ACluster, TIndexTable AIndices);
  // Adds the alias nodes of a cluster after its index nodes, in the table's
  // order, unchecked. The model keeps the table.
  void SetAliases(const QModelIndex& ACluster, TAliasTable AAliases);

  // What a node is and what it holds (a node of this model, or invalid).
  TNodeType NodeType(const QModelIndex& ANode) const;
  // The cluster node itself for a cluster node, else its parent.
  QModelIndex ClusterNodeOf(const QModelIndex& ANode) const;
  // The cluster of a node (of any level); nullptr for an invalid index.
  const TClusterInfo* ClusterOf(const QModelIndex& ANode) const;
  // The index row of an index node, as an object of its own.
  std::optional<TElasticIndex> IndexOf(const QModelIndex& ANode) const;
  // The alias of an alias node, as an object of its own.
  std::optional<TAlias> AliasOf(const QModelIndex& ANode) const;
  QString Text(const QModelIndex& ANode) const;
  bool IsChecked(const QModelIndex& ANode) const;
  // The checked index and alias nodes (ntIndex or ntAlias only; ntNone for
  // both), cluster by cluster in the tree's order.
  QModelIndexList CheckedNodes(TNodeType AType = ntNone) const;

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AChild) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
  struct TCluster;
  // The cluster of a node of this model and the node's row under it (-1 for
  // the cluster node itself); nullptr for an invalid or foreign index.
  TCluster* ClusterAt(const QModelIndex& ANode, int& AChild) const;
  int ImageIndex(const TCluster& ACluster, int AChild) const;
  static bool IsClosed(const TCluster& ACluster, int AChild);

  std::vector<std::unique_ptr<TCluster>> FClusters;
  QList<QIcon> FImages;
};

// The same questions asked of a node of the main window's tree (an index of
// a TClusterTreeModel); they answer nothing for any other index.
TClusterTreeModel::TNodeType NodeTypeOf(const QModelIndex& ANode);
// The cluster a node belongs to (its base URL, credentials and version):
// every request made for a node goes to this cluster. nullptr for no node.
const TClusterInfo* ClusterOf(const QModelIndex& ANode);
// The cluster of a cluster node; nullptr for other nodes.
const TClusterInfo* ClusterInfoOf(const QModelIndex& ANode);
std::optional<TElasticIndex> IndexOf(const QModelIndex& ANode);
std::optional<TAlias> AliasOf(const QModelIndex& ANode);
// The cluster node above ANode (ANode itself for a cluster node).
QModelIndex ClusterNodeOf(const QModelIndex& ANode);
