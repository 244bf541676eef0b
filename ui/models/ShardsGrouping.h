#pragma once

#include <QAbstractProxyModel>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QTreeView;
class TCustomGridDataSource;

// Shows a grid data source as a flat list or grouped by the value of one
// column, with the sum of one numeric column per group and over all rows.
//
// Without a group column every record is a top-level row, in the source's
// order (or sorted, see sort). With a group column the top-level rows are
// the groups, ordered by their value; each group's records are its children.
// A group row shows "<caption>: <value> (<records>)" in the first column and
// the group's sum in the sum column; it maps to no record of the source
// (mapToSource gives an invalid index, so RecordIndex gives -1).
//
// The source must be a TCustomGridDataSource; values are read through its
// GetValue, the sum column's values as doubles. Every change of the source
// (a new source, a reset, changed rows) rebuilds the grouping at once.
class TGroupingProxyModel : public QAbstractProxyModel
{
  Q_OBJECT

public:
  // Roles of a group row besides the display roles.
  static constexpr int GroupCountRole = Qt::UserRole + 10; // records in the group (qint64)
  static constexpr int GroupKeyRole = Qt::UserRole + 11;   // the group's value
  static constexpr int IsGroupRole = Qt::UserRole + 12;    // true for a group row

  explicit TGroupingProxyModel(QObject* AParent = nullptr);

  void setSourceModel(QAbstractItemModel* ASourceModel) override;

  // The column whose values group the rows; -1 (the default) shows no groups.
  int GroupColumn() const { return FGroupColumn; }
  void SetGroupColumn(int AColumn);
  // The column that is summed per group and in total; -1 sums nothing.
  int SumColumn() const { return FSumColumn; }
  void SetSumColumn(int AColumn);

  // Sum of the sum column over every record, number of records and groups.
  double TotalSum() const { return FTotalSum; }
  qint64 RecordCount() const { return static_cast<qint64>(FOrder.size()); }
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  // The sum and record count of one group (0..GroupCount()-1).
  double GroupSum(int AGroup) const { return FGroups.at(static_cast<size_t>(AGroup)).Sum; }
  qint64 GroupRecordCount(int AGroup) const
  {
    return static_cast<qint64>(FGroups.at(static_cast<size_t>(AGroup)).Rows.size());
  }
  // The footer text of a column: the total of the sum column, else empty.
  QString FooterText(int AColumn) const;

  // QAbstractItemModel
  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AChild) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  QModelIndex mapToSource(const QModelIndex& AProxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& ASourceIndex) const override;
  // Orders the records (within their groups) by a column; -1 restores the
  // source's order. Equal values keep the source's order.
  void sort(int AColumn, Qt::SortOrder AOrder = Qt::AscendingOrder) override;

  // Orders two cell values: null first, then numbers by value, Booleans
  // false before true, texts without regard to case (ties by code units).
  static bool LessThan(const QVariant& ALeft, const QVariant& ARight);

private:
  struct TGroup
  {
    QVariant Key;
    std::vector<int> Rows; // source rows, in display order
    double Sum = 0;
  };

  static constexpr quintptr TopLevel = 0; // internal id of a top-level index

  TCustomGridDataSource* Source() const;
  bool Grouped() const { return FGroupColumn >= 0 && !FGroups.empty(); }
  void Rebuild();
  void Build();
  QString GroupText(const TGroup& AGroup) const;
  QString SumText(double AValue) const;

  int FGroupColumn = -1;
  int FSumColumn = -1;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;

  std::vector<int> FOrder;     // source rows in display order (flat view)
  std::vector<int> FRowPos;    // source row -> its row under its parent
  std::vector<int> FRowGroup;  // source row -> its group (grouped view)
  std::vector<TGroup> FGroups;
  double FTotalSum = 0;
  std::vector<QMetaObject::Connection> FSourceConnections;
};

// The footer under a tree or table view: one text per column, drawn in line
// with the view's header sections (it follows resizing, moving and
// horizontal scrolling). The texts come from a TGroupingProxyModel's
// FooterText and are refreshed whenever the model changes.
class TGridFooter : public QWidget
{
  Q_OBJECT

public:
  TGridFooter(QTreeView* AView, TGroupingProxyModel* AModel, QWidget* AParent = nullptr);

  // The text shown under a column.
  QString Text(int AColumn) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  QPointer<QTreeView> FView;
  QPointer<TGroupingProxyModel> FModel;
};
