// The spreadsheet window: grid views into sheets, the sheet model and its
// editing, writing a workbook and reading it back, the failures of opening
// and saving, and the shards page's export against the test cluster.

#include "UiTestHelper.h"

#include "Common/Exceptions.h"
#include "Common/FileLogger.h"
#include "Common/Forms/SpreadsheetBase.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/main/StartUp.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A table view over a model of captions and rows (values as given).
struct TViewFixture
{
  // Members are destroyed in reverse order of declaration, so with the model declared first the
  // view goes while its model still exists. Keep this order.
  QStandardItemModel Model;
  QTableView View;

  // The captions set the column count, so a fixture without rows still has a header: {"Only"} with
  // no rows gives a model of 0 rows and 1 column. A row may hold fewer values than there are
  // captions.
  TViewFixture(const QStringList& ACaptions, const QList<QVariantList>& ARows)
  {
    Model.setColumnCount(static_cast<int>(ACaptions.size()));
    Model.setHorizontalHeaderLabels(ACaptions);
    for (const QVariantList& Values : ARows)
    {
      QList<QStandardItem*> Items;
      for (const QVariant& Value : Values)
      {
        // The model takes ownership of the items when the row is appended. Setting the value under
        // the edit role keeps the QVariant's own type, so a qint64, a bool or a QDateTime reaches
        // the export as such and not as text.
        auto* Item = new QStandardItem;
        Item->setData(Value, Qt::EditRole);
        Items.append(Item);
      }
      Model.appendRow(Items);
    }
    View.setModel(&Model);
  }
};

// Gives the sheet names in tab order, so one comparison of the list checks the number of sheets,
// their order and their spelling together.
QStringList Names(const TfmSpreadSheetBase& AForm)
{
  QStringList Result;
  for (int I = 0; I < AForm.SheetCount(); ++I)
    Result.append(AForm.SheetName(I));
  return Result;
}

// A file that is missing or cannot be read gives the same empty array as an empty file. Comparing
// with non-empty contents therefore also fails when the file has vanished.
QByteArray FileBytes(const QString& AFileName)
{
  QFile File(AFileName);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Replaces whatever the file held, since opening for writing alone truncates it. A short write
// counts as a failure, and qFatal ends the whole test program, because a test whose starting file
// is wrong would prove nothing.
void WriteFile(const QString& AFileName, const QByteArray& ABytes)
{
  QFile File(AFileName);
  if (!File.open(QIODevice::WriteOnly) || File.write(ABytes) != ABytes.size())
    qFatal("cannot write %s", qPrintable(AFileName));
}

// Looks through all descendants of the form by object name. A missing action ends the program,
// which lets the callers use the returned pointer without a null check.
QAction* Action(const QWidget& AForm, const char* AName)
{
  auto* Result = AForm.findChild<QAction*>(QString::fromLatin1(AName));
  if (!Result)
    qFatal("no action %s", AName);
  return Result;
}

// The cells of a workbook with every kind of value, as the sheet holds them
// (numbers come back from a file as doubles).
QList<QVariantList> SampleRows()
{
  // The large count is 2 to the power 53, up to which a double holds every integer exactly, so it
  // survives the way through a file of doubles. The empty row and the three empty cells before
  // "after gaps" show that gaps keep their place, and the last row holds texts beginning with
  // characters a spreadsheet might take for a formula or a quote.
  return {{QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Ratio"), QStringLiteral("Flag")},
          {QStringLiteral("=1+1"), qint64(42), 2.5, true},
          {QStringLiteral("=HYPERLINK(\"http://x\")"), qint64(-7), -0.125, false},
          {QStringLiteral("Zürich ✓ 東京"), qint64(9007199254740992), 1e-300, QVariant()},
          {QVariant(), QVariant(), QVariant(), QStringLiteral("after gaps")},
          {},
          {QStringLiteral("+SUM(A1:A2)"), QStringLiteral("@x"), QStringLiteral("-1+2"), QStringLiteral("'quoted")}};
}

// Compares cells, numbers by value whatever their integer or double kind.
bool SameCells(const QList<QVariantList>& AActual, const QList<QVariantList>& AExpected, QString& AWhere)
{
  // Both tables are walked to the longer of their sizes, and a missing row or cell counts as an
  // invalid QVariant. Trailing empty cells therefore make no difference: {} equals {QVariant()},
  // while {} and {1} differ at column 0.
  const qsizetype Rows = std::max(AActual.size(), AExpected.size());
  for (qsizetype Row = 0; Row < Rows; ++Row)
  {
    const QVariantList Actual = Row < AActual.size() ? AActual[Row] : QVariantList();
    const QVariantList Expected = Row < AExpected.size() ? AExpected[Row] : QVariantList();
    for (qsizetype Column = 0; Column < std::max(Actual.size(), Expected.size()); ++Column)
    {
      const QVariant A = Column < Actual.size() ? Actual[Column] : QVariant();
      const QVariant E = Column < Expected.size() ? Expected[Column] : QVariant();
      const bool ANumber = A.typeId() == QMetaType::LongLong || A.typeId() == QMetaType::Double;
      const bool ENumber = E.typeId() == QMetaType::LongLong || E.typeId() == QMetaType::Double;
      // Two numbers match by value, so qint64(42) equals 42.0. Otherwise the types must agree
      // first, which keeps the text "1" apart from the number 1 and true apart from 1. Two invalid
      // values have the same type and match without being compared.
      const bool Same = ANumber && ENumber ? A.toDouble() == E.toDouble()
                                           : A.typeId() == E.typeId() && (!A.isValid() || A == E);
      if (!Same)
      {
        // Describes the first difference and stops there. When the tables match, the caller's
        // string is left as it was.
        AWhere = QStringLiteral("row %1 column %2: %3 instead of %4")
                   .arg(Row)
                   .arg(Column)
                   .arg(QDebug::toString(A), QDebug::toString(E));
        return false;
      }
    }
  }
  return true;
}

// Writes by position from the top left cell and leaves cells outside the given rows alone. A
// second call with one cell thus replaces just that cell, which the save test uses to turn "new"
// into "newer". An empty row writes nothing, but the rows after it keep their index.
void FillSheet(TSheetModel* ASheet, const QList<QVariantList>& ARows)
{
  for (int Row = 0; Row < ARows.size(); ++Row)
    for (int Column = 0; Column < ARows[Row].size(); ++Column)
      if (!ASheet->SetCell(Row, Column, ARows[Row][Column]))
        qFatal("cell refused");
}

// Hidden files are included so that a temporary file with a leading dot, left behind by a save,
// would show up in the comparison. Subfolders are not listed.
QStringList FilesIn(const QString& AFolder)
{
  return QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot with a partner named with "_data" once for
// each row of the partner's table. The tests build their own windows and temporary folders and
// share no workbook. Those working through dialogs queue the answers in TTestDialogs first,
// trigger the action, then inspect the messages it recorded.
class TSpreadsheetTest : public QObject
{
  Q_OBJECT

private:
  // Created in initTestCase and released with the test object, hence after cleanupTestCase has
  // closed the log.
  std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
  // Runs once before the first test. The timeout is set on the class and not on one client, so it
  // has to be in place before the shards test connects.
  void initTestCase()
  {
    FSettings = std::make_unique<TSettingsSandbox>();
    TEndpointClient::SetConnectTimeout(5000);
  }

  // Runs before each test and before each data row, so settings stored by one row do not reach the
  // next.
  void init() { TSettingsSandbox::Clear(); }

  void cleanupTestCase() { TFileLogger::CloseLog(); }

  // ---- the window as designed -------------------------------------------

  void NewWindowHoldsOneEmptySheet()
  {
    // A window has its one sheet from construction on. The other tests rely on this when they fill
    // Sheet(0) of a window into which nothing has been loaded.
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Caption"));
    QCOMPARE(Form.windowTitle(), QStringLiteral("Caption"));
    QCOMPARE(Names(Form), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(Form.Sheet(0)->UsedRowCount(), 0);
    // The window has not been shown here, so this is the designed size before a window manager
    // could change it.
    QCOMPARE(Form.size(), QSize(1039, 508));
    QCOMPARE(Action(Form, "btnOpen")->text(), QStringLiteral("Open"));
    QCOMPARE(Action(Form, "btnSave")->toolTip(), QStringLiteral("Save"));
    QVERIFY(Form.findChild<QWidget*>(QStringLiteral("tbSpreadsheet")));
  }

  // ---- views into sheets ---------------------------------------------------

  void TwoViewsIntoTwoSheets_data()
  {
    QTest::addColumn<QStringList>("Captions");
    QTest::addColumn<QStringList>("SheetNames");
    QTest::addRow("captions") << QStringList{QStringLiteral("First"), QStringLiteral("Second")}
                              << QStringList{QStringLiteral("First"), QStringLiteral("Second")};
    // An empty caption list is a valid call, and the sheets are then named by position from 1.
    QTest::addRow("no captions") << QStringList() << QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")};
  }
  void TwoViewsIntoTwoSheets()
  {
    QFETCH(QStringList, Captions);
    QFETCH(QStringList, SheetNames);
    const QDateTime When(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
    TViewFixture First({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                       {{QStringLiteral("x"), qint64(1), true},
                        // Values a cell cannot hold leave it empty; the row goes on.
                        {When, std::numeric_limits<double>::quiet_NaN(), QStringLiteral("after")}});
    // A view with a caption but no records must still give a sheet, with the header as its single
    // row.
    TViewFixture Second({QStringLiteral("Only")}, {});
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    QAbstractItemView* const Views[] = {&First.View, &Second.View};
    Form.LoadFromTableViews(Views, Captions);

    QCOMPARE(Names(Form), SheetNames);
    QString Where;
    // The header takes sheet row 0, so record 0 lands in row 1 and record 1 in row 2. In that last
    // row the date and the NaN leave columns 0 and 1 empty, and "after" stays in column 2 instead
    // of moving left.
    QVERIFY2(SameCells(Cells(Form.Sheet(0)),
                       {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                        {QStringLiteral("x"), qint64(1), true},
                        {QVariant(), QVariant(), QStringLiteral("after")}},
                       Where),
             qPrintable(Where));
    QVERIFY2(SameCells(Cells(Form.Sheet(1)), {{QStringLiteral("Only")}}, Where), qPrintable(Where));
  }

  void WrongCaptionCountChangesNoSheet()
  {
    // Two views with one caption break the rule that captions are either absent or as many as the
    // views. The count has to be checked before the first sheet is touched: were it found out
    // halfway, Sheet1 would already have a new name or rows.
    TViewFixture First({QStringLiteral("A")}, {{qint64(1)}});
    TViewFixture Second({QStringLiteral("B")}, {{qint64(2)}});
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    QAbstractItemView* const Views[] = {&First.View, &Second.View};
    QVERIFY_THROWS_EXCEPTION(EError, Form.LoadFromTableViews(Views, {QStringLiteral("One")}));
    QCOMPARE(Names(Form), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(Form.Sheet(0)->UsedRowCount(), 0);

    // No views: nothing happens.
    Form.LoadFromTableViews({}, {});
    QCOMPARE(Form.SheetCount(), 1);
    QCOMPARE(Form.Sheet(0)->UsedRowCount(), 0);
  }

  void ExportFollowsRecordsAndColumnOrderOfTheView()
  {
    // A sorting proxy shows the rows in another order: the sheet keeps the
    // records' order. A moved column is exported where the view shows it.
    TViewFixture Source({QStringLiteral("Name"), QStringLiteral("Size")},
                        {{QStringLiteral("b"), qint64(2)}, {QStringLiteral("a"), qint64(1)}, {QStringLiteral("c"), qint64(3)}});
    // The records are b, a, c; the proxy shows them as a, b, c. The sheet is expected to list b,
    // a, c again, so the export has to look past the proxy to the source.
    QSortFilterProxyModel Sorted;
    Sorted.setSourceModel(&Source.Model);
    QTableView View;
    View.setModel(&Sorted);
    View.sortByColumn(0, Qt::AscendingOrder);
    // Moves "Size" in front of "Name" on the screen alone: the model's column numbers stay 0 for
    // "Name" and 1 for "Size". The expected header therefore starts with "Size", and each record
    // with its number.
    View.horizontalHeader()->moveSection(1, 0);
    // Makes sure the proxy really shows another order than the records. Without a difference the
    // check below would pass whichever order the export used.
    QCOMPARE(Sorted.index(0, 0).data().toString(), QStringLiteral("a"));

    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    QAbstractItemView* const Views[] = {&View};
    Form.LoadFromTableViews(Views, {QStringLiteral("Sorted")});
    QString Where;
    QVERIFY2(SameCells(Cells(Form.Sheet(0)),
                       {{QStringLiteral("Size"), QStringLiteral("Name")},
                        {qint64(2), QStringLiteral("b")},
                        {qint64(1), QStringLiteral("a")},
                        {qint64(3), QStringLiteral("c")}},
                       Where),
             qPrintable(Where));
  }

  // ---- the sheet model -----------------------------------------------------

  void TypedTextBecomesValue_data()
  {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QVariant>("Expected");
    QTest::addRow("integer") << QStringLiteral("42") << QVariant(qint64(42));
    QTest::addRow("decimal") << QStringLiteral("2.5") << QVariant(2.5);
    QTest::addRow("formula stays text") << QStringLiteral("=1+1") << QVariant(QStringLiteral("=1+1"));
    QTest::addRow("text") << QStringLiteral("abc") << QVariant(QStringLiteral("abc"));
    // QString's own conversion to double accepts "nan", so the model has to turn that result down
    // and keep the text.
    QTest::addRow("nan is text") << QStringLiteral("nan") << QVariant(QStringLiteral("nan"));
    QTest::addRow("boolean") << QStringLiteral("true") << QVariant(true);
    QTest::addRow("empty") << QString() << QVariant();
  }
  void TypedTextBecomesValue()
  {
    QFETCH(QString, Typed);
    QFETCH(QVariant, Expected);
    TSheetModel Sheet;
    // The tester follows the model's signals and checks them against its contents during each
    // edit, reporting a mismatch as a test failure. It is declared after the sheet so that it is
    // destroyed first.
    QAbstractItemModelTester Tester(&Sheet, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The cell is filled beforehand so that the "empty" row proves something: typing an empty text
    // has to clear an existing value, not merely leave a blank cell blank.
    QVERIFY(Sheet.SetCell(0, 0, QStringLiteral("before")));
    QVERIFY(Sheet.setData(Sheet.index(0, 0), Typed, Qt::EditRole));
    QCOMPARE(Sheet.Cell(0, 0), Expected);
    QCOMPARE(Sheet.data(Sheet.index(0, 0), TSheetModel::ValueRole), Expected);
  }

  void SheetGrowsAndRefusesWhatACellCannotHold()
  {
    TSheetModel Sheet;
    QAbstractItemModelTester Tester(&Sheet, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(Sheet.rowCount(), 100);
    QCOMPARE(Sheet.columnCount(), 26);
    // Typing at the last shown cell makes room beyond it.
    QVERIFY(Sheet.setData(Sheet.index(99, 25), QStringLiteral("corner")));
    // One edit at row 99, column 25 grows both directions, by different steps: the rows go from
    // 100 to 200, the columns from 26 to 27.
    QCOMPARE(Sheet.rowCount(), 200);
    QCOMPARE(Sheet.columnCount(), 27);
    // Indexes count from 0 while the headers count as a spreadsheet does, so column 25 is "Z" and
    // row 99 is "100".
    QCOMPARE(Sheet.headerData(25, Qt::Horizontal).toString(), QStringLiteral("Z"));
    QCOMPARE(Sheet.headerData(99, Qt::Vertical).toString(), QStringLiteral("100"));

    // A refused edit leaves the cell as it was; a refused append leaves an empty cell.
    const QString Long(TSheetModel::MaxTextLength + 1, QLatin1Char('x'));
    // The text is one character over the limit, the shortest that has to be refused.
    QVERIFY(!Sheet.setData(Sheet.index(99, 25), Long));
    QCOMPARE(Sheet.Cell(99, 25), QVariant(QStringLiteral("corner")));
    QVERIFY(!Sheet.AppendCell(0, Long));
    QVERIFY(!Sheet.AppendCell(0, QVariant::fromValue(QSize(1, 1))));
    QVERIFY(Sheet.AppendCell(0, qint64(5)));
    // Both refused appends still took a place: the long text column 0, the QSize column 1, so the
    // 5 stands in column 2 and the row is 3 long. This keeps later values of a row under their own
    // headers.
    QCOMPARE(Sheet.RowLength(0), 3);
    QCOMPARE(Sheet.Cell(0, 0), QVariant());
    QCOMPARE(Sheet.Cell(0, 2), QVariant(qint64(5)));
    // The limits are counts, so the limit itself is the first index out of range. The last valid
    // column is MaxColumns - 1, which the column name test uses.
    QVERIFY(!Sheet.SetCell(TSheetModel::MaxRows, 0, qint64(1)));
    QVERIFY(!Sheet.SetCell(0, TSheetModel::MaxColumns, qint64(1)));
  }

  void ColumnNames_data()
  {
    QTest::addColumn<int>("Column");
    QTest::addColumn<QString>("Name");
    // The names have no digit for zero, so they are not plain base 26. One letter covers 0 to 25
    // and two letters the next 676, up to 701; 702 begins the three-letter names. For the last
    // name, X, F and D count 24, 6 and 4: 24 * 676 + 6 * 26 + 4 = 16384, which is index 16383.
    QTest::addRow("first") << 0 << QStringLiteral("A");
    QTest::addRow("26th") << 25 << QStringLiteral("Z");
    QTest::addRow("27th") << 26 << QStringLiteral("AA");
    QTest::addRow("ZZ") << 701 << QStringLiteral("ZZ");
    QTest::addRow("AAA") << 702 << QStringLiteral("AAA");
    QTest::addRow("last") << TSheetModel::MaxColumns - 1 << QStringLiteral("XFD");
  }
  void ColumnNames()
  {
    QFETCH(int, Column);
    QFETCH(QString, Name);
    QCOMPARE(TSheetModel::ColumnName(Column), Name);
  }

  // ---- files -----------------------------------------------------------------

  void WorkbookRoundTrip()
  {
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath(QStringLiteral("book.xlsx"));
    {
      // The first sheet: every kind of value, then a view's rows below them
      // and a new name; a second sheet with a name beyond ASCII.
      TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
      FillSheet(Form.Sheet(0), SampleRows());
      TViewFixture Second({QStringLiteral("Only")}, {{qint64(1)}});
      QTableView NoColumns; // gives an empty sheet
      QAbstractItemView* const Views[] = {&Second.View, &Second.View, &NoColumns};
      // Loading adds to what the first sheet already holds. The seven sample rows stay at 0 to 6,
      // the view's header goes to row 7 and its record to row 8. The same view is given twice, so
      // the second sheet holds the header and record alone.
      Form.LoadFromTableViews(Views, {QStringLiteral("Data"), QStringLiteral("Späť 2"), QStringLiteral("Empty")});
      Form.SaveToFile(FileName);
      // The finished workbook has to be the one file in the folder, with nothing temporary beside
      // it.
      QCOMPARE(FilesIn(Folder.path()), QStringList{QStringLiteral("book.xlsx")});
      // A workbook in this format is a zip archive, and those begin with the letters PK.
      QVERIFY(FileBytes(FileName).startsWith("PK"));
    }

    // The window that wrote the file is gone by now, so all that is checked from here on was read
    // from the file.
    TfmSpreadSheetBase Opened(nullptr, QStringLiteral("Open"));
    Opened.LoadFromFile(FileName);
    QCOMPARE(Names(Opened), (QStringList{QStringLiteral("Data"), QStringLiteral("Späť 2"), QStringLiteral("Empty")}));
    QCOMPARE(Opened.Sheet(2)->UsedRowCount(), 0);
    QCOMPARE(Opened.ActiveSheet(), 0);
    QList<QVariantList> Expected = SampleRows();
    Expected.append(QVariantList{QStringLiteral("Only")});
    Expected.append(QVariantList{qint64(1)});
    QString Where;
    // The comparison by value is needed here because the integers written, such as 42, come back
    // as doubles.
    QVERIFY2(SameCells(Cells(Opened.Sheet(0)), Expected, Where), qPrintable(Where));
    // Texts that look like formulas came back as the same texts.
    QCOMPARE(Opened.Sheet(0)->Cell(1, 0).typeId(), QMetaType::QString);
    QVERIFY2(SameCells(Cells(Opened.Sheet(1)), {{QStringLiteral("Only")}, {qint64(1)}}, Where), qPrintable(Where));
  }

  void OpenReplacesTheWorkbookAndShowsFirstSheet()
  {
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath(QStringLiteral("one.xlsx"));
    {
      TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
      FillSheet(Form.Sheet(0), {{QStringLiteral("from file")}});
      Form.SaveToFile(FileName);
    }
    TViewFixture First({QStringLiteral("A")}, {{qint64(1)}});
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    // The same view three times is enough to get three sheets, so that there is a third tab to
    // select.
    QAbstractItemView* const Views[] = {&First.View, &First.View, &First.View};
    Form.LoadFromTableViews(Views, {});
    Form.show();
    ClickTab(Form.findChild<QTabWidget*>(QStringLiteral("WorkBook")), 2);
    // Starting from the last tab makes the later check for sheet 0 meaningful: the file has one
    // sheet, so index 2 no longer exists after opening.
    QCOMPARE(Form.ActiveSheet(), 2);

    TTestDialogs Dialogs;
    // The answer has to be queued before the trigger, since the action runs the dialog to its end
    // before it returns.
    Dialogs.FileAnswers.push_back(FileName);
    Action(Form, "btnOpen")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 0);
    QCOMPARE(Names(Form), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(Form.ActiveSheet(), 0);
    QCOMPARE(Cells(Form.Sheet(0)), (QList<QVariantList>{{QStringLiteral("from file")}}));
    QCOMPARE(Dialogs.FileDialogs.size(), 1);
    QCOMPARE(Dialogs.FileDialogs.front().DefaultSuffix, QStringLiteral("xlsx"));

    // A cancelled dialog changes nothing.
    Action(Form, "btnOpen")->trigger();
    // The one queued file name was used up by the first opening, so this time the dialog ends
    // without a file.
    QCOMPARE(Cells(Form.Sheet(0)), (QList<QVariantList>{{QStringLiteral("from file")}}));
  }

  // The real open dialog, worked as a user works it: the file name typed
  // (its completion list opens), then Enter or a click on Open. Either opens
  // the file at once, and no list stays on the screen.
  void OpenLeavesNoCompletionListOnScreen_data()
  {
    QTest::addColumn<bool>("ByMouse");
    QTest::newRow("Enter") << false;
    QTest::newRow("Open clicked") << true;
  }
  void OpenLeavesNoCompletionListOnScreen()
  {
    QFETCH(bool, ByMouse);
    QTemporaryDir Folder;
    {
      TfmSpreadSheetBase Saved(nullptr, QStringLiteral("Export"));
      FillSheet(Saved.Sheet(0), {{QStringLiteral("from file")}});
      Saved.SaveToFile(Folder.filePath(QStringLiteral("report.xlsx")));
    }
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    // Both flags start as false and are set from inside the dialog's loop, so a callback that
    // gives up early makes the test fail. Capturing them by reference works because the trigger
    // below does not return until the dialog has closed.
    bool ListWasOpen = false;
    bool ClosedByTheFirstTry = false;
    // Works the dialog from inside its own modal loop; it is closed in any case.
    QTimer::singleShot(0, &Form,
                       [&]()
                       {
                         auto* Dialog = Form.findChild<QFileDialog*>(QStringLiteral("odWorkBook"));
                         if (!Dialog)
                           return;
                         // The typed name has no path, so the dialog must stand in this folder
                         // both to complete the name and to find the file.
                         Dialog->setDirectory(Folder.path());
                         if (QTest::qWaitForWindowExposed(Dialog))
                         {
                           auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                           // Keys go to the dialog's window and not to the line edit, so Qt passes
                           // them on to the focused widget or the open list as it does for a real
                           // keyboard. Looping over a QByteArray leaves out the terminating zero
                           // that the bare literal would include.
                           for (const char Char : QByteArray("report.xlsx"))
                             QTest::keyClick(Dialog->windowHandle(), Char);
                           // The list appears some time after the last key, so its visibility is
                           // waited for. If it does not open in time the result is false, and the
                           // test fails after the dialog has closed.
                           ListWasOpen = QTest::qWaitFor([&]() { return Name->completer()->popup()->isVisible(); });
                           if (ByMouse)
                           {
                             QPushButton* Open = Dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
                             // The click is addressed to the window, so the centre of the button
                             // has to be converted to the dialog's coordinates.
                             QTest::mouseClick(Dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                               Open->mapTo(Dialog, Open->rect().center()));
                           }
                           else
                             QTest::keyClick(Dialog->windowHandle(), Qt::Key_Return);
                           // Read after a single key press or click. If that one had merely closed
                           // the list, the dialog would still be visible here.
                           ClosedByTheFirstTry = !Dialog->isVisible();
                         }
                         // A dialog left open would keep its modal loop running, and the trigger
                         // below would not return.
                         if (Dialog->isVisible())
                           Dialog->reject();
                       });
    Action(Form, "btnOpen")->trigger();
    QVERIFY(ListWasOpen);
    QVERIFY(ClosedByTheFirstTry);
    QCOMPARE(Cells(Form.Sheet(0)), (QList<QVariantList>{{QStringLiteral("from file")}}));
    for (QWidget* Window : QApplication::topLevelWidgets())
      QVERIFY2(!(Window->isVisible() && Window->windowType() == Qt::Popup), Window->metaObject()->className());
  }

  void UnreadableFileGivesMessageAndKeepsWorkbook_data()
  {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Contents");
    QTest::addRow("text named xlsx") << QStringLiteral("text.xlsx") << QByteArray("just some text\n");
    QTest::addRow("empty file") << QStringLiteral("empty.xlsx") << QByteArray();
    // The length is passed because the data contains zero bytes: without it the array would end at
    // the first of them, after five bytes.
    QTest::addRow("zip without workbook") << QStringLiteral("cut.xlsx")
                                          << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    QTest::addRow("not a workbook extension") << QStringLiteral("data.csv") << QByteArray("a,b\n1,2\n");
    QTest::addRow("missing file") << QStringLiteral("missing.xlsx") << QByteArray();
  }
  void UnreadableFileGivesMessageAndKeepsWorkbook()
  {
    QFETCH(QString, Name);
    QFETCH(QByteArray, Contents);
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath(Name);
    if (!Name.startsWith(QStringLiteral("missing")))
      WriteFile(FileName, Contents);

    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    FillSheet(Form.Sheet(0), {{QStringLiteral("kept")}});
    // Called directly, a failed load throws; through the button below the same failure has to end
    // as one error message. The workbook is checked after both attempts, so neither may have
    // touched it.
    QVERIFY_THROWS_EXCEPTION(EError, Form.LoadFromFile(FileName));

    TTestDialogs Dialogs;
    Dialogs.FileAnswers.push_back(FileName);
    Action(Form, "btnOpen")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages.front().Text.startsWith(QStringLiteral("Cannot open file \"") + FileName + "\". "),
             qPrintable(Dialogs.Messages.front().Text));
    // The reason is a whole sentence: no text that stops short after a colon.
    QVERIFY2(!Dialogs.Messages.front().Text.trimmed().endsWith(QLatin1Char(':')),
             qPrintable(Dialogs.Messages.front().Text));
    QCOMPARE(Names(Form), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(Cells(Form.Sheet(0)), (QList<QVariantList>{{QStringLiteral("kept")}}));
  }

  void SaveAddsExtensionAndAsksBeforeOverwriting()
  {
    QTemporaryDir Folder;
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    FillSheet(Form.Sheet(0), {{QStringLiteral("new")}});
    TTestDialogs Dialogs;

    // A name without extension is saved with ".xlsx".
    const QString Plain = Folder.filePath(QStringLiteral("report"));
    const QString FileName = Plain + QStringLiteral(".xlsx");
    Dialogs.FileAnswers.push_back(Plain);
    Action(Form, "btnSave")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 0);
    // The list must hold the completed name alone: a file called just "report" would also show up
    // here.
    QCOMPARE(FilesIn(Folder.path()), QStringList{QStringLiteral("report.xlsx")});
    QCOMPARE(Dialogs.FileDialogs.front().DefaultSuffix, QStringLiteral("xlsx"));

    // An existing file: Cancel leaves it untouched, OK replaces it.
    WriteFile(FileName, "old contents");
    // The cell changes before the next save, so reading the file back tells this save from the
    // first one, which wrote "new".
    FillSheet(Form.Sheet(0), {{QStringLiteral("newer")}});
    Dialogs.FileAnswers.push_back(FileName);
    Dialogs.MessageAnswers.push_back(mrCancel);
    Action(Form, "btnSave")->trigger();
    // The recorded messages add up over the test. One here means that the question was asked and
    // cancelling it brought no error; two after the next save means a second question and again no
    // error.
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Text,
             QStringLiteral("File ") + QFileInfo(FileName).absoluteFilePath() + QStringLiteral(" exists. Overwrite?"));
    QCOMPARE(Dialogs.Messages.front().Buttons, TMsgDlgButtons::mbOKCancel);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtConfirmation);
    QCOMPARE(FileBytes(FileName), QByteArray("old contents"));

    Dialogs.FileAnswers.push_back(FileName);
    Dialogs.MessageAnswers.push_back(mrOk);
    Action(Form, "btnSave")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 2);
    QCOMPARE(FilesIn(Folder.path()), QStringList{QStringLiteral("report.xlsx")});
    TfmSpreadSheetBase Opened(nullptr, QStringLiteral("Open"));
    Opened.LoadFromFile(FileName);
    QCOMPARE(Cells(Opened.Sheet(0)), (QList<QVariantList>{{QStringLiteral("newer")}}));

    // A cancelled dialog does nothing.
    Action(Form, "btnSave")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 2);
  }

  // A new workbook gets what any new file of the user gets (0666 less the
  // umask), never more; a workbook saved over a file keeps that file's own
  // permissions, narrower or wider.
  void SavedWorkbookFollowsTheUmask_data()
  {
    QTest::addColumn<int>("Umask");
    QTest::addColumn<int>("Existing"); // -1: no file there yet
    QTest::addColumn<int>("Expected");
    // A new file gets 0666 without the bits of the umask: 077 leaves 0600, 022 leaves 0644 and 002
    // leaves 0664. In the last two rows a new file would get 0644 and 0600 instead, so the
    // expected 0600 and 0640 show that the existing mode was kept.
    QTest::newRow("new, umask 077") << 077 << -1 << 0600;
    QTest::newRow("new, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new, umask 002") << 002 << -1 << 0664;
    QTest::newRow("over 0600, umask 022") << 022 << 0600 << 0600;
    QTest::newRow("over 0640, umask 077") << 077 << 0640 << 0640;
  }
  void SavedWorkbookFollowsTheUmask()
  {
    QFETCH(int, Umask);
    QFETCH(int, Existing);
    QFETCH(int, Expected);
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath(QStringLiteral("book.xlsx"));
    if (Existing >= 0)
    {
      WriteFile(FileName, "old contents");
      // chmod does not apply the umask, so the old file has exactly the mode of the data row,
      // whatever umask the test program runs with.
      QVERIFY(chmod(QFile::encodeName(FileName).constData(), static_cast<mode_t>(Existing)) == 0);
    }
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    FillSheet(Form.Sheet(0), {{QStringLiteral("data")}});
    // The umask belongs to the whole process, so it is changed around the save alone and then put
    // back for the tests that follow.
    const mode_t Previous = umask(static_cast<mode_t>(Umask));
    Form.SaveToFile(FileName);
    umask(Previous);
    struct stat Status{};
    QCOMPARE(stat(QFile::encodeName(FileName).constData(), &Status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits beside the permissions, so
    // an unwanted one of those would fail the comparison too.
    QCOMPARE(int(Status.st_mode & 07777), Expected);
    QCOMPARE(FilesIn(Folder.path()), QStringList{QStringLiteral("book.xlsx")});
  }

  void FailedSaveLeavesNoPartialFile_data()
  {
    // The texts are matched again in the test body, where a text that is not recognised ends in
    // the last branch, the one for "book.xls".
    QTest::addColumn<QString>("Case");
    QTest::addRow("folder that does not exist") << QStringLiteral("missing folder");
    QTest::addRow("folder that cannot be written") << QStringLiteral("read-only folder");
    QTest::addRow("sheet name a workbook cannot hold") << QStringLiteral("bad sheet name");
    QTest::addRow("format that cannot be written") << QStringLiteral("xls");
  }
  void FailedSaveLeavesNoPartialFile()
  {
    QFETCH(QString, Case);
    QTemporaryDir Folder;
    QString Target = Folder.filePath(QStringLiteral("book.xlsx"));
    TfmSpreadSheetBase Form(nullptr, QStringLiteral("Export"));
    FillSheet(Form.Sheet(0), {{QStringLiteral("data")}});
    if (Case == QStringLiteral("missing folder"))
      Target = Folder.filePath(QStringLiteral("no/such/book.xlsx"));
    else if (Case == QStringLiteral("read-only folder"))
    {
      // The super-user can write to a read-only folder, so the save would succeed and there would
      // be no failure to check.
      if (geteuid() == 0)
        QSKIP("permissions do not hold for the super-user");
      // With read and execute rights the folder can still be listed and entered, but no file can
      // be created in it.
      QVERIFY(QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    else if (Case == QStringLiteral("bad sheet name"))
    {
      // Fails once the file has been begun; the existing file stays.
      WriteFile(Target, "old contents");
      TViewFixture View({QStringLiteral("A")}, {});
      QAbstractItemView* const Views[] = {&View.View};
      Form.LoadFromTableViews(Views, {QStringLiteral("no [brackets]")});
    }
    else
      Target = Folder.filePath(QStringLiteral("book.xls"));
    // Taken after the case has been set up, so a file that was put there on purpose belongs to the
    // expected state.
    const QStringList Before = FilesIn(Folder.path());

    TTestDialogs Dialogs;
    Dialogs.FileAnswers.push_back(Target);
    Dialogs.MessageAnswers.push_back(mrOk); // overwrite, where asked
    Action(Form, "btnSave")->trigger();
    // Gives the write right back so that the temporary folder can be removed. It stands before the
    // checks because a failing check leaves the function at once.
    QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!Dialogs.Messages.isEmpty());
    // The last message is looked at, since over an existing file the question about overwriting
    // comes first and the error after it.
    QCOMPARE(Dialogs.Messages.back().Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages.back().Text.startsWith(QStringLiteral("Cannot create file \"") + Target + "\". "),
             qPrintable(Dialogs.Messages.back().Text));
    QCOMPARE(FilesIn(Folder.path()), Before);
    if (Case == QStringLiteral("bad sheet name"))
      QCOMPARE(FileBytes(Target), QByteArray("old contents"));
    QCOMPARE(Names(Form).size(), 1);
  }

  // ---- the shards page's export --------------------------------------------

  void ShardsExport()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"), 3, 0);
    TTestDialogs Dialogs;
    auto Window = NewMainWindow();
    // The answer is queued first because selecting the address opens the connect dialog, which
    // uses it.
    Dialogs.ModalAnswers.push_back(AnswerConnect(Cluster.BaseURL()));
    QVERIFY(SelectBaseURL(Window.get()));
    Window->show();
    auto* Export = Window->findChild<QAction*>(QStringLiteral("ppmiExport"));
    QVERIFY(Export && Export->isEnabled());

    // Nothing selected: the header row alone.
    QString Title;
    QList<QVariantList> Exported;
    QStringList SheetNames;
    // Works on the export window while it is still open and copies out what the checks need, so
    // nothing depends on the window after the trigger has returned. The variables are shared by
    // both exports, and the second call overwrites what the first one left.
    auto Capture = [&](QDialog* ADialog)
    {
      auto* Form = qobject_cast<TfmSpreadSheetBase*>(ADialog);
      QVERIFY(Form);
      Title = Form->windowTitle();
      SheetNames = Names(*Form);
      Exported = Cells(Form->Sheet(0));
    };
    const QVariantList Header{QStringLiteral("Index Name"), QStringLiteral("Shard"),
                              QStringLiteral("Primary"),    QStringLiteral("State"),
                              QStringLiteral("Documents"),  QStringLiteral("Store (Bytes)"),
                              QStringLiteral("IP"),         QStringLiteral("Node")};
    Dialogs.ModalAnswers.push_back(Capture);
    Export->trigger();
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Title, QStringLiteral("Shards"));
    QCOMPARE(SheetNames, QStringList{QStringLiteral("Shards")});
    QCOMPARE(Exported, QList<QVariantList>{Header});

    // The cluster's three shards, in the records' order whatever the view's
    // grouping and sorting.
    ClickNode(Window.get(), ClusterNode(Window.get()));
    auto* View = Window->findChild<QTableView*>(QStringLiteral("tvShards"));
    const auto* Source = DataSource<TShardsGridDataSource>(View);
    QVERIFY(Source);
    QCOMPARE(Source->GetRecordCount(), 3);
    auto* GroupBy = Window->findChild<QComboBox*>(QStringLiteral("cbShardsGroupBy"));
    // Grouping by state and sorting by descending shard number gives the view another order than
    // the records, so an export that followed the view would differ from the expected rows.
    GroupBy->setCurrentIndex(GroupBy->findText(QStringLiteral("State")));
    Window->findChild<QTreeView*>(QStringLiteral("tvShardsGrouped"))
        ->sortByColumn(TShardsGridDataSource::colShardsShardNum, Qt::DescendingOrder);

    Dialogs.ModalAnswers.push_back(Capture);
    Export->trigger();
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.Messages.size(), 0);
    QList<QVariantList> Expected{Header};
    // The expected rows come from the data source by record number, below the header, so
    // Exported[1] belongs to record 0.
    for (int Record = 0; Record < 3; ++Record)
    {
      QVariantList Row;
      for (int Column = 0; Column < Header.size(); ++Column)
        Row.append(Source->GetValue(Record, Column));
      Expected.append(Row);
    }
    QString Where;
    QVERIFY2(SameCells(Exported, Expected, Where), qPrintable(Where));
    // Expected values taken from the same source could share its mistakes, so two cells are also
    // checked against fixed values. The primary flag has to arrive as a boolean and not as a text.
    QCOMPARE(Exported[1][TShardsGridDataSource::colShardsPrimary], QVariant(true));
    QCOMPARE(Exported[1][TShardsGridDataSource::colShardsIndexName], QVariant(QStringLiteral("logs")));
  }
};

// Creates the QApplication that the widgets need and runs the slots. The class with Q_OBJECT is
// defined in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TSpreadsheetTest)
#include "test_spreadsheet.moc"
