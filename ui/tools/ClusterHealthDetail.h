#pragma once

#include "cluster/ElasticHealth.h"
#include "ui/models/GridDataSources.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QCloseEvent;
class QMenu;
class QModelIndex;
class QPoint;
class QTableView;
class TClusterInfo;

namespace Ui
{
class TfmClusterHealthDetail;
}

// The pictures of a health status: green, yellow and red (the image list
// ilStatus); any other status has none. Made when first asked for.
class THealthStatusImages
{
public:
  // Null icon for a status other than "green", "yellow" and "red".
  QIcon Image(const QString& AStatus) const;
  // 0 for "green", 1 "yellow", 2 "red", -1 otherwise (exact comparison).
  static int ImageIndex(const QString& AStatus);

private:
  mutable std::array<QIcon, 3> FImages;
};

// The index table of the cluster health window: its own deep copy of an
// index-health list, one record per index. The "Status" cell carries its
// status picture under Qt::DecorationRole.
class TIndexHealthGridDataSource : public TListGridDataSource<TElasticIndexHealthList>
{
public:
  enum
  {
    colIndexStatus,
    colIndexIndexName,
    colIndexShards,
    colIndexReplicas,
    colIndexActiveShards,
    colIndexPrimaryActiveShards,
    colIndexRelocatingShards,
    coIndexInitializingShards,
    colUnassignedShards
  };
  using TListGridDataSource::TListGridDataSource;

  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;

private:
  THealthStatusImages FImages;
};

// The shard table, detail of the index table: the shards of one index of
// its master source's list. It keeps no list of its own; it reads its
// master's copy, which it does not own. Without a master, with a master
// record index that is negative or no longer within the master's list, it
// has no records.
class TShardHealthGridDataSource : public TCustomGridDataSource
{
public:
  enum
  {
    colShardStatus,
    colShardsShardNum,
    colShardsPrimaryActive,
    colShardsActiveShards,
    colShardsRelocatingShards,
    colShardsInitializingShards,
    colShardsUnassignedShards
  };

  explicit TShardHealthGridDataSource(TIndexHealthGridDataSource* ADataSource, QObject* AParent = nullptr);

  // The index source whose list this source reads (nullptr once it is gone).
  TIndexHealthGridDataSource* MasterDataSource() const { return FDataSource.data(); }
  // The record of the master source whose shards this source shows; -1 for none.
  int GetMasterRecordIndex() const { return FMasterRecordIndex; }
  // Shows the shards of another master record (a model reset).
  void SetMasterRecordIndex(int ARecordIndex);

  int GetRecordCount() const override;
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;

private:
  // The shards of the master record, or nullptr.
  const TElasticShardHealthList* MasterShards() const;

  QPointer<TIndexHealthGridDataSource> FDataSource;
  int FMasterRecordIndex = -1;
  THealthStatusImages FImages;
};

// The modeless window that shows the health of one cluster: its own figures
// on the left (the title row in the colour of its status), every index's
// health beside it and, below, the shards of the index focused there. It
// works on its own copy of the cluster info, so it never depends on the
// window that opened it; it frees itself when closed.
class TfmClusterHealthDetail : public QWidget
{
  Q_OBJECT

public:
  // Reads "_cluster/health" and "_cluster/health?level=shards" of the
  // cluster before it returns. A failure raises EError (its message names
  // the cluster and the cause) and no window is made. AOwner, when given,
  // frees the window with itself at the latest; the window stays a window
  // of its own.
  TfmClusterHealthDetail(QWidget* AOwner, const TClusterInfo& AClusterInfo);
  ~TfmClusterHealthDetail() override;

  const TClusterInfo& ClusterInfo() const { return *FClusterInfo; }

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private Q_SLOTS:
  void btnCloseClick();
  void FormClose();
  void ppmiRefreshClick();
  void tvIndexHealthFocusedRecordChanged(const QModelIndex& ACurrent);

private:
  void SetUpGrids();
  // Detaches and frees both grid sources (the shard source first).
  void ReleaseGrids() noexcept;
  void ShowPopup(QTableView* AView, const QPoint& APosition);
  void LoadClusterHealth();
  void ShowClusterHealth(const TElasticHealthList& AList);
  std::unique_ptr<TElasticIndexHealthList> LoadIndexHealth();
  // Nothing changes for a null list.
  void ShowIndexHealth(const TElasticIndexHealthList* AList);

  std::unique_ptr<Ui::TfmClusterHealthDetail> FUi;
  std::unique_ptr<TClusterInfo> FClusterInfo;
  QMenu* FGridMenu = nullptr;          // oomGrid
  QMetaObject::Connection FMasterLink; // index view's focused row -> shard source
};
