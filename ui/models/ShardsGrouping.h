#pragma once

#include <QAbstractProxyModel>
#include <QPointer>
#include <QString>
#include <QTreeView>
#include <QVariant>
#include <QWidget>

#include <vector>

class QAbstractItemView;
class QHeaderView;
class TCustomGridDataSource;

// Shows a grid data source as a flat list or grouped by the value of one
// column, with the sum of one numeric column per group and over all rows.
//
// Without a group column every record is a top-level row, in the source's
// order (or sorted, see sort). With a group column the top-level rows are
// the groups, ordered by their value; each group's records are its children,
// followed, when a column is summed, by the group's footer row. A group row
// shows "<caption>: <value> (<records>)" in the first column and the group's
// sum in the sum column; its footer row shows the sum under the sum column.
// Neither maps to a record of the source (mapToSource gives an invalid
// index, so RecordIndex gives -1).
//
// The source must be a TCustomGridDataSource; values are read through its
// GetValue, the sum column's values as doubles, and a column the source
// keeps as distinct texts (TextColumn) is grouped and sorted by its codes.
// Every change of the source (a new source, a reset, changed rows) rebuilds
// the grouping at once.
class TGroupingProxyModel : public QAbstractProxyModel
{
  Q_OBJECT

public:
  // Roles of a group row besides the display roles.
  static constexpr int GroupCountRole = Qt::UserRole + 10; // records in the group (qint64)
  static constexpr int GroupKeyRole = Qt::UserRole + 11;   // the group's value
  static constexpr int IsGroupRole = Qt::UserRole + 12;    // true for a group row
  static constexpr int IsGroupFooterRole = Qt::UserRole + 13; // true for a group's footer row

  explicit TGroupingProxyModel(QObject* AParent = nullptr);

  void setSourceModel(QAbstractItemModel* ASourceModel) override;

  // The column whose values group the rows; -1 (the default) shows no groups.
  int GroupColumn() const { return FGroupColumn; }
  void SetGroupColumn(int AColumn);
  // The column that is summed per group and in total; -1 sums nothing.
  int SumColumn() const { return FSumColumn; }
  void SetSumColumn(int AColumn);
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }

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
  // The widest text the sum column shows (total, group sums): a column
  // that fits it never cuts a figure.
  QString WidestSumText() const;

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
  bool HasGroupFooters() const { return FGroupColumn >= 0 && FSumColumn >= 0; }
  void Rebuild();
  void Build();
  void Group();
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
  std::vector<double> FSums;   // the sum column's value of each source row
  double FTotalSum = 0;
  bool FSumsStale = true;      // FSums and FTotalSum are to be read again
  std::vector<QMetaObject::Connection> FSourceConnections;
};

// The tree view of grouped rows: a group row's caption runs across the
// columns up to the first one that shows something of the group (its sum),
// rather than being cut at the first column's width, and a group's footer
// row is set off from the records above it.
class TGroupedTreeView : public QTreeView
{
  Q_OBJECT

public:
  explicit TGroupedTreeView(QWidget* AParent = nullptr);

protected:
  void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
};

// The footer under a table or tree view: one text per column, drawn in line
// with the view's header sections (it follows resizing, moving and
// horizontal scrolling). The texts come from a TGroupingProxyModel's
// FooterText and are refreshed whenever the model changes. A text wider than
// its column runs on to the left over columns without a text of their own,
// so that a figure is never cut.
class TGridFooter : public QWidget
{
  Q_OBJECT

public:
  TGridFooter(QAbstractItemView* AView, QHeaderView* AHeader, TGroupingProxyModel* AModel, QWidget* AParent = nullptr);

  // Follows another view (the page shows one view at a time).
  void SetView(QAbstractItemView* AView, QHeaderView* AHeader);
  // The text shown under a column.
  QString Text(int AColumn) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  QPointer<QAbstractItemView> FView;
  QPointer<QHeaderView> FHeader;
  QPointer<TGroupingProxyModel> FModel;
  std::vector<QMetaObject::Connection> FViewConnections;
};
