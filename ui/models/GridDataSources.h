#pragma once

#include "Common/Forms/GridColumns.h"
#include "cluster/ElasticMapping.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/Shard.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

class QAbstractItemView;
class QAbstractProxyModel;
class QTableView;

// The data source of a table grid: a table model that answers the view from
// its own copy of what it shows (record count = rows, items = columns). The
// view never sees a list that another part of the program changes or frees.
//
// Roles: Qt::DisplayRole gives the cell as text (none for a check box cell),
// Qt::CheckStateRole the state of a check box cell, Qt::TextAlignmentRole
// right alignment for numbers, and ValueRole the cell's value itself (null,
// string, bool, integer or double: GetValue), for sorting and sums.
class TCustomGridDataSource : public QAbstractTableModel
{
  Q_OBJECT

public:
  static constexpr int ValueRole = Qt::UserRole + 1;

  enum class TCellKind
  {
    Text,
    Check,   // a check box cell; the value is a bool
    Number,  // an integer, shown as plain digits
    Bytes,   // a number of bytes, shown rounded with thousands separators
    Score    // a double, shown in its shortest form
  };

  struct TColumn
  {
    QString Caption;
    TCellKind Kind;
  };

  explicit TCustomGridDataSource(QObject* AParent = nullptr);

  // The number of records; 0 without a copy.
  virtual int GetRecordCount() const = 0;
  // The value of one cell: null, QString, bool, qint64 or double; null for a
  // column outside the source's table. ARecordIndex must lie within
  // 0..GetRecordCount()-1 (the list raises EArgumentOutOfRange otherwise).
  virtual QVariant GetValue(int ARecordIndex, int AItemIndex) const = 0;
  // The source's columns in the order the view shows them.
  virtual std::span<const TColumn> Columns() const = 0;
  // The texts of a column whose values repeat, each distinct text stored
  // once (the rows' codes say which); nullptr for a column kept otherwise.
  // Grouping and sorting use the codes instead of comparing every row's text.
  virtual const TTextColumn* TextColumn(int AItemIndex) const;
  // A key per record whose order as an unsigned integer is the order of the
  // column's values (numbers by value, false before true), and whether each
  // value is null, so that rows sort without comparing values; false when
  // the values are not all numbers or all Booleans. Integers and decimals in
  // one column also give false: they compare by kind. Reads every value
  // through GetValue; a source that keeps a column as numbers may do better.
  virtual bool SortKeys(int AItemIndex, std::vector<quint64>& AKeys, std::vector<bool>& ANull) const;
  // The keys of the values themselves (see SortKeys).
  static quint64 IntegerKey(qint64 AValue) { return static_cast<quint64>(AValue) ^ (quint64(1) << 63); }
  static quint64 DoubleKey(double AValue);

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
};

// A source that keeps its own deep copy of one model list (or document), made
// with the list's copy constructor; nullptr gives an empty copy. A list the
// caller has no further use for (a parser's result) is taken over instead.
template <class TList>
class TListGridDataSource : public TCustomGridDataSource
{
public:
  explicit TListGridDataSource(const TList* AList, QObject* AParent = nullptr)
    : TCustomGridDataSource(AParent), FList(std::make_unique<TList>(AList))
  {
  }
  explicit TListGridDataSource(std::unique_ptr<TList> AList, QObject* AParent = nullptr)
    : TCustomGridDataSource(AParent), FList(AList ? std::move(AList) : std::make_unique<TList>(nullptr))
  {
  }
  explicit TListGridDataSource(std::nullptr_t, QObject* AParent = nullptr)
    : TListGridDataSource(static_cast<const TList*>(nullptr), AParent)
  {
  }

  // The source's copy, owned by the source. The owner of the view may change
  // it; a change that alters the record count shows only with a new source.
  TList* List() const { return FList.get(); }

  int GetRecordCount() const override { return FList ? FList->Count() : 0; }

private:
  std::unique_ptr<TList> FList;
};

// The mappings of an index or alias (view tvMappings).
class TMappingGridDataSource : public TListGridDataSource<TElasticMappingList>
{
public:
  enum { colMappingName, collMappingAll, colMappingSource };
  using TListGridDataSource::TListGridDataSource;
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
};

// The fields of one mapping (view tvFields).
class TFieldsGridDataSource : public TListGridDataSource<TElasticFieldList>
{
public:
  enum { colFieldName, colFieldType, colFieldStored, colFieldIgnoreAbove, colFieldAnalyzer, colFieldFormat };
  using TListGridDataSource::TListGridDataSource;
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
};

// The shards of a cluster (view tvShards), kept by column: the source takes
// over the table parsed from the response, or copies a list's shards.
class TShardsGridDataSource : public TCustomGridDataSource
{
public:
  enum
  {
    colShardsIndexName,
    colShardsShardNum,
    colShardsPrimary,
    colShardsState,
    colShardDocuments,
    colShardsStore,
    colShardsIP,
    colShardsNode
  };
  explicit TShardsGridDataSource(TShardTable ATable, QObject* AParent = nullptr);
  // A copy of the list's shards; nullptr gives no rows.
  explicit TShardsGridDataSource(const TShardList* AList, QObject* AParent = nullptr);
  explicit TShardsGridDataSource(std::nullptr_t, QObject* AParent = nullptr)
    : TShardsGridDataSource(static_cast<const TShardList*>(nullptr), AParent)
  {
  }

  const TShardTable& Table() const { return FTable; }

  int GetRecordCount() const override { return FTable.Count(); }
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
  const TTextColumn* TextColumn(int AItemIndex) const override;
  bool SortKeys(int AItemIndex, std::vector<quint64>& AKeys, std::vector<bool>& ANull) const override;

private:
  TShardTable FTable;
};

// The hits of a search or query (view tvResults).
class TResultGridDataSource : public TListGridDataSource<TElasticSearchResults>
{
public:
  enum { colResultsType, colResultsID, colResultsScore };
  using TListGridDataSource::TListGridDataSource;
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
};

// The name and value rows of one hit's document (view tvDocument).
class TDocumentGridDataSource : public TListGridDataSource<TDocument>
{
public:
  enum { colDocumentFieldName, colDocumentFieldValue };
  using TListGridDataSource::TListGridDataSource;
  TDocument* Document() const { return List(); }
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;
};

// The look every table grid shares: no row numbers, rows as high as a line
// of text, and columns that fit their captions and contents with the width
// to spare going to AFillColumn (-1: to none), fitted again for each new
// source (FitColumns; AMeasure as there).
void SetUpGridColumns(QTableView* AView, int AFillColumn, TColumnMeasure AMeasure = {});
// SetUpGridColumns, and a sorting proxy in front of the grid's sources (by
// ValueRole, text without regard to case; no column sorted at first), so
// that the sources can be replaced while the view keeps one selection model
// and its connections.
void SetUpSortedGrid(QTableView* AView, int AFillColumn);

// Attaching sources to views. A view's source belongs to the view: it is
// freed when it is replaced or cleared, or with the view. Where the view
// shows its source through a proxy (sorting), the proxy's source is the one
// replaced.

// Gives AView the new source ASource (nullptr leaves it without one), then
// frees the source it had. At no time are two sources attached to one view;
// a source that cannot be built leaves the old one in place.
void ReplaceDataSource(QAbstractItemView* AView, std::unique_ptr<TCustomGridDataSource> ASource);
// Detaches and frees the view's source; the view shows no rows.
void ClearDataSource(QAbstractItemView* AView);
// The same for a proxy that may be shown by no view, or by one of several
// (AView, when given, does not paint meanwhile).
void ReplaceDataSource(QAbstractProxyModel* AProxy, std::unique_ptr<TCustomGridDataSource> ASource,
                       QAbstractItemView* AView = nullptr);
// The source attached to AView, or nullptr.
TCustomGridDataSource* DataSource(const QAbstractItemView* AView);
template <class TSource>
TSource* DataSource(const QAbstractItemView* AView)
{
  return dynamic_cast<TSource*>(DataSource(AView));
}
// The record index (position in the source's list) of a view index, whatever
// order the view sorts its rows in; -1 for an invalid index.
int RecordIndex(const QAbstractItemView* AView, const QModelIndex& AViewIndex);
