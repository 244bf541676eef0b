/*
 * Presents clusters with their indices and aliases as a two-level item model with a check box on
 * each node. A cluster keeps its children in two tables, and child rows run through the indices
 * first and then the aliases. ClusterAt turns a model index into a cluster and a child number, and
 * the node queries build on it. SetIndices, SetAliases and ClearChildren change the tables
 * together with the check boxes and pictures that are looked up by position. The free functions at
 * the end put the same questions to an index of any model and answer "nothing" for a foreign one.
 */
#include "ui/models/ClusterTreeModel.h"

#include "cluster/ClusterInfo.h"

#include <QColor>

#include <utility>

// One top-level node with its children. With 3 indices and 2 aliases, child rows 0 to 2 are
// indices, rows 3 and 4 are aliases, and Checks holds 5 entries. Checks must have ChildCount()
// entries whenever the views can ask, since it is read without a range check.
struct TClusterTreeModel::TCluster
{
  std::unique_ptr<TClusterInfo> Info;
  QString Text;
  bool Checked = false;
  TIndexTable Indices;
  TAliasTable Aliases;
  // One check box per child: the index nodes, then the alias nodes.
  std::vector<bool> Checks;
  // The picture of each distinct health text of Indices.
  std::vector<int> HealthImages;

  int IndexCount() const { return Indices.Count(); }
  int AliasCount() const { return Aliases.Count(); }
  int ChildCount() const { return IndexCount() + AliasCount(); }
};

namespace
{
// Internal id of a cluster node; a child's id is its cluster's row + 1.
constexpr quintptr ClusterId = 0;

// Null for an invalid index, which has no model, and for an index of another model class, such as
// a proxy.
const TClusterTreeModel* TreeModelOf(const QModelIndex& ANode)
{
  return qobject_cast<const TClusterTreeModel*>(ANode.model());
}
} // namespace

TClusterTreeModel::TClusterTreeModel(QObject* AParent) : QAbstractItemModel(AParent) {}

// Defined here because deleting the clusters needs the complete TCluster, which only this file
// has.
TClusterTreeModel::~TClusterTreeModel() = default;

void TClusterTreeModel::SetImages(const QList<QIcon>& AImages)
{
  FImages = AImages;
  if (!FClusters.empty())
    Q_EMIT dataChanged(index(0, 0), index(ClusterCount() - 1, 0), {Qt::DecorationRole});
}

QModelIndex TClusterTreeModel::ClusterNode(int ACluster) const
{
  return index(ACluster, 0);
}

QModelIndex TClusterTreeModel::AddCluster(std::unique_ptr<TClusterInfo> AInfo, const QString& AText)
{
  const int Row = ClusterCount();
  beginInsertRows(QModelIndex(), Row, Row);
  auto Cluster = std::make_unique<TCluster>();
  Cluster->Info = std::move(AInfo);
  Cluster->Text = AText;
  FClusters.push_back(std::move(Cluster));
  endInsertRows();
  return ClusterNode(Row);
}

void TClusterTreeModel::RemoveCluster(const QModelIndex& ACluster)
{
  // A child's row counts within its cluster, so using it as a position in FClusters would remove
  // the wrong cluster.
  if (NodeType(ACluster) != ntCluster)
    return;
  const int Row = ACluster.row();
  beginRemoveRows(QModelIndex(), Row, Row);
  FClusters.erase(FClusters.begin() + Row);
  endRemoveRows();
}

// The first cluster whose base URL matches exactly, or an invalid index when there is none;
// clusters without an Info are passed over.
QModelIndex TClusterTreeModel::FindCluster(const QString& ABaseURL) const
{
  for (int I = 0; I < ClusterCount(); ++I)
  {
    const TClusterInfo* Info = FClusters[static_cast<size_t>(I)]->Info.get();
    if (Info && Info->BaseURL() == ABaseURL)
      return ClusterNode(I);
  }
  return {};
}

void TClusterTreeModel::ClearChildren(const QModelIndex& ACluster)
{
  int Child = -1;
  TCluster* Cluster = ClusterAt(ACluster, Child);
  // ClusterAt also finds the cluster for a child node, so Child >= 0 must be refused here. Without
  // children there is no valid row range to announce: it would run from 0 to -1.
  if (!Cluster || Child >= 0 || Cluster->ChildCount() == 0)
    return;
  beginRemoveRows(ACluster, 0, Cluster->ChildCount() - 1);
  Cluster->Indices = TIndexTable();
  Cluster->Aliases = TAliasTable();
  Cluster->Checks.clear();
  Cluster->HealthImages.clear();
  endRemoveRows();
}

void TClusterTreeModel::SetIndices(const QModelIndex& ACluster, TIndexTable AIndices)
{
  int Child = -1;
  TCluster* Cluster = ClusterAt(ACluster, Child);
  if (!Cluster || Child >= 0)
    return;
  // This removes the aliases and all ticks too, so aliases have to be set after the indices.
  ClearChildren(ACluster);
  if (AIndices.Count() == 0)
    return;
  beginInsertRows(ACluster, 0, AIndices.Count() - 1);
  Cluster->Indices = std::move(AIndices);
  const TTextColumn& Health = Cluster->Indices.HealthColumn();
  // The picture is chosen once per distinct health text, not per index. If the codes 0, 1 and 2
  // stand for "green", "yellow" and "red", the list becomes 1, 2, 3, and ImageIndex looks up a
  // row's picture by its code.
  Cluster->HealthImages.resize(static_cast<size_t>(Health.DistinctCount()));
  for (int Code = 0; Code < Health.DistinctCount(); ++Code)
  {
    // Compared exactly: "Yellow" or an empty health is a plain index.
    const QString& Text = Health.Distinct(static_cast<quint32>(Code));
    int Image = 1;
    if (Text == QLatin1String("yellow"))
      Image = 2;
    if (Text == QLatin1String("red"))
      Image = 3;
    Cluster->HealthImages[static_cast<size_t>(Code)] = Image;
  }
  // Sized after the table has moved in, so that ChildCount already counts the new rows.
  Cluster->Checks.assign(static_cast<size_t>(Cluster->ChildCount()), false);
  endInsertRows();
}

void TClusterTreeModel::SetAliases(const QModelIndex& ACluster, TAliasTable AAliases)
{
  int Child = -1;
  TCluster* Cluster = ClusterAt(ACluster, Child);
  // An empty table changes nothing; aliases already shown stay.
  if (!Cluster || Child >= 0 || AAliases.Count() == 0)
    return;
  if (Cluster->AliasCount() > 0)
  {
    // Aliases replace aliases; the index nodes stay.
    beginRemoveRows(ACluster, Cluster->IndexCount(), Cluster->ChildCount() - 1);
    Cluster->Aliases = TAliasTable();
    // Cutting the list at the index count drops the alias ticks and keeps those of the indices.
    // With 3 indices and 2 aliases, rows 3 and 4 go; 4 new aliases then take rows 3 to 6.
    Cluster->Checks.resize(static_cast<size_t>(Cluster->IndexCount()));
    endRemoveRows();
  }
  const int First = Cluster->IndexCount();
  beginInsertRows(ACluster, First, First + AAliases.Count() - 1);
  Cluster->Aliases = std::move(AAliases);
  Cluster->Checks.resize(static_cast<size_t>(Cluster->ChildCount()), false);
  endInsertRows();
}

// Finds the cluster a node belongs to and sets AChild to its child row, or to -1 for the cluster
// node itself. Id 0 with row 2 is cluster 2; id 3 with row 4 is child 4 of cluster 2. A foreign
// index or one out of range gives null, so callers may use the row unchecked after a non-null
// result.
TClusterTreeModel::TCluster* TClusterTreeModel::ClusterAt(const QModelIndex& ANode, int& AChild) const
{
  AChild = -1;
  if (!ANode.isValid() || ANode.model() != this)
    return nullptr;
  if (ANode.internalId() == ClusterId)
  {
    if (ANode.row() < 0 || ANode.row() >= ClusterCount())
      return nullptr;
    return FClusters[static_cast<size_t>(ANode.row())].get();
  }
  const quintptr ClusterRow = ANode.internalId() - 1;
  if (ClusterRow >= static_cast<quintptr>(ClusterCount()))
    return nullptr;
  TCluster* Cluster = FClusters[ClusterRow].get();
  if (ANode.row() < 0 || ANode.row() >= Cluster->ChildCount())
    return nullptr;
  AChild = ANode.row();
  return Cluster;
}

TClusterTreeModel::TNodeType TClusterTreeModel::NodeType(const QModelIndex& ANode) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(ANode, Child);
  if (!Cluster)
    return ntNone;
  if (Child < 0)
    return ntCluster;
  return Child < Cluster->IndexCount() ? ntIndex : ntAlias;
}

QModelIndex TClusterTreeModel::ClusterNodeOf(const QModelIndex& ANode) const
{
  int Child = -1;
  if (!ClusterAt(ANode, Child))
    return {};
  return Child < 0 ? ANode.sibling(ANode.row(), 0) : parent(ANode);
}

const TClusterInfo* TClusterTreeModel::ClusterOf(const QModelIndex& ANode) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(ANode, Child);
  return Cluster ? Cluster->Info.get() : nullptr;
}

std::optional<TElasticIndex> TClusterTreeModel::IndexOf(const QModelIndex& ANode) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(ANode, Child);
  if (!Cluster || Child < 0 || Child >= Cluster->IndexCount())
    return std::nullopt;
  return Cluster->Indices.Row(Child);
}

std::optional<TAlias> TClusterTreeModel::AliasOf(const QModelIndex& ANode) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(ANode, Child);
  // This test also turns away a cluster node: its Child of -1 is below any index count, even 0.
  if (!Cluster || Child < Cluster->IndexCount())
    return std::nullopt;
  // Alias rows start after the indices: with 3 indices, child 4 is alias 1.
  return Cluster->Aliases.Row(Child - Cluster->IndexCount());
}

QString TClusterTreeModel::Text(const QModelIndex& ANode) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(ANode, Child);
  if (!Cluster)
    return QString();
  if (Child < 0)
    return Cluster->Text;
  if (Child < Cluster->IndexCount())
    return Cluster->Indices.IndexName(Child);
  return Cluster->Aliases.AliasName(Child - Cluster->IndexCount());
}

bool TClusterTreeModel::IsChecked(const QModelIndex& ANode) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(ANode, Child);
  if (!Cluster)
    return false;
  return Child < 0 ? Cluster->Checked : Cluster->Checks[static_cast<size_t>(Child)];
}

QModelIndexList TClusterTreeModel::CheckedNodes(TNodeType AType) const
{
  QModelIndexList Nodes;
  for (int C = 0; C < ClusterCount(); ++C)
  {
    const TCluster& Cluster = *FClusters[static_cast<size_t>(C)];
    // The type sets the range: ntIndex stops where the aliases begin, ntAlias starts there, and
    // another type takes both. A ticked cluster node is not listed itself.
    const int From = AType == ntAlias ? Cluster.IndexCount() : 0;
    const int To = AType == ntIndex ? Cluster.IndexCount() : Cluster.ChildCount();
    for (int Child = From; Child < To; ++Child)
      if (Cluster.Checks[static_cast<size_t>(Child)])
        Nodes.append(createIndex(Child, 0, static_cast<quintptr>(C) + 1));
  }
  return Nodes;
}

bool TClusterTreeModel::IsClosed(const TCluster& ACluster, int AChild)
{
  return AChild >= 0 && AChild < ACluster.IndexCount() && ACluster.Indices.Status(AChild) == QLatin1String("close");
}

// Picture 0 is a cluster, 1 to 3 an open index by health, 4 an alias and 5 a closed index. The
// closed test comes before the health lookup, so a closed index shows 5 whatever its health.
int TClusterTreeModel::ImageIndex(const TCluster& ACluster, int AChild) const
{
  if (AChild < 0)
    return 0;
  // A closed index is told apart from an open one at a glance.
  if (IsClosed(ACluster, AChild))
    return 5;
  if (AChild < ACluster.IndexCount())
    return ACluster.HealthImages[ACluster.Indices.HealthColumn().Code(AChild)];
  return 4;
}

QModelIndex TClusterTreeModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
  if (AColumn != 0 || ARow < 0)
    return {};
  if (!AParent.isValid())
    return ARow < ClusterCount() ? createIndex(ARow, 0, ClusterId) : QModelIndex();
  int Child = -1;
  const TCluster* Cluster = ClusterAt(AParent, Child);
  // Children have no children of their own, so a child as parent gives an invalid index.
  if (!Cluster || Child >= 0 || ARow >= Cluster->ChildCount())
    return {};
  return createIndex(ARow, 0, static_cast<quintptr>(AParent.row()) + 1);
}

QModelIndex TClusterTreeModel::parent(const QModelIndex& AChild) const
{
  if (!AChild.isValid() || AChild.internalId() == ClusterId)
    return {};
  // The id alone gives the parent: id 3 leads to cluster row 2. The offset of 1 leaves 0 free to
  // mark cluster nodes.
  return createIndex(static_cast<int>(AChild.internalId() - 1), 0, ClusterId);
}

int TClusterTreeModel::rowCount(const QModelIndex& AParent) const
{
  if (!AParent.isValid())
    return ClusterCount();
  if (AParent.column() != 0)
    return 0;
  int Child = -1;
  const TCluster* Cluster = ClusterAt(AParent, Child);
  return Cluster && Child < 0 ? Cluster->ChildCount() : 0;
}

int TClusterTreeModel::columnCount(const QModelIndex&) const
{
  return 1;
}

bool TClusterTreeModel::hasChildren(const QModelIndex& AParent) const
{
  return rowCount(AParent) > 0;
}

QVariant TClusterTreeModel::data(const QModelIndex& AIndex, int ARole) const
{
  int Child = -1;
  const TCluster* Cluster = ClusterAt(AIndex, Child);
  if (!Cluster)
    return {};
  switch (ARole)
  {
  case Qt::DisplayRole:
    return Text(AIndex);
  case Qt::ToolTipRole:
    // The cluster node's caption is wider than the pane: its base URL and
    // version in full.
    return Child < 0 ? QVariant(Cluster->Text) : QVariant();
  case Qt::DecorationRole:
    // value() gives an empty icon when the list is too short, as it is before SetImages.
    return FImages.value(ImageIndex(*Cluster, Child));
  case Qt::ForegroundRole:
    return IsClosed(*Cluster, Child) ? QVariant(QColor(Qt::gray)) : QVariant();
  case ImageIndexRole:
    return ImageIndex(*Cluster, Child);
  case Qt::CheckStateRole:
    return IsChecked(AIndex) ? Qt::Checked : Qt::Unchecked;
  default:
    return {};
  }
}

bool TClusterTreeModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
  int Child = -1;
  TCluster* Cluster = ClusterAt(AIndex, Child);
  if (!Cluster || ARole != Qt::CheckStateRole)
    return false;
  // A partially checked state counts as unchecked, as a node stores only yes or no.
  const bool Checked = AValue.value<Qt::CheckState>() == Qt::Checked;
  // Ticking a cluster leaves its children's ticks alone, so only this one node is announced as
  // changed.
  if (Child < 0)
    Cluster->Checked = Checked;
  else
    Cluster->Checks[static_cast<size_t>(Child)] = Checked;
  Q_EMIT dataChanged(AIndex, AIndex, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TClusterTreeModel::flags(const QModelIndex& AIndex) const
{
  int Child = -1;
  if (!ClusterAt(AIndex, Child))
    return Qt::NoItemFlags;
  Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  if (Child >= 0)
    Flags |= Qt::ItemNeverHasChildren;
  return Flags;
}

// ---- the questions asked of any node ----------------------------------------

TClusterTreeModel::TNodeType NodeTypeOf(const QModelIndex& ANode)
{
  const TClusterTreeModel* Model = TreeModelOf(ANode);
  return Model ? Model->NodeType(ANode) : TClusterTreeModel::ntNone;
}

const TClusterInfo* ClusterOf(const QModelIndex& ANode)
{
  const TClusterTreeModel* Model = TreeModelOf(ANode);
  return Model ? Model->ClusterOf(ANode) : nullptr;
}

const TClusterInfo* ClusterInfoOf(const QModelIndex& ANode)
{
  // Unlike ClusterOf, which also answers for indices and aliases, this gives null unless the node
  // is the cluster itself.
  return NodeTypeOf(ANode) == TClusterTreeModel::ntCluster ? ClusterOf(ANode) : nullptr;
}

std::optional<TElasticIndex> IndexOf(const QModelIndex& ANode)
{
  const TClusterTreeModel* Model = TreeModelOf(ANode);
  return Model ? Model->IndexOf(ANode) : std::nullopt;
}

std::optional<TAlias> AliasOf(const QModelIndex& ANode)
{
  const TClusterTreeModel* Model = TreeModelOf(ANode);
  return Model ? Model->AliasOf(ANode) : std::nullopt;
}

QModelIndex ClusterNodeOf(const QModelIndex& ANode)
{
  const TClusterTreeModel* Model = TreeModelOf(ANode);
  return Model ? Model->ClusterNodeOf(ANode) : QModelIndex();
}
