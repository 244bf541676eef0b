/*
 * Shows a workbook as a tab widget, one table view with its own TSheetModel per sheet, and moves
 * data between those sheets, other grids and XLSX files. Values pass through
 * TSheetModel::CellValue on their way into a sheet, so a cell holds nothing, a Boolean, a 64-bit
 * integer, a finite double or a text, and the writer can rely on that. Grids come in through
 * LoadFromTableViews and ExportView, files through ReadWorkbook and LoadFromFile. Saving runs
 * through SaveToFile and WriteXlsx. Bulk filling has to be bracketed by BeginUpdate and EndUpdate,
 * which replace the signals per cell by one model reset.
 */
#include "Common/Forms/SpreadsheetBase.h"

#include "Common/Exceptions.h"
#include "Common/Format.h"
#include "Common/Forms/BusyCursor.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "Common/Forms/GridColumns.h"
#include "ui_SpreadsheetBase.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QRandomGenerator>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <xlsxwriter.h>

#include <ixion/address.hpp>
#include <ixion/cell.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

namespace
{
const QString XlsxSuffix = QStringLiteral("xlsx");

// Only the part after the last dot counts: "report.v2.XLSX" passes, "report.xlsx.bak" does not.
bool IsXlsx(const QString& AFileName)
{
  return QFileInfo(AFileName).suffix().compare(XlsxSuffix, Qt::CaseInsensitive) == 0;
}

constexpr QFile::Permissions AllReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                             QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

// A new, empty file of a name of its own beside ATarget ("<name>.XXXXXX"),
// made with APermissions less the umask; empty when none could be made,
// with the reason in AError.
QString NewFileBeside(const QFileInfo& ATarget, QFile::Permissions APermissions, QString& AError)
{
  static const QLatin1String Letters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  // The attempts are bounded, so a run of taken names ends with the last error instead of looping
  // on.
  for (int Attempt = 0; Attempt < 100; ++Attempt)
  {
    QString Name = ATarget.absolutePath() + QLatin1Char('/') + ATarget.fileName() + QLatin1Char('.');
    for (int I = 0; I < 6; ++I)
      Name += QChar(Letters.at(QRandomGenerator::global()->bounded(static_cast<int>(Letters.size()))));
    QFile File(Name);
    // NewOnly makes the open fail when the name is already taken, so an existing file is never
    // truncated. The file is closed again on return and stays behind empty, which reserves the
    // name for the caller, who must then fill or remove it.
    if (File.open(QIODevice::WriteOnly | QIODevice::NewOnly, APermissions))
      return Name;
    AError = File.errorString();
    // A file that exists means the name was taken, and another name may work. If there is none,
    // the cause lies elsewhere, such as a folder that is missing or not writable, and more names
    // would not help.
    if (!File.exists())
      break;
  }
  return QString();
}

// Converts a name for std::filesystem without losing characters: as wide text on Windows,
// elsewhere as the same encoded bytes that QFile uses for the name.
std::filesystem::path FileSystemPath(const QString& AFileName)
{
#ifdef _WIN32
  return std::filesystem::path(AFileName.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(AFileName).toStdString());
#endif
}

// Numbers as the user reads and types them: the user's locale, no grouping.
QLocale NumberLocale()
{
  QLocale Locale;
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale;
}

// The text a cell shows and offers for editing. Doubles take the shortest form that reads back as
// the same number, so 0.1 appears as 0.1, and ParseTyped can turn an unchanged text into an equal
// number again.
QString CellText(const QVariant& AValue)
{
  switch (AValue.typeId())
  {
  case QMetaType::Bool:
    return AValue.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  case QMetaType::LongLong:
    return NumberLocale().toString(AValue.toLongLong());
  case QMetaType::Double:
    return NumberLocale().toString(AValue.toDouble(), 'g', QLocale::FloatingPointShortest);
  default:
    return AValue.toString();
  }
}

// What a typed text becomes: empty, a number, a Boolean or the text itself.
QVariant ParseTyped(const QString& AText)
{
  if (AText.isEmpty())
    return {};
  // The user's locale comes first, so with a decimal comma "1,5" is read as 1.5. Text it rejects
  // gets a second try in the C locale, which takes a decimal point.
  for (const QLocale& Locale : {NumberLocale(), QLocale::c()})
  {
    bool Ok = false;
    // Integers are tried before doubles, so "42" stays an exact 64-bit integer. Digits too long
    // for 64 bits fail here and become a double below.
    const qint64 Integer = Locale.toLongLong(AText, &Ok);
    if (Ok)
      return Integer;
    const double Number = Locale.toDouble(AText, &Ok);
    // Text that parses to infinity or NaN is not taken as a number, because CellValue would refuse
    // it; it ends up as plain text.
    if (Ok && std::isfinite(Number))
      return Number;
  }
  if (AText.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
    return true;
  if (AText.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
    return false;
  return AText;
}

// The value a view's model gives for one cell.
QVariant ModelValue(const QModelIndex& AIndex)
{
  if (!AIndex.isValid())
    return {};
  // ValueRole comes first because it carries the typed value, where the other roles may give
  // formatted text. The two fallbacks serve models that do not answer this role.
  QVariant Value = AIndex.data(TfmSpreadSheetBase::ValueRole);
  if (!Value.isValid())
    Value = AIndex.data(Qt::EditRole);
  if (!Value.isValid())
    Value = AIndex.data(Qt::DisplayRole);
  return Value;
}

// The header that orders a view's columns, if it has one.
QHeaderView* ColumnHeader(QAbstractItemView* AView)
{
  if (auto* Table = qobject_cast<QTableView*>(AView))
    return Table->horizontalHeader();
  if (auto* Tree = qobject_cast<QTreeView*>(AView))
    return Tree->header();
  // ExportView takes the model's own column order when there is no header.
  return nullptr;
}

// Frees a workbook that was not closed (closing writes the file).
struct TWorkbookGuard
{
  // Null means there is nothing to free; WriteXlsx sets it so before it closes the workbook.
  lxw_workbook* Workbook = nullptr;
  ~TWorkbookGuard()
  {
    if (Workbook)
      lxw_workbook_free(Workbook);
  }
};

QString ErrorText(lxw_error AError)
{
  return QString::fromUtf8(lxw_strerror(AError));
}

// Writes the sheets to AFileName as an XLSX workbook; raises EError with the
// reason when the library reports any error.
void WriteXlsx(const QString& AFileName, const std::vector<std::pair<QString, const TSheetModel*>>& ASheets)
{
  const QByteArray Path = QFile::encodeName(AFileName);
  lxw_workbook_options Options{};
  // Keeps the sheet data in memory until the workbook is closed, and leaves the folder for the
  // library's temporary files to its default.
  Options.constant_memory = LXW_FALSE;
  Options.tmpdir = nullptr;
  Options.use_zip64 = LXW_FALSE;
  TWorkbookGuard Guard{workbook_new_opt(Path.constData(), &Options)};
  if (!Guard.Workbook)
    throw EError(QStringLiteral("The workbook could not be created."));

  for (const auto& [Name, Sheet] : ASheets)
  {
    const QByteArray SheetName = Name.toUtf8();
    // Validating first gives a reason that can be reported with the sheet's name; adding the sheet
    // would only return null. The library also compares the name with the sheets added so far, so
    // duplicates are caught here.
    const lxw_error NameError = workbook_validate_sheet_name(Guard.Workbook, SheetName.constData());
    if (NameError != LXW_NO_ERROR)
      throw EError(Format(QStringLiteral("The sheet name \"%s\" cannot be used: %s"), {Name, ErrorText(NameError)}));
    lxw_worksheet* Worksheet = workbook_add_worksheet(Guard.Workbook, SheetName.constData());
    if (!Worksheet)
      throw EError(Format(QStringLiteral("The sheet \"%s\" could not be added."), {Name}));

    for (int Row = 0; Row < Sheet->UsedRowCount(); ++Row)
      for (int Column = 0; Column < Sheet->RowLength(Row); ++Column)
      {
        const QVariant Value = Sheet->Cell(Row, Column);
        const auto LxwRow = static_cast<lxw_row_t>(Row);
        const auto LxwColumn = static_cast<lxw_col_t>(Column);
        lxw_error Error = LXW_NO_ERROR;
        switch (Value.typeId())
        {
        case QMetaType::UnknownType:
          // An empty cell is not written at all; this continues with the next column.
          continue;
        case QMetaType::Bool:
          Error = worksheet_write_boolean(Worksheet, LxwRow, LxwColumn, Value.toBool() ? 1 : 0, nullptr);
          break;
        case QMetaType::LongLong:
        case QMetaType::Double:
          // XLSX numbers are doubles, so integers are converted as well. Beyond 2^53 neighbouring
          // integers can merge: 9007199254740993 is written as 9007199254740992.
          Error = worksheet_write_number(Worksheet, LxwRow, LxwColumn, Value.toDouble(), nullptr);
          break;
        default:
        {
          // Always a string cell: outside data never becomes a formula.
          const QByteArray Text = Value.toString().toUtf8();
          Error = worksheet_write_string(Worksheet, LxwRow, LxwColumn, Text.constData(), nullptr);
          break;
        }
        }
        // The first failing cell ends the export, and the guard frees the workbook. The message
        // names the cell as a spreadsheet does: row 0, column 1 is B1.
        if (Error != LXW_NO_ERROR)
          throw EError(Format(QStringLiteral("Cell %s%d of sheet \"%s\": %s"),
                              {TSheetModel::ColumnName(Column), Row + 1, Name, ErrorText(Error)}));
      }
  }

  // Closing writes the file and frees the workbook, whatever it returns.
  lxw_workbook* Workbook = Guard.Workbook;
  // Has to be cleared before the close: the guard would otherwise free the workbook a second time
  // when this function is left.
  Guard.Workbook = nullptr;
  const lxw_error CloseError = workbook_close(Workbook);
  if (CloseError != LXW_NO_ERROR)
    throw EError(ErrorText(CloseError));
}

// Gives the result stored with a formula, without calculating anything. A number becomes a double
// and a string a text; other kinds of result, errors included, give an empty value.
QVariant FormulaValue(const ixion::cell_access& ACell)
{
  const ixion::formula_cell* Formula = ACell.get_formula_cell();
  if (!Formula)
    return {};
  try
  {
    // This policy throws when no result is available instead of waiting for one; the handler below
    // turns that into an empty cell.
    const ixion::formula_result Result =
      Formula->get_result_cache(ixion::formula_result_wait_policy_t::throw_exception);
    switch (Result.get_type())
    {
    case ixion::formula_result::result_type::value:
      return Result.get_value();
    case ixion::formula_result::result_type::string:
      return QString::fromStdString(Result.get_string());
    default:
      return {};
    }
  }
  catch (const std::exception&)
  {
    // A formula without a stored result shows as an empty cell.
    return {};
  }
}

// Widens the columns of a sheet whose cells hold more than the standard
// width shows, as far as a column of about forty characters; empty and
// narrow columns keep the standard width.
void FitSheetColumns(QWidget* APage)
{
  auto* View = qobject_cast<QTableView*>(APage);
  if (!View || !View->model())
    return;
  QHeaderView* Header = View->horizontalHeader();
  // The limit follows the view's font: at an average character width of 7 pixels it is 280, so
  // content that needs 500 pixels gets 280.
  const int Widest = 40 * View->fontMetrics().averageCharWidth();
  for (int Column = 0; Column < View->model()->columnCount(); ++Column)
  {
    const int Width = qMin(ContentWidth(View, Header, Column), Widest);
    // Columns only ever grow here. With the 90 pixels AddSheet sets, content that needs 60 leaves
    // the column as it is.
    if (Width > Header->sectionSize(Column))
      Header->resizeSection(Column, Width);
  }
}
} // namespace

// ---- TSheetModel ------------------------------------------------------------

TSheetModel::TSheetModel(QObject* AParent) : QAbstractTableModel(AParent) {}

// Rows are stored with lengths of their own, each reaching only to the last cell placed in it. A
// row outside the used area counts as length 0, so callers may ask for any row number.
int TSheetModel::RowLength(int ARow) const
{
  return ARow >= 0 && ARow < UsedRowCount() ? static_cast<int>(FRows[static_cast<size_t>(ARow)].size()) : 0;
}

QVariant TSheetModel::Cell(int ARow, int AColumn) const
{
  // RowLength gives 0 for a row that does not exist, so this one test covers both coordinates and
  // the spare cells the grid shows without storing them.
  if (AColumn < 0 || AColumn >= RowLength(ARow))
    return {};
  return FRows[static_cast<size_t>(ARow)][static_cast<size_t>(AColumn)];
}

// Reduces a value to one of the few types a cell may hold. An invalid result has two meanings that
// only AAccepted tells apart: an empty input was accepted, or the value was refused. Types not
// listed are refused.
QVariant TSheetModel::CellValue(const QVariant& AValue, bool& AAccepted)
{
  AAccepted = true;
  switch (AValue.typeId())
  {
  case QMetaType::UnknownType:
  case QMetaType::Nullptr:
    return {};
  case QMetaType::Bool:
    return AValue.toBool();
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
    return AValue.toLongLong();
  case QMetaType::ULongLong:
  case QMetaType::ULong:
  {
    const qulonglong Value = AValue.toULongLong();
    // Unsigned values up to the signed 64-bit maximum stay exact integers; larger ones do not fit
    // and become doubles, which may round them.
    if (Value <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
      return static_cast<qint64>(Value);
    return static_cast<double>(Value);
  }
  case QMetaType::Double:
  case QMetaType::Float:
  {
    const double Value = AValue.toDouble();
    // NaN and the infinities are refused, which keeps the numbers in a sheet finite.
    if (std::isfinite(Value))
      return Value;
    break;
  }
  case QMetaType::QString:
  {
    const QString Text = AValue.toString();
    // An empty text counts as an empty cell, so clearing a cell in its editor and never filling it
    // give the same content.
    if (Text.isEmpty())
      return {};
    if (Text.size() <= MaxTextLength)
      return Text;
    break;
  }
  default:
    break;
  }
  AAccepted = false;
  return {};
}

QString TSheetModel::ColumnName(int AColumn)
{
  QString Name;
  // Column letters count in base 26 without a zero digit, hence the 1 subtracted in each round.
  // Column 27 starts with Rest 28: 27 % 26 gives B, Rest becomes 1 and gives A, so the name is
  // "AB". Column 25 is "Z" and 26 is "AA".
  for (int Rest = AColumn + 1; Rest > 0; Rest = (Rest - 1) / 26)
    Name.prepend(QChar(u'A' + (Rest - 1) % 26));
  return Name;
}

// The grid shows some empty rows below the data so that the user can type there; GrowTo adds new
// ones as they fill, up to MaxRows.
int TSheetModel::ShownRows() const
{
  return std::min(UsedRowCount() + SpareRows, MaxRows);
}

// At least one empty column follows the used ones until MaxColumns is reached, and a nearly empty
// sheet still shows MinColumns.
int TSheetModel::ShownColumns() const
{
  return std::min(std::max(FUsedColumns + 1, MinColumns), MaxColumns);
}

// Makes room for one cell and tells the views about the rows and columns that become visible
// through it. Both coordinates must already lie within the limits; SetCell and AppendCell check
// them. Rows between the old end and ARow are created empty.
void TSheetModel::GrowTo(int ARow, int AColumn)
{
  if (ARow >= UsedRowCount())
  {
    const int Before = ShownRows();
    const int After = std::min(ARow + 1 + SpareRows, MaxRows);
    // No insert signals during an update, because the reset that is open then covers every change,
    // nor when the shown size has reached its limit and stays the same.
    const bool Signal = FUpdateCount == 0 && After > Before;
    if (Signal)
      beginInsertRows(QModelIndex(), Before, After - 1);
    // The storage must change between the begin and end calls, since rowCount derives from it and
    // views expect the old count before and the new one after.
    FRows.resize(static_cast<size_t>(ARow) + 1);
    if (Signal)
      endInsertRows();
  }
  std::vector<QVariant>& Row = FRows[static_cast<size_t>(ARow)];
  if (AColumn >= static_cast<int>(Row.size()))
    Row.resize(static_cast<size_t>(AColumn) + 1);
  if (AColumn >= FUsedColumns)
  {
    const int Before = ShownColumns();
    // Foretells what ShownColumns returns once FUsedColumns is AColumn + 1: one spare column more,
    // hence AColumn + 2, within the same limits.
    const int After = std::min(std::max(AColumn + 2, MinColumns), MaxColumns);
    const bool Signal = FUpdateCount == 0 && After > Before;
    if (Signal)
      beginInsertColumns(QModelIndex(), Before, After - 1);
    FUsedColumns = AColumn + 1;
    if (Signal)
      endInsertColumns();
  }
}

// Stores a value that has already been through CellValue. GrowTo has to come first, as it creates
// the slot the next line writes to.
void TSheetModel::Place(int ARow, int AColumn, QVariant AValue)
{
  GrowTo(ARow, AColumn);
  FRows[static_cast<size_t>(ARow)][static_cast<size_t>(AColumn)] = std::move(AValue);
  if (FUpdateCount == 0)
  {
    const QModelIndex Changed = index(ARow, AColumn);
    Q_EMIT dataChanged(Changed, Changed);
  }
}

bool TSheetModel::SetCell(int ARow, int AColumn, const QVariant& AValue)
{
  if (ARow < 0 || ARow >= MaxRows || AColumn < 0 || AColumn >= MaxColumns)
    return false;
  bool Accepted = false;
  // A refused value comes back invalid and is still placed, so it empties a cell that was filled
  // while the result is false. Callers that want to keep the old content must test the value
  // beforehand, as setData does.
  QVariant Value = CellValue(AValue, Accepted);
  // An empty cell beyond the used area needs no place.
  if (!Value.isValid() && AColumn >= RowLength(ARow))
    return Accepted;
  Place(ARow, AColumn, std::move(Value));
  return Accepted;
}

bool TSheetModel::AppendCell(int ARow, const QVariant& AValue)
{
  if (ARow < 0 || ARow >= MaxRows)
    return false;
  // The next free column is the row's stored length, so consecutive calls fill a row from left to
  // right.
  const int Column = RowLength(ARow);
  if (Column >= MaxColumns)
    return false;
  bool Accepted = false;
  // Even an empty or refused value takes its place. That keeps the later columns aligned: 5, a
  // refused value and 7 land in columns 0, 1 and 2, with column 1 empty.
  Place(ARow, Column, CellValue(AValue, Accepted));
  return Accepted;
}

// Safe to call within an open update: the counter nests, and the views then hear of it with the
// outer reset.
void TSheetModel::Clear()
{
  BeginUpdate();
  FRows.clear();
  FUsedColumns = 0;
  EndUpdate();
}

// Updates may nest; only the outermost one resets the model. Each call needs its EndUpdate, also
// when an exception passes, or the views stay in the middle of a reset.
void TSheetModel::BeginUpdate()
{
  if (FUpdateCount++ == 0)
    beginResetModel();
}

void TSheetModel::EndUpdate()
{
  // A call without a matching BeginUpdate is ignored, so the counter cannot fall below zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    endResetModel();
}

int TSheetModel::rowCount(const QModelIndex& AParent) const
{
  return AParent.isValid() ? 0 : ShownRows();
}

int TSheetModel::columnCount(const QModelIndex& AParent) const
{
  return AParent.isValid() ? 0 : ShownColumns();
}

QVariant TSheetModel::data(const QModelIndex& AIndex, int ARole) const
{
  if (!AIndex.isValid())
    return {};
  const QVariant Value = Cell(AIndex.row(), AIndex.column());
  switch (ARole)
  {
  // The typed value, as ModelValue reads it when a sheet itself is exported; display and editing
  // get text instead.
  case ValueRole:
    return Value;
  case Qt::DisplayRole:
  case Qt::EditRole:
    return Value.isValid() ? CellText(Value) : QVariant();
  case Qt::TextAlignmentRole:
    // Alignment tells the types apart on screen: the number 42 stands at the right, the text "42"
    // at the view's default side.
    if (Value.typeId() == QMetaType::LongLong || Value.typeId() == QMetaType::Double)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (Value.typeId() == QMetaType::Bool)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
  default:
    return {};
  }
}

bool TSheetModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
  if (!AIndex.isValid() || (ARole != Qt::EditRole && ARole != ValueRole))
    return false;
  // Only text that arrives through EditRole is interpreted, so a typed "42" becomes a number. The
  // same string set through ValueRole stays a text.
  const QVariant Value = ARole == Qt::EditRole && AValue.typeId() == QMetaType::QString
                           ? ParseTyped(AValue.toString())
                           : AValue;
  bool Accepted = false;
  // A trial run for the verdict alone; the converted value is dropped and SetCell converts again.
  CellValue(Value, Accepted);
  // A refused value leaves the cell as it was.
  return Accepted && SetCell(AIndex.row(), AIndex.column(), Value);
}

QVariant TSheetModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  if (ARole != Qt::DisplayRole || ASection < 0)
    return {};
  if (AOrientation == Qt::Horizontal)
    return ColumnName(ASection);
  return QString::number(ASection + 1);
}

Qt::ItemFlags TSheetModel::flags(const QModelIndex& AIndex) const
{
  if (!AIndex.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

// ---- TfmSpreadSheetBase -----------------------------------------------------

TfmSpreadSheetBase::TfmSpreadSheetBase(QWidget* AOwner, const QString& ACaption)
  : QDialog(AOwner), FUi(std::make_unique<Ui::TfmSpreadSheetBase>())
{
  // Has to run first: the layout, the tab widget and the close button used below are created by
  // it.
  FUi->setupUi(this);
  setWindowTitle(ACaption);
  // With CustomizeWindowHint the window gets just the title bar parts listed here, so there are no
  // minimize and maximize buttons, in keeping with the fixed size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Set before the first sheet is added, because AddSheet takes the row height from the font its
  // view inherits.
  QFont FormFont(QStringLiteral("Calibri"));
  FormFont.setPixelSize(15);
  setFont(FormFont);

  auto* ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("tbSpreadsheet"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar->setMovable(false);
  FOpenAction = new QAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Open"), this);
  FOpenAction->setObjectName(QStringLiteral("btnOpen"));
  FOpenAction->setToolTip(QStringLiteral("Open"));
  FSaveAction = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save"), this);
  FSaveAction->setObjectName(QStringLiteral("btnSave"));
  FSaveAction->setToolTip(QStringLiteral("Save"));
  for (QAction* Action : {FOpenAction, FSaveAction})
  {
    ToolBar->addAction(Action);
    if (QWidget* Button = ToolBar->widgetForAction(Action))
      Button->setMinimumWidth(60);
  }
  FUi->layForm->insertWidget(0, ToolBar);
  FUi->btnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

  // As designed, the workbook holds one empty sheet.
  AddSheet(QStringLiteral("Sheet1"));
  setFixedSize(1039, 508);

  connect(FOpenAction, &QAction::triggered, this, &TfmSpreadSheetBase::btnOpenClick);
  connect(FSaveAction, &QAction::triggered, this, &TfmSpreadSheetBase::btnSaveClick);
  connect(FUi->btnClose, &QPushButton::clicked, this, &TfmSpreadSheetBase::btnCloseClick);
}

TfmSpreadSheetBase::~TfmSpreadSheetBase() = default;

int TfmSpreadSheetBase::SheetCount() const
{
  return FUi->WorkBook->count();
}

// An index out of range yields no page, hence no view, and raises the exception. The model
// returned belongs to its view and dies with the page.
TSheetModel* TfmSpreadSheetBase::Sheet(int AIndex) const
{
  const auto* View = qobject_cast<QTableView*>(FUi->WorkBook->widget(AIndex));
  if (!View)
    throw EArgumentOutOfRange::ForIndex(AIndex, SheetCount());
  return qobject_cast<TSheetModel*>(View->model());
}

QString TfmSpreadSheetBase::SheetName(int AIndex) const
{
  // Tested explicitly, because tabText would answer a wrong index with an empty text instead of an
  // error.
  if (AIndex < 0 || AIndex >= SheetCount())
    throw EArgumentOutOfRange::ForIndex(AIndex, SheetCount());
  return FUi->WorkBook->tabText(AIndex);
}

// Gives -1 when the workbook has no sheet.
int TfmSpreadSheetBase::ActiveSheet() const
{
  return FUi->WorkBook->currentIndex();
}

TSheetModel* TfmSpreadSheetBase::AddSheet(const QString& AName)
{
  auto* View = new QTableView(FUi->WorkBook);
  // The view owns the model and the tab widget owns the view, so deleting a page frees both. The
  // pointer returned is valid only as long as the page.
  auto* Model = new TSheetModel(View);
  View->setModel(Model);
  View->verticalHeader()->setDefaultSectionSize(View->fontMetrics().height() + 6);
  View->horizontalHeader()->setDefaultSectionSize(90);
  View->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  FUi->WorkBook->addTab(View, AName);
  return Model;
}

// Finds the lowest free number: beside "Sheet1" and "Sheet3" it gives "Sheet2". Case is ignored,
// as Excel treats "sheet2" and "Sheet2" as the same name. The loop ends because only finitely many
// names are taken.
QString TfmSpreadSheetBase::NewSheetName() const
{
  for (int Number = 1;; ++Number)
  {
    const QString Name = QStringLiteral("Sheet%1").arg(Number);
    bool Used = false;
    for (int I = 0; I < SheetCount() && !Used; ++I)
      Used = FUi->WorkBook->tabText(I).compare(Name, Qt::CaseInsensitive) == 0;
    if (!Used)
      return Name;
  }
}

// Exports each view to a sheet of its own, in the order given. The first view goes to the first
// sheet, which is not cleared: its rows are added below what is there. Later views get new sheets
// at the end.
void TfmSpreadSheetBase::LoadFromTableViews(std::span<QAbstractItemView* const> ADataSetArray,
                                            const QStringList& ASheetCaptions)
{
  // One caption per view or none at all; checked before any sheet changes.
  if (!ASheetCaptions.isEmpty() && static_cast<size_t>(ASheetCaptions.size()) != ADataSetArray.size())
    throw EError(Format(QStringLiteral("Assertion failure: %d sheet caption(s) for %d view(s)"),
                        {ASheetCaptions.size(), ADataSetArray.size()}));
  for (QAbstractItemView* View : ADataSetArray)
    if (!View)
      throw EError(QStringLiteral("Assertion failure: no view to export"));

  for (size_t I = 0; I < ADataSetArray.size(); ++I)
  {
    int SheetIndex = 0;
    if (I > 0 || SheetCount() == 0)
    {
      AddSheet(NewSheetName());
      SheetIndex = SheetCount() - 1;
    }
    if (!ASheetCaptions.isEmpty())
      FUi->WorkBook->setTabText(SheetIndex, ASheetCaptions.at(static_cast<qsizetype>(I)));
    ExportView(ADataSetArray[I], Sheet(SheetIndex));
    FitSheetColumns(FUi->WorkBook->widget(SheetIndex));
  }
}

// Appends a caption row and then one row per record. The captions and column order come from what
// the view shows, the values from the model at the bottom of the proxy chain, so sorting and
// filtering in a proxy do not affect the rows.
void TfmSpreadSheetBase::ExportView(QAbstractItemView* AView, TSheetModel* ASheet)
{
  QAbstractItemModel* Shown = AView->model();
  if (!Shown)
    return;
  // The records lie in the model below any sorting or grouping proxies; such
  // proxies keep the columns of their source.
  QAbstractItemModel* Records = Shown;
  while (const auto* Proxy = qobject_cast<QAbstractProxyModel*>(Records))
  {
    if (!Proxy->sourceModel())
      break;
    Records = Proxy->sourceModel();
  }

  // The view's column order (columns the user moved), hidden ones included.
  const int ColumnCount = Shown->columnCount();
  std::vector<int> Columns(static_cast<size_t>(std::max(ColumnCount, 0)));
  const QHeaderView* Header = ColumnHeader(AView);
  for (int Visual = 0; Visual < ColumnCount; ++Visual)
  {
    // Lists model columns in the order they appear on screen: if the last of three was dragged to
    // the front, Columns is 2, 0, 1. A header that counts other columns than the model cannot be
    // asked, and the model's order is used.
    const int Logical = Header && Header->count() == ColumnCount ? Header->logicalIndex(Visual) : Visual;
    Columns[static_cast<size_t>(Visual)] = Logical >= 0 ? Logical : Visual;
  }
  if (Columns.empty())
    return;

  ASheet->BeginUpdate();
  try
  {
    // Kept in a variable because the first caption appended already raises the used row count;
    // reading it again would spread the captions over several rows.
    const int HeaderRow = ASheet->UsedRowCount();
    for (const int Column : Columns)
      AddCell(ASheet, HeaderRow, Shown->headerData(Column, Qt::Horizontal, Qt::DisplayRole));

    const int RecordCount = Records->rowCount();
    const int RecordColumns = Records->columnCount();
    for (int Record = 0; Record < RecordCount; ++Record)
    {
      const int Row = ASheet->UsedRowCount();
      // A full sheet takes no more rows, so the records beyond the limit are left out.
      if (Row >= TSheetModel::MaxRows)
        break;
      for (const int Column : Columns)
        AddCell(ASheet, Row,
                Column < RecordColumns ? ModelValue(Records->index(Record, Column)) : QVariant());
    }
  }
  catch (...)
  {
    // Closes the update before the exception travels on, so that the sheet's view is not left
    // within a reset.
    ASheet->EndUpdate();
    throw;
  }
  ASheet->EndUpdate();
}

void TfmSpreadSheetBase::AddCell(TSheetModel* ASheet, int ARow, const QVariant& AValue)
{
  // A value the cell refuses leaves it empty; the export goes on.
  ASheet->AppendCell(ARow, AValue);
}

QFileDialog* TfmSpreadSheetBase::FileDialog(bool ASave)
{
  // A reference to the field itself, so the dialog created below is kept there and used again the
  // next time; the window owns it as its parent.
  QFileDialog*& Dialog = ASave ? FSaveDialog : FOpenDialog;
  if (!Dialog)
  {
    Dialog = new QFileDialog(this);
    Dialog->setObjectName(ASave ? QStringLiteral("sdWorkBook") : QStringLiteral("odWorkBook"));
    Dialog->setAcceptMode(ASave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog->setFileMode(ASave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The window asks itself before it overwrites a file.
    Dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    Dialog->setDefaultSuffix(XlsxSuffix);
    Dialog->setNameFilters({QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("All Files (*.*)")});
  }
  return Dialog;
}

void TfmSpreadSheetBase::SaveToFile(const QString& AFileName) const
{
  const auto Fail = [&AFileName](const QString& AReason)
  { return EError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {AFileName, AReason})); };
  if (!IsXlsx(AFileName))
    throw Fail(QStringLiteral("Only Excel workbooks (.xlsx) can be written."));
  const QFileInfo Target(AFileName);
  if (Target.isDir())
    throw Fail(QStringLiteral("It is a folder."));

  // The models are only borrowed for the writing; they remain with their views.
  std::vector<std::pair<QString, const TSheetModel*>> Sheets;
  for (int I = 0; I < SheetCount(); ++I)
    Sheets.emplace_back(SheetName(I), Sheet(I));

  // The workbook goes to a new file beside the target, which replaces the
  // target only once it is complete; otherwise it is removed. A new target
  // gets what any new file of the user gets (the file is made 0666 less the
  // umask); a target that exists keeps its own permissions, and the file
  // stays private until it has them.
  const bool Replaces = Target.exists();
  QString Reason;
  const QString Temporary =
    NewFileBeside(Target, Replaces ? QFile::ReadOwner | QFile::WriteOwner : AllReadWrite, Reason);
  if (Temporary.isEmpty())
    throw Fail(Reason);
  try
  {
    WriteXlsx(Temporary, Sheets);
  }
  catch (const EError& E)
  {
    QFile::remove(Temporary);
    throw Fail(E.Message());
  }
  // Done before the rename, so the finished file takes the target's place with the right
  // permissions already set.
  if (Replaces)
    QFile::setPermissions(Temporary, QFile::permissions(AFileName));
  std::error_code Error;
  // Replaces a target that exists, which QFile::rename would refuse to do. The error code instead
  // of an exception leaves room to remove the temporary file first.
  std::filesystem::rename(FileSystemPath(Temporary), FileSystemPath(Target.absoluteFilePath()), Error);
  if (Error)
  {
    QFile::remove(Temporary);
    throw Fail(QString::fromStdString(Error.message()));
  }
}

// Reads a whole file into plain data without touching the window, so a failure at any point leaves
// the open workbook as it was. Every failure of the XLSX reader is reported as an EError that
// names the file.
std::vector<TfmSpreadSheetBase::TSheetData> TfmSpreadSheetBase::ReadWorkbook(const QString& AFileName)
{
  const auto Fail = [&AFileName](const QString& AReason)
  { return EError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {AFileName, AReason})); };
  if (!IsXlsx(AFileName))
    throw Fail(QStringLiteral("It is not an Excel workbook (.xlsx)."));
  QFile File(AFileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Fail(File.errorString());
  const QByteArray Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError)
    throw Fail(File.errorString());
  File.close();

  std::vector<TSheetData> Result;
  try
  {
    orcus::spreadsheet::range_size_t Size{};
    // The document is sized to the grid's own limits, so both use the same range of cell
    // positions.
    Size.rows = TSheetModel::MaxRows;
    Size.columns = TSheetModel::MaxColumns;
    orcus::spreadsheet::document Document(Size);
    orcus::spreadsheet::import_factory Factory(Document);
    orcus::orcus_xlsx Loader(&Factory);
    Loader.read_stream(std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size())));

    const ixion::model_context& Context = Document.get_model_context();
    const size_t Count = Document.get_sheet_count();
    for (size_t SheetIndex = 0; SheetIndex < Count; ++SheetIndex)
    {
      const auto Position = static_cast<orcus::spreadsheet::sheet_t>(SheetIndex);
      const orcus::spreadsheet::sheet* Sheet = Document.get_sheet(Position);
      if (!Sheet)
        continue;
      TSheetData Data;
      const std::string_view Name = Document.get_sheet_name(Position);
      Data.Name = QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
      const ixion::abs_range_t Range = Sheet->get_data_range();
      if (Range.valid() && Range.first.row >= 0 && Range.first.column >= 0 && Range.last.row < TSheetModel::MaxRows &&
          Range.last.column < TSheetModel::MaxColumns)
      {
        // Rows are counted from the top of the sheet, not from the first filled one, so cells keep
        // their addresses. Data that starts in B3 has first row 2, and rows 0 and 1 stay empty.
        Data.Rows.resize(static_cast<size_t>(Range.last.row) + 1);
        for (ixion::row_t Row = Range.first.row; Row <= Range.last.row; ++Row)
        {
          std::vector<QVariant>& Cells = Data.Rows[static_cast<size_t>(Row)];
          for (ixion::col_t Column = Range.first.column; Column <= Range.last.column; ++Column)
          {
            const ixion::cell_access Cell =
              Context.get_cell_access(ixion::abs_address_t(static_cast<ixion::sheet_t>(Position), Row, Column));
            QVariant Value;
            // Formulas are sorted out first, as their value is the stored result and not the
            // cell's own content.
            if (Cell.get_type() == ixion::celltype_t::formula)
              Value = FormulaValue(Cell);
            else
              switch (Cell.get_value_type())
              {
              case ixion::cell_value_t::numeric:
                Value = Cell.get_numeric_value();
                break;
              case ixion::cell_value_t::boolean:
                Value = Cell.get_boolean_value();
                break;
              case ixion::cell_value_t::string:
              {
                const std::string_view Text = Cell.get_string_value();
                Value = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
                break;
              }
              default:
                break;
              }
            if (!Value.isValid())
              continue;
            // A row grows only up to a filled cell: if column 4 is the only one with a value, the
            // row has five entries, the first four invalid.
            if (Cells.size() <= static_cast<size_t>(Column))
              Cells.resize(static_cast<size_t>(Column) + 1);
            Cells[static_cast<size_t>(Column)] = std::move(Value);
          }
        }
      }
      Result.push_back(std::move(Data));
    }
  }
  catch (const std::exception& E)
  {
    // The reader's own text, when it gives one, says what it could not read.
    const QString Reason = QString::fromUtf8(E.what()).trimmed();
    throw Fail(Reason.isEmpty() ? QStringLiteral("It is not a readable Excel workbook.")
                                : Format(QStringLiteral("It is not a readable Excel workbook: %s"), {Reason}));
  }
  catch (...)
  {
    // Covers exceptions that do not derive from std::exception, so callers see an EError here too.
    throw Fail(QStringLiteral("It is not a readable Excel workbook."));
  }
  if (Result.empty())
    throw Fail(QStringLiteral("It is not an Excel workbook: it holds no sheets."));
  return Result;
}

// Replaces all sheets with those of the file.
void TfmSpreadSheetBase::LoadFromFile(const QString& AFileName)
{
  const std::vector<TSheetData> Sheets = ReadWorkbook(AFileName);

  // The file was read in full: only now does the workbook change.
  const QSignalBlocker Blocker(FUi->WorkBook);
  while (FUi->WorkBook->count() > 0)
  {
    QWidget* Page = FUi->WorkBook->widget(0);
    FUi->WorkBook->removeTab(0);
    // removeTab only takes the page out of the tab widget and does not delete it; deleting the
    // page frees its model too.
    delete Page;
  }
  for (const TSheetData& Data : Sheets)
  {
    TSheetModel* Model = AddSheet(Data.Name);
    // The view is already attached to the model, so without this each cell would send its own
    // signals.
    Model->BeginUpdate();
    for (size_t Row = 0; Row < Data.Rows.size(); ++Row)
      for (size_t Column = 0; Column < Data.Rows[Row].size(); ++Column)
        if (Data.Rows[Row][Column].isValid())
          Model->SetCell(static_cast<int>(Row), static_cast<int>(Column), Data.Rows[Row][Column]);
    Model->EndUpdate();
    // Measured after EndUpdate, when the view has taken in the new content.
    FitSheetColumns(FUi->WorkBook->widget(FUi->WorkBook->count() - 1));
  }
  FUi->WorkBook->setCurrentIndex(0);
}

void TfmSpreadSheetBase::btnOpenClick()
{
  RunCommand(this,
             [this]()
             {
               const QString FileName = TDialogs::Instance().ExecFileDialog(FileDialog(false));
               // An empty name ends the command before anything has changed.
               if (FileName.isEmpty())
                 return;
               // Created after the file dialog has closed, so it lasts only for the loading.
               TBusyCursor Busy;
               LoadFromFile(FileName);
             });
}

void TfmSpreadSheetBase::btnSaveClick()
{
  RunCommand(this,
             [this]()
             {
               QString FileName = TDialogs::Instance().ExecFileDialog(FileDialog(true));
               if (FileName.isEmpty())
                 return;
               // Completed before the check below, so that the question concerns the file really
               // written: "budget" becomes "budget.xlsx". Another suffix, as in "budget.csv", is
               // kept, and SaveToFile refuses it.
               if (QFileInfo(FileName).suffix().isEmpty())
                 FileName += QLatin1Char('.') + XlsxSuffix;
               const QFileInfo Info(FileName);
               // The file dialog's own overwrite question is switched off in FileDialog, so this
               // is the one the user sees. Any answer but OK leaves the file untouched.
               if (Info.exists() &&
                   TDialogs::Instance().MessageDlg(
                     this, QStringLiteral("File ") + Info.absoluteFilePath() + QStringLiteral(" exists. Overwrite?"),
                     TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbOKCancel) != mrOk)
                 return;
               TBusyCursor Busy;
               SaveToFile(FileName);
             });
}

void TfmSpreadSheetBase::btnCloseClick()
{
  close();
}
