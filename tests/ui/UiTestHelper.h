#pragma once

#include "Common/Forms/Dialogs.h"
#include "ui/models/ClusterTreeModel.h"

#include <QList>
#include <QVariantList>
#include <Qt>
#include <QObject>
#include <QtGlobal>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QTabWidget;

#include <deque>
#include <functional>
#include <memory>

class QAbstractItemView;
class QHeaderView;
class QDialog;
class QFileDialog;
class QModelIndex;
class QTableView;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TClusterInfo;
class TSheetModel;
class TTestCluster;
class TfmMain;

// Answers every modal window, message box and file dialog of the program
// while it is alive, and records what was asked. Installed by its
// constructor, removed by its destructor.
class TTestDialogs : public TDialogs
{
public:
  struct TMessage
  {
    QString Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    QString InformativeText;
  };
  struct TFileDialog
  {
    QString DefaultSuffix;
    QStringList NameFilters;
  };
  using TModalAnswer = std::function<void(QDialog* ADialog)>;

  TTestDialogs();
  ~TTestDialogs() override;

  // Answers for the next modal windows, in order. An answer gets the dialog
  // before it would be shown and works its controls (typing, clicking OK);
  // the window's result is what it then holds. A modal window without an
  // answer counts as cancelled and is recorded in UnexpectedModals.
  std::deque<TModalAnswer> ModalAnswers;
  int UnexpectedModals = 0;
  // Buttons chosen in the next message boxes; without one, OK (or No/Cancel
  // for boxes that ask a question).
  std::deque<int> MessageAnswers;
  QList<TMessage> Messages;
  // File names chosen in the next file dialogs; an empty name cancels, as
  // does a dialog without an answer.
  std::deque<QString> FileAnswers;
  QList<TFileDialog> FileDialogs;

  int ExecModal(QDialog* ADialog) override;
  int MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                 const QString& AInformativeText = QString()) override;
  QString ExecFileDialog(QFileDialog* ADialog) override;

  QStringList MessageTexts() const;

private:
  TDialogs* FPrevious;
};

// Answers the next Yes/No questions with the real message box, pressing
// AKey on it as soon as it shows; the box's informative text and default
// button are kept for the test. Other message boxes are answered as
// TTestDialogs answers them.
class TKeyedDialogs : public TTestDialogs
{
public:
  explicit TKeyedDialogs(Qt::Key AKey) : FKey(AKey) {}

  QStringList InformativeTexts;
  QStringList DefaultButtons;
  // The button the last Yes/No question was answered with.
  int Answer = mrNone;

  int MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                 const QString& AInformativeText) override;

private:
  Qt::Key FKey;
};

// The answer that fills the connect dialog and clicks OK.
TTestDialogs::TModalAnswer AnswerConnect(const QString& ABaseURL, const QString& AUserName = QString(),
                                         const QString& APassword = QString());
// The answer that clicks Cancel.
TTestDialogs::TModalAnswer AnswerCancel();

// How AnswerQuery works the query dialog besides its text: the count item
// to choose (-1 leaves it), the resource to type in place of the proposed
// one (empty leaves it), and where to keep the resource the dialog proposed
// and the text its editor showed when it opened.
struct TQueryAnswer
{
  int CountItem = -1;
  QString Resource;
  QString* ProposedResource = nullptr;
  QString* ShownText = nullptr;
};
// The answer that works the query dialog: ABody in its editor (a null ABody
// leaves the text shown), AHow for the rest, then a click on OK.
TTestDialogs::TModalAnswer AnswerQuery(const QString& ABody, const TQueryAnswer& AHow = {});

// What AnswerField types into the property editor: the name; the type,
// picked with the keyboard in the type list; "Ignore Above" and "Format",
// typed over only when given and shown for that type. Whatever is not
// touched keeps what the editor remembered of the field before.
struct TFieldInput
{
  QString Name;
  QString Type;
  QString IgnoreAbove;
  QString Format;
};
// The answer that fills the property editor as a user does, then clicks OK.
TTestDialogs::TModalAnswer AnswerField(const TFieldInput& AInput);
// The row of field AName in the main window's fields grid as
// "type|stored|ignore above|analyzer|format" ("stored" or "-"); "<no row>"
// when the grid has none of that name.
QString FieldRow(TfmMain* AWindow, const QString& AName);
// Text typed key by key into a focused edit: Return for each line break.
void TypeText(QWidget* AEdit, const QString& AText);
// The query dialog worked as the user does it, shown on screen: ABody typed
// in place of the editor's text (Ctrl+A, Delete, then the keys), AResource
// typed in place of the proposed resource when it is not empty, then OK by
// a click on the button, or with AEnter by the Enter key in the resource
// edit. When the dialog refuses the body and stays open, Outcome says so
// with what the editor then shows and the messages shown meanwhile, and the
// user cancels the dialog.
struct TTypedQuery
{
  QString Resource;
  bool Enter = false;
  struct TOutcome
  {
    bool StayedOpen = false;
    QString Shown;
    QStringList Told;
  }* Outcome = nullptr;
};
TTestDialogs::TModalAnswer TypeQuery(TTestDialogs& ADialogs, const QString& ABody, const TTypedQuery& AHow = {});

// Per-user settings in a throw-away folder for the whole test run; Clear()
// empties them between tests.
class TSettingsSandbox
{
public:
  TSettingsSandbox();
  static void Clear();

private:
  QTemporaryDir FFolder;
};

// A new main window. The logger of the previous window (withdrawn when that
// window was freed) is closed first, so that this window's log page is the
// receiver of every line again.
std::unique_ptr<TfmMain> NewMainWindow();

// The main window's log page, and waiting for a line on it.
QStringList LogLines(TfmMain* AWindow);
bool WaitForLog(TfmMain* AWindow, const QString& APart, int ATimeoutMs = 10000);
// The lines of the log page that contain APart, once the logger has handed
// on everything logged so far.
QStringList LogLinesWith(TfmMain* AWindow, const QString& APart);

// The main window shown as the program shows it at start-up, connected to
// ABaseURL through the connect dialog (answered with the credentials given).
std::unique_ptr<TfmMain> StartConnectedTo(TTestDialogs& ADialogs, const QString& ABaseURL,
                                          const QString& AUserName = QString(), const QString& APassword = QString());

// Starts ACluster, fills it with AFill and shows the main window connected to
// it, as StartConnectedTo does.
std::unique_ptr<TfmMain> StartAndConnect(TTestDialogs& ADialogs, TTestCluster& ACluster,
                                         const std::function<void(TTestCluster&)>& AFill);

// The main window's cluster tree, the cluster node AIndex in it, and the
// children of a node: the child captioned AText (Child stops the test when
// there is none, FindChild answers an invalid index), the child at a row,
// the number of children and their captions in the tree's order.
QTreeView* Tree(TfmMain* AWindow);
QModelIndex ClusterNode(TfmMain* AWindow, int AIndex = 0);
int ClusterCount(TfmMain* AWindow);
QModelIndex Child(const QModelIndex& ANode, const QString& AText);
QModelIndex FindChild(const QModelIndex& ANode, const QString& AText);
QModelIndex ChildAt(const QModelIndex& ANode, int ARow);
int ChildCount(const QModelIndex& ANode);
QStringList ChildTexts(const QModelIndex& ANode);
// The caption of a node, its check box, and ticking or clearing the check
// box as the user does: a click on the box in the main window's tree.
QString NodeText(const QModelIndex& ANode);
bool IsChecked(const QModelIndex& ANode);
void SetChecked(const QModelIndex& ANode, bool AChecked = true);
// A click on the check box of a node of ATree.
void ClickCheckBox(QTreeView* ATree, const QModelIndex& ANode);

// The child of AParent with that object name; stops the test when there is none.
template <class T>
T* Control(QObject* AParent, const char* AName)
{
  auto* Result = AParent->findChild<T*>(QString::fromLatin1(AName));
  if (!Result)
    qFatal("no control %s", AName);
  return Result;
}
// Triggers the main window's action of that object name.
void Trigger(TfmMain* AWindow, const char* AAction);
// The tool bar button of the main window's action of that object name.
QWidget* ButtonOf(TfmMain* AWindow, const char* AAction);

// Types AText key by key into an editor, a line break as the Return key.
void TypeLines(QWidget* AEditor, const QString& AText);

// Real input, as the user gives it. ClickItem clicks the item's row in a
// tree (right of its check box and picture, so that the click chooses the
// node and leaves its check box alone); ClickRow clicks a cell of a view's
// row (row of the view's own model, column AColumn). Both scroll the row into
// view first and hold AModifiers (Qt::ControlModifier takes the selection
// off a selected row).
void ClickItem(QTreeView* ATree, const QModelIndex& AItem, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
void ClickRow(QAbstractItemView* AView, int ARow, Qt::KeyboardModifiers AModifiers = Qt::NoModifier,
              int AColumn = 0);
// A click on page APage's tab of a page control.
void ClickTab(QTabWidget* APages, int APage);
// A click on a node of the main window's cluster tree.
void ClickNode(TfmMain* AWindow, const QModelIndex& ANode, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
// Ticks or clears a node's check box as the user does: a click on the node,
// then Space. Stops the test when the check box did not change.
void TickNode(TfmMain* AWindow, const QModelIndex& ANode);
// Ctrl+click on the tree's current node: nothing is selected afterwards.
void DeselectNode(TfmMain* AWindow);

// Readability of a grid as the user sees it. CutCells gives the texts of the
// cells of column AColumn that the column is too narrow for (the cell asks
// for more width than the column has); rows that span a tree's columns are
// left out. ScrollsSideways tells whether the grid needs its horizontal
// scroll bar to show every column.
QStringList CutCells(QAbstractItemView* AView, QHeaderView* AHeader, int AColumn);
bool ScrollsSideways(QAbstractItemView* AView);

// What views show. Sorted gives the texts in order; ColumnTexts the texts
// of column AColumn of a view's model, in its order; TableRows its rows as
// "a|b|c" lines (a check box cell as "[x]" or "[ ]"). PropertyRow is the row
// of a property grid captioned ACaption (category rows left out; nullptr
// when there is none); PropertyValue the value of that row in the window's
// grid of that object name ("<no row>" when there is none). Cells gives a
// sheet's used area as rows of values.
QStringList Sorted(QStringList ATexts);
QStringList ColumnTexts(const QAbstractItemView* AView, int AColumn);
QStringList TableRows(const QAbstractItemView* AView);
const QTreeWidgetItem* PropertyRow(const QTreeWidget* AGrid, const QString& ACaption);
QString PropertyValue(QWidget* AWindow, const char* AGrid, const QString& ACaption);
QList<QVariantList> Cells(const TSheetModel* ASheet);

// The main window's "Query" page: the results grid and the document grid,
// the IDs of the results in the grid's order, the row of a result (stops
// the test when there is none), the hits label. SelectResults clicks the
// row of the first ID and Ctrl+clicks each further one (the order the bulk
// body follows); SelectDocumentProperty clicks the result of AId, then the
// document grid's row of property AName.
QTableView* Results(TfmMain* AWindow);
QTableView* Document(TfmMain* AWindow);
QStringList ResultIDs(TfmMain* AWindow);
int ResultRowOf(TfmMain* AWindow, const QString& AId);
QString Hits(TfmMain* AWindow);
void SelectResults(TfmMain* AWindow, const QStringList& AIds);
void SelectDocumentProperty(TfmMain* AWindow, const QString& AId, const QString& AName);

// Whether a request of that method and path deletes or changes something:
// neither a GET nor a HEAD nor a search.
bool IsChange(const QString& AMethod, const QString& APath);

// The cluster record of a test cluster (its root document, base URL and the
// credentials given), as the connect dialog would make it.
std::unique_ptr<TClusterInfo> ClusterInfoFor(const TTestCluster& ACluster, const QString& AUserName = QString(),
                                             const QString& APassword = QString());

// The base of the test cases that work windows against the test cluster:
// per-user settings in a sandbox for the whole run and emptied before each
// test, a short connect time-out, plain-HTTP warnings shown again before each
// test, and the log closed at the end. A test case that needs more calls
// these from its own slots of the same name.
class TWindowTestCase : public QObject
{
  Q_OBJECT

protected Q_SLOTS:
  void initTestCase();
  void init();
  void cleanupTestCase();

private:
  std::unique_ptr<TSettingsSandbox> FSettings;
};
