#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <span>
#include <vector>

class QAbstractItemView;
class QAction;
class QFileDialog;
class QTabWidget;
class QTableView;

namespace Ui
{
class TfmSpreadSheetBase;
}

// One sheet of a workbook: rows of cells, each cell empty (a null QVariant),
// a text (QString), a Boolean (bool) or a number (qint64 or double). Rows may
// be of different lengths; cells beyond a row's end are empty.
//
// As a table model it shows the sheet the way a spreadsheet does: columns
// named A, B, ..., rows numbered from 1, the used area plus spare rows and
// columns to type into, every cell editable. A typed text that reads as a
// number becomes a number, "TRUE" or "FALSE" a Boolean, an empty text an
// empty cell; anything else stays text (a text starting with "=" is text,
// never a formula).
class TSheetModel : public QAbstractTableModel
{
  Q_OBJECT

public:
  // The most a worksheet holds (the XLSX format's limits).
  static constexpr int MaxRows = 1048576;
  static constexpr int MaxColumns = 16384;
  static constexpr int MaxTextLength = 32767;
  // The role under which data() gives a cell's value itself.
  static constexpr int ValueRole = Qt::UserRole + 1;

  explicit TSheetModel(QObject* AParent = nullptr);

  // Rows that hold cells (including rows of empty cells); the length of one row.
  int UsedRowCount() const { return static_cast<int>(FRows.size()); }
  int RowLength(int ARow) const;
  // The longest row's length.
  int UsedColumnCount() const { return FUsedColumns; }
  // A cell's value; null outside the used area.
  QVariant Cell(int ARow, int AColumn) const;
  // Gives a cell its value. A value the cell cannot hold (another kind than
  // above, a number that is not finite, a text longer than MaxTextLength, a
  // place outside the limits) leaves the cell empty; false then.
  bool SetCell(int ARow, int AColumn, const QVariant& AValue);
  // Appends a new cell at the end of a row (extending the sheet to that row)
  // and gives it the value as SetCell does; false when the value was refused.
  bool AppendCell(int ARow, const QVariant& AValue);
  // Removes every cell.
  void Clear();

  // Changes made between BeginUpdate and the matching EndUpdate reach the
  // views as one reset at the end.
  void BeginUpdate();
  void EndUpdate();

  // The value a cell would hold: AValue normalised (integers as qint64),
  // or a null QVariant with AAccepted false when a cell cannot hold it.
  static QVariant CellValue(const QVariant& AValue, bool& AAccepted);
  // The letters of a column: 0 is "A", 25 "Z", 26 "AA".
  static QString ColumnName(int AColumn);

  // QAbstractItemModel
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole = Qt::EditRole) override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
  static constexpr int SpareRows = 100;
  static constexpr int MinColumns = 26;

  int ShownRows() const;
  int ShownColumns() const;
  void GrowTo(int ARow, int AColumn);
  void Place(int ARow, int AColumn, QVariant AValue);

  std::vector<std::vector<QVariant>> FRows;
  int FUsedColumns = 0;
  int FUpdateCount = 0;
};

// The spreadsheet window: turns the rows of grid views into the sheets of a
// workbook, shows the workbook for the user to look at and edit, and saves it
// to or opens it from an Excel workbook file (XLSX). It knows nothing of what
// the views show.
//
// The workbook is a tab per sheet (the tab's text is the sheet's name), each
// an editable table over a TSheetModel. Saving writes a new file beside the
// target and moves it over the target only once it is complete, so a failed
// save leaves no partial file and an existing file untouched. Opening reads
// the whole file first and replaces the workbook only when that succeeded.
// A file that cannot be read or written raises EError with the reason; the
// window's buttons report it and the window stays as it was.
class TfmSpreadSheetBase : public QDialog
{
  Q_OBJECT

public:
  // The role under which a view's model gives a cell's value itself (null,
  // text, Boolean or number). Where a model answers nothing under it, the
  // cell's edit value, else its display value, is taken.
  static constexpr int ValueRole = Qt::UserRole + 1;

  TfmSpreadSheetBase(QWidget* AOwner, const QString& ACaption);
  ~TfmSpreadSheetBase() override;

  // Fills the workbook, one sheet per view in order: the first view into the
  // workbook's first sheet, every further one into a new sheet. ASheetCaptions
  // is empty (the sheets keep their names) or holds one name per view; any
  // other count raises EError before a sheet is touched. Each sheet gets the
  // view's column captions as a header row, then one row per record of the
  // view's records (the order of the model below any sorting or grouping
  // proxies, not the order shown).
  void LoadFromTableViews(std::span<QAbstractItemView* const> ADataSetArray, const QStringList& ASheetCaptions);

  // The workbook's sheets.
  int SheetCount() const;
  TSheetModel* Sheet(int AIndex) const;
  QString SheetName(int AIndex) const;
  int ActiveSheet() const;

  // Writes the workbook to an XLSX file; raises EError when that fails.
  void SaveToFile(const QString& AFileName) const;
  // Replaces the workbook by an XLSX file's sheets and shows the first;
  // raises EError, leaving the workbook as it was, when the file cannot be read.
  void LoadFromFile(const QString& AFileName);

private Q_SLOTS:
  void btnOpenClick();
  void btnSaveClick();
  void btnCloseClick();

private:
  // A sheet's name and cells, as read from a file.
  struct TSheetData
  {
    QString Name;
    std::vector<std::vector<QVariant>> Rows;
  };

  void ExportView(QAbstractItemView* AView, TSheetModel* ASheet);
  static void AddCell(TSheetModel* ASheet, int ARow, const QVariant& AValue);
  TSheetModel* AddSheet(const QString& AName);
  QString NewSheetName() const;
  static std::vector<TSheetData> ReadWorkbook(const QString& AFileName);
  QFileDialog* FileDialog(bool ASave);

  std::unique_ptr<Ui::TfmSpreadSheetBase> FUi;
  QAction* FOpenAction = nullptr;
  QAction* FSaveAction = nullptr;
  QFileDialog* FOpenDialog = nullptr;
  QFileDialog* FSaveDialog = nullptr;
};
