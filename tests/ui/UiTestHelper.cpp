/*
 * Drives the application's windows for tests: it answers dialogs, sends synthetic clicks and keys,
 * and reads back what the tree, grids and log show. TTestDialogs stands in for the TDialogs
 * instance while it lives and serves answers a test queued beforehand, so the queue is filled
 * before the action that opens a dialog. StartAndConnect starts and fills a cluster, then
 * StartConnectedTo queues the connect answer and returns a shown window. Clicks go to viewport
 * coordinates, hence the scrolling before each item click. Where a node, row or tab to act on is
 * absent, the click helpers end the run with qFatal, whereas lookups such as FindChild return an
 * empty result.
 */
#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "ui/tools/History.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"
#include "Common/Forms/CheckBoxClicks.h"
#include "Common/Forms/SpreadsheetBase.h"
#include "ui/models/GridDataSources.h"
#include "ui/main/PropertyGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

// The value SetInstance returns is kept and handed back by the destructor, so nested instances
// must be destroyed in reverse order of creation.
TTestDialogs::TTestDialogs() : FPrevious(TDialogs::SetInstance(this)) {}

TTestDialogs::~TTestDialogs()
{
  TDialogs::SetInstance(FPrevious);
}

// Runs no event loop: the oldest queued answer is called with the dialog, and the result it leaves
// is turned into mrOk or mrCancel. With an empty queue the dialog counts as cancelled and
// UnexpectedModals goes up, so a test can notice a dialog it did not plan for.
int TTestDialogs::ExecModal(QDialog* ADialog)
{
  if (ModalAnswers.empty())
  {
    ++UnexpectedModals;
    return mrCancel;
  }
  // Taken off the queue before it runs, since an answer may itself open another dialog that comes
  // back here and needs the next entry.
  TModalAnswer Answer = std::move(ModalAnswers.front());
  ModalAnswers.pop_front();
  // A reused dialog may still hold Accepted from an earlier run. After this reset, Accepted can
  // only come from the answer below.
  ADialog->setResult(QDialog::Rejected);
  Answer(ADialog);
  return ADialog->result() == QDialog::Accepted ? mrOk : mrCancel;
}

// Shows no box. The message is recorded whether or not an answer is queued, so tests can check the
// texts afterwards.
int TTestDialogs::MessageDlg(QWidget*, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                             const QString& AInformativeText)
{
  Messages.append({AText, AType, AButtons, AInformativeText});
  if (!MessageAnswers.empty())
  {
    const int Answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return Answer;
  }
  // With nothing queued a question is declined, and a plain notice is acknowledged with mrOk. A
  // test that wants the action behind a question to go ahead must queue the agreeing answer.
  switch (AButtons)
  {
  case TMsgDlgButtons::mbYesNo:
    return mrNo;
  case TMsgDlgButtons::mbOKCancel:
    return mrCancel;
  default:
    return mrOk;
  }
}

// The dialog is not shown. Its suffix and filters are recorded, and the front answer is returned
// as the chosen file, or an empty string when none is queued.
QString TTestDialogs::ExecFileDialog(QFileDialog* ADialog)
{
  FileDialogs.append({ADialog->defaultSuffix(), ADialog->nameFilters()});
  if (FileAnswers.empty())
    return {};
  const QString Answer = FileAnswers.front();
  FileAnswers.pop_front();
  return Answer;
}

QStringList TTestDialogs::MessageTexts() const
{
  QStringList Texts;
  for (const TMessage& Message : Messages)
    Texts.append(Message.Text);
  return Texts;
}

// Puts Yes/No questions through the real message box and answers them with the key FKey, so that
// default button and keyboard handling are tested too. Other button sets take the queued answers
// of TTestDialogs.
int TKeyedDialogs::MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                              const QString& AInformativeText)
{
  // This branch comes before the append below because the base method records the message itself;
  // otherwise it would be listed twice.
  if (AButtons != TMsgDlgButtons::mbYesNo)
    return TTestDialogs::MessageDlg(AParent, AText, AType, AButtons, AInformativeText);
  Messages.append({AText, AType, AButtons, AInformativeText});
  // Must be scheduled before the call below, which does not return until the box is closed. The
  // zero timer fires once the box's own event loop runs, when it is the active modal widget.
  QTimer::singleShot(0,
                     [this]()
                     {
                       auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                       if (!Box)
                         return;
                       InformativeTexts.append(Box->informativeText());
                       DefaultButtons.append(Box->defaultButton() ? Box->defaultButton()->text() : QString());
                       QTest::keyClick(Box, FKey);
                     });
  // The qualified call skips the TTestDialogs override, which would answer from the queue without
  // showing a box.
  Answer = TDialogs::MessageDlg(AParent, AText, AType, AButtons, AInformativeText);
  return Answer;
}

TTestDialogs::TModalAnswer AnswerConnect(const QString& ABaseURL, const QString& AUserName, const QString& APassword)
{
  // Copies the texts, because the answer runs only when ExecModal takes it from the queue, when
  // the caller's strings may be gone.
  return [=](QDialog* ADialog)
  {
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebBaseURL"))->setText(ABaseURL);
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebUsername"))->setText(AUserName);
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebPassword"))->setText(APassword);
    ADialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  };
}

// Fills the field dialog by keyboard as a user would. The type is chosen before the other inputs
// because their visibility is checked afterwards.
TTestDialogs::TModalAnswer AnswerField(const TFieldInput& AInput)
{
  return [AInput](QDialog* ADialog)
  {
    // A child of a hidden dialog never reports itself visible, so without this the isVisible
    // checks below would skip both optional inputs.
    ADialog->show();
    QTest::keyClicks(Control<QLineEdit>(ADialog, "ebFieldName"), AInput.Name);
    auto* Type = Control<QComboBox>(ADialog, "cbType");
    QTest::keyClick(Type, Qt::Key_Home);
    // Home goes to the first entry and each Down moves one on. The bound of count() steps ends the
    // search for a type that is not listed; QCOMPARE then records the failure and leaves the
    // answer before OK is clicked, so ExecModal returns mrCancel.
    for (int I = 0; I < Type->count() && Type->currentText() != AInput.Type; ++I)
      QTest::keyClick(Type, Qt::Key_Down);
    QCOMPARE(Type->currentText(), AInput.Type);
    auto* IgnoreAbove = Control<QSpinBox>(ADialog, "neIgnoreAbove");
    if (!AInput.IgnoreAbove.isEmpty() && IgnoreAbove->isVisible())
    {
      // Selects the present value so that the typed one replaces it instead of being inserted into
      // it.
      QTest::keyClick(IgnoreAbove, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(IgnoreAbove, AInput.IgnoreAbove);
    }
    auto* Format = Control<QLineEdit>(ADialog, "ebFormat");
    if (!AInput.Format.isEmpty() && Format->isVisible())
    {
      QTest::keyClick(Format, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(Format, AInput.Format);
    }
    QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
    // Undoes the show above even when the click on OK did not close the dialog.
    ADialog->hide();
  };
}

// Joins type, stored flag, ignore-above, analyzer and format of the first row with this name. A
// stored field of type "keyword" with 256 and two empty cells reads "keyword|stored|256||".
// Without a model or a matching row the result is "<no row>".
QString FieldRow(TfmMain* AWindow, const QString& AName)
{
  const QAbstractItemModel* Model = Control<QTableView>(AWindow, "tvFields")->model();
  for (int Row = 0; Model && Row < Model->rowCount(); ++Row)
  {
    if (Model->index(Row, TFieldsGridDataSource::colFieldName).data().toString() != AName)
      continue;
    const auto Cell = [&](int AColumn) { return Model->index(Row, AColumn).data().toString(); };
    const bool Stored =
        Model->index(Row, TFieldsGridDataSource::colFieldStored).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return QStringList{Cell(TFieldsGridDataSource::colFieldType), Stored ? QStringLiteral("stored") : QStringLiteral("-"),
                       Cell(TFieldsGridDataSource::colFieldIgnoreAbove), Cell(TFieldsGridDataSource::colFieldAnalyzer),
                       Cell(TFieldsGridDataSource::colFieldFormat)}
        .join(QLatin1Char('|'));
  }
  return QStringLiteral("<no row>");
}

TTestDialogs::TModalAnswer AnswerCancel()
{
  return [](QDialog* ADialog) { ADialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); };
}

// Fills the query dialog directly, with the proposed resource and text read out before they are
// changed. The struct is copied but its pointers are not followed, so the strings they point to
// must outlive the queued answer.
TTestDialogs::TModalAnswer AnswerQuery(const QString& ABody, const TQueryAnswer& AHow)
{
  return [=](QDialog* ADialog)
  {
    auto* Resource = Control<QLineEdit>(ADialog, "ebResource");
    if (AHow.ProposedResource)
      *AHow.ProposedResource = Resource->text();
    auto* Editor = Control<QPlainTextEdit>(ADialog, "memQuery");
    if (AHow.ShownText)
      *AHow.ShownText = Editor->toPlainText();
    if (!AHow.Resource.isEmpty())
    {
      Resource->clear();
      QTest::keyClicks(Resource, AHow.Resource);
    }
    // A null body keeps the text the dialog proposes, while an empty but non-null one clears the
    // editor.
    if (!ABody.isNull())
      Editor->setPlainText(ABody);
    if (AHow.CountItem >= 0)
      Control<QComboBox>(ADialog, "cbCount")->setCurrentIndex(AHow.CountItem);
    QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
  };
}

// Sends Return between lines rather than a newline character. The text "a\n\nb" splits into "a",
// "" and "b" and is typed as a, Return, Return, b.
void TypeText(QWidget* AEdit, const QString& AText)
{
  const QStringList Lines = AText.split(QLatin1Char('\n'));
  for (qsizetype I = 0; I < Lines.size(); ++I)
  {
    if (I > 0)
      QTest::keyClick(AEdit, Qt::Key_Return);
    QTest::keyClicks(AEdit, Lines[I]);
  }
}

// Unlike AnswerQuery this types the body key by key and reports how the dialog reacted. ADialogs
// is held by reference and must outlive the queued answer, as must the Outcome that AHow points
// to.
TTestDialogs::TModalAnswer TypeQuery(TTestDialogs& ADialogs, const QString& ABody, const TTypedQuery& AHow)
{
  return [&ADialogs, ABody, AHow](QDialog* ADialog)
  {
    ADialog->show();
    if (!QTest::qWaitForWindowExposed(ADialog))
      qFatal("the query dialog was not shown");
    // Marks where this dialog's messages begin. With two already recorded, mid(2) below yields the
    // third onwards, so Told leaves out earlier ones.
    const qsizetype Before = ADialogs.Messages.size();
    auto* Resource = Control<QLineEdit>(ADialog, "ebResource");
    if (!AHow.Resource.isEmpty())
    {
      Resource->setFocus();
      QTest::keyClick(Resource, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(Resource, AHow.Resource);
    }
    auto* Editor = Control<QPlainTextEdit>(ADialog, "memQuery");
    Editor->setFocus();
    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Editor, Qt::Key_Delete);
    TypeText(Editor, ABody);
    if (AHow.Enter)
    {
      // Return in the multi-line editor would only add a line, so the focus moves to the
      // single-line resource field first.
      Resource->setFocus();
      QTest::keyClick(Resource, Qt::Key_Return);
    }
    else
      QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
    // Read right after confirming: a dialog still visible and not accepted has refused the input.
    const bool StayedOpen = ADialog->isVisible() && ADialog->result() != QDialog::Accepted;
    if (AHow.Outcome)
    {
      AHow.Outcome->StayedOpen = StayedOpen;
      AHow.Outcome->Shown = Editor->toPlainText();
      AHow.Outcome->Told = ADialogs.MessageTexts().mid(Before);
    }
    // Closes a dialog that stayed open. Its result is then not Accepted, so ExecModal returns
    // mrCancel.
    if (StayedOpen)
      QTest::mouseClick(Control<QPushButton>(ADialog, "btnCancel"), Qt::LeftButton);
  };
}

TSettingsSandbox::TSettingsSandbox()
{
  TUtilities::SetSettingsFolder(FFolder.path());
}

void TSettingsSandbox::Clear()
{
  QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
  Settings.clear();
  Settings.sync();
  // A cleared store starts a new run for the histories too.
  TRequestHistory::ForgetRunEntries();
}

// Closes the log first, so the new window does not start with one left open by an earlier window.
std::unique_ptr<TfmMain> NewMainWindow()
{
  TFileLogger::CloseLog();
  return std::make_unique<TfmMain>();
}

QStringList LogLines(TfmMain* AWindow)
{
  // Splitting an empty text would give one empty line, hence the separate case for an empty log.
  const QString Text = AWindow->findChild<QPlainTextEdit*>(QStringLiteral("memLog"))->toPlainText();
  return Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('\n'));
}

// Events are processed between the checks, so lines still on their way can reach the log view.
// Returns false when the time runs out.
bool WaitForLog(TfmMain* AWindow, const QString& APart, int ATimeoutMs)
{
  return QTest::qWaitFor(
      [&]()
      {
        for (const QString& Line : LogLines(AWindow))
          if (Line.contains(APart))
            return true;
        return false;
      },
      ATimeoutMs);
}

QStringList LogLinesWith(TfmMain* AWindow, const QString& APart)
{
  // A marker line logged now arrives after every line logged before it.
  static int Marker = 0;
  // The counter keeps a marker from an earlier call, still in the log, from ending the wait too
  // soon. The closing " --" also keeps marker 1 from matching marker 11.
  const QString Text = QStringLiteral("-- log marker %1 --").arg(++Marker);
  LogDebug(Text);
  WaitForLog(AWindow, Text);
  QStringList Lines;
  for (const QString& Line : LogLines(AWindow))
    if (Line.contains(APart))
      Lines.append(Line);
  return Lines;
}

std::unique_ptr<TfmMain> StartConnectedTo(TTestDialogs& ADialogs, const QString& ABaseURL, const QString& AUserName,
                                          const QString& APassword)
{
  auto Window = NewMainWindow();
  // Queued before SelectBaseURL, which opens the start-up dialog. Answers already in the queue are
  // used first, so it should be empty here.
  ADialogs.ModalAnswers.push_back(AnswerConnect(ABaseURL, AUserName, APassword));
  if (!SelectBaseURL(Window.get()))
    qFatal("start-up dialog was not accepted");
  Window->show();
  return Window;
}

// The cluster is filled after it starts but before the window connects, so the data is there when
// the window first loads.
std::unique_ptr<TfmMain> StartAndConnect(TTestDialogs& ADialogs, TTestCluster& ACluster,
                                         const std::function<void(TTestCluster&)>& AFill)
{
  ACluster.Start();
  AFill(ACluster);
  return StartConnectedTo(ADialogs, ACluster.BaseURL());
}

QTreeView* Tree(TfmMain* AWindow)
{
  return Control<QTreeView>(AWindow, "MainTreeView");
}

QModelIndex ClusterNode(TfmMain* AWindow, int AIndex)
{
  return Tree(AWindow)->model()->index(AIndex, 0);
}

int ClusterCount(TfmMain* AWindow)
{
  return Tree(AWindow)->model()->rowCount();
}

// An invalid node has no model and yields an invalid index, not a top-level one; ChildCount
// likewise gives 0. Top-level nodes come from ClusterNode.
QModelIndex ChildAt(const QModelIndex& ANode, int ARow)
{
  return ANode.model() ? ANode.model()->index(ARow, 0, ANode) : QModelIndex();
}

int ChildCount(const QModelIndex& ANode)
{
  return ANode.model() ? ANode.model()->rowCount(ANode) : 0;
}

QString NodeText(const QModelIndex& ANode)
{
  return ANode.data(Qt::DisplayRole).toString();
}

QStringList ChildTexts(const QModelIndex& ANode)
{
  QStringList Texts;
  for (int I = 0; I < ChildCount(ANode); ++I)
    Texts.append(NodeText(ChildAt(ANode, I)));
  return Texts;
}

// Compares the whole display text and returns the first match among the direct children, or an
// invalid index. Child is the variant for nodes that must exist.
QModelIndex FindChild(const QModelIndex& ANode, const QString& AText)
{
  for (int I = 0; I < ChildCount(ANode); ++I)
    if (NodeText(ChildAt(ANode, I)) == AText)
      return ChildAt(ANode, I);
  return {};
}

QModelIndex Child(const QModelIndex& ANode, const QString& AText)
{
  const QModelIndex Result = FindChild(ANode, AText);
  if (!Result.isValid())
    qFatal("no node %s", qPrintable(AText));
  return Result;
}

// A partially checked node and a node without a check box both read as false.
bool IsChecked(const QModelIndex& ANode)
{
  return ANode.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
}

void ClickCheckBox(QTreeView* ATree, const QModelIndex& ANode)
{
  if (!ANode.isValid())
    qFatal("no node to tick");
  ATree->scrollTo(ANode);
  const QRect Box = CheckBoxRect(ATree, ANode);
  // The whole box must lie inside the viewport, since a click at a point outside it would not
  // reach the node.
  if (!Box.isValid() || !ATree->viewport()->rect().contains(Box))
    qFatal("node %s shows no check box", qPrintable(NodeText(ANode)));
  QTest::mouseClick(ATree->viewport(), Qt::LeftButton, Qt::NoModifier, Box.center());
}

void SetChecked(const QModelIndex& ANode, bool AChecked)
{
  // The main window's tree that shows the node.
  QTreeView* TreeView = nullptr;
  // An index does not know its view, so the tree is found by comparing models, which also tells
  // several open main windows apart.
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (auto* Found = Widget->findChild<QTreeView*>(QStringLiteral("MainTreeView")); Found && Found->model() == ANode.model())
      TreeView = Found;
  if (!TreeView)
    qFatal("no tree shows the node");
  // A click toggles, so a node already in the wanted state must not be clicked.
  if (IsChecked(ANode) != AChecked)
    ClickCheckBox(TreeView, ANode);
  if (IsChecked(ANode) != AChecked)
    qFatal("a click on the check box of %s did not tick it", qPrintable(NodeText(ANode)));
}

void Trigger(TfmMain* AWindow, const char* AAction)
{
  Control<QAction>(AWindow, AAction)->trigger();
}

// Returns the button from the first tool bar that holds the action. No return follows qFatal
// because it does not come back.
QWidget* ButtonOf(TfmMain* AWindow, const char* AAction)
{
  auto* Action = Control<QAction>(AWindow, AAction);
  for (QToolBar* Bar : AWindow->findChildren<QToolBar*>())
    if (QWidget* Button = Bar->widgetForAction(Action))
      return Button;
  qFatal("no button for %s", AAction);
}

void ClickItem(QTreeView* ATree, const QModelIndex& AItem, Qt::KeyboardModifiers AModifiers)
{
  if (!AItem.isValid())
    qFatal("no item to click");
  ATree->scrollTo(AItem);
  const QRect Rect = ATree->visualRect(AItem);
  if (!Rect.isValid())
    qFatal("item %s is not shown", qPrintable(NodeText(AItem)));
  // The row's right end: its text or the blank after it, never the check
  // box or the picture at its left.
  const int X = std::min(Rect.right(), ATree->viewport()->width() - 1) - 3;
  // With an item from 20 to 400 in a viewport 300 wide, X is min(400, 299) - 3 = 296, well above
  // the limit of 20 + 40 = 60. Below that limit the click could land on the check box or picture.
  if (X < Rect.left() + 40)
    qFatal("item %s is too narrow to click beside its check box", qPrintable(NodeText(AItem)));
  QTest::mouseClick(ATree->viewport(), Qt::LeftButton, AModifiers, QPoint(X, Rect.center().y()));
}

void ClickRow(QAbstractItemView* AView, int ARow, Qt::KeyboardModifiers AModifiers, int AColumn)
{
  const QModelIndex Index = AView->model()->index(ARow, AColumn);
  if (!Index.isValid())
    qFatal("no row %d to click", ARow);
  AView->scrollTo(Index);
  const QRect Rect = AView->visualRect(Index);
  if (!Rect.isValid())
    qFatal("row %d is not shown", ARow);
  QTest::mouseClick(AView->viewport(), Qt::LeftButton, AModifiers, Rect.center());
}

void TypeLines(QWidget* AEditor, const QString& AText)
{
  const QStringList Lines = AText.split(QLatin1Char('\n'));
  for (qsizetype I = 0; I < Lines.size(); ++I)
  {
    if (I > 0)
      QTest::keyClick(AEditor, Qt::Key_Return);
    QTest::keyClicks(AEditor, Lines[I]);
  }
}

void ClickTab(QTabWidget* APages, int APage)
{
  QTabBar* Bar = APages->tabBar();
  // An index out of range gives an invalid rectangle, which is caught here rather than clicked.
  const QRect Rect = Bar->tabRect(APage);
  if (!Rect.isValid())
    qFatal("no tab %d to click", APage);
  QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Rect.center());
}

void ClickNode(TfmMain* AWindow, const QModelIndex& ANode, Qt::KeyboardModifiers AModifiers)
{
  ClickItem(Tree(AWindow), ANode, AModifiers);
}

// Toggles by keyboard, whatever the state was, where SetChecked clicks the box and aims for a
// given state. The click comes first because Space acts on the current node.
void TickNode(TfmMain* AWindow, const QModelIndex& ANode)
{
  const bool Was = IsChecked(ANode);
  ClickNode(AWindow, ANode);
  QTest::keyClick(Tree(AWindow), Qt::Key_Space);
  if (IsChecked(ANode) == Was)
    qFatal("Space did not change the check box of %s", qPrintable(NodeText(ANode)));
}

void DeselectNode(TfmMain* AWindow)
{
  const QModelIndex Current = Tree(AWindow)->currentIndex();
  if (!Current.isValid())
    qFatal("no current node to deselect");
  // A click with Ctrl toggles the selection, so the current node must be selected beforehand;
  // otherwise this would select it.
  ClickNode(AWindow, Current, Qt::ControlModifier);
}

// Lists the texts of top-level rows whose cell needs more width than its column has. A cell that
// fits exactly is not cut.
QStringList CutCells(QAbstractItemView* AView, QHeaderView* AHeader, int AColumn)
{
  QStringList Cut;
  const QAbstractItemModel* Model = AView->model();
  const auto* Tree = qobject_cast<const QTreeView*>(AView);
  for (int Row = 0; Row < Model->rowCount(); ++Row)
  {
    // A spanned row is drawn across all columns, so the width of one column says nothing about it.
    if (Tree && Tree->isFirstColumnSpanned(Row, QModelIndex()))
      continue;
    const QModelIndex Index = Model->index(Row, AColumn);
    if (AView->sizeHintForIndex(Index).width() > AHeader->sectionSize(AColumn))
      Cut.append(Index.data().toString());
  }
  return Cut;
}

bool ScrollsSideways(QAbstractItemView* AView)
{
  // The scroll bar's range follows the layout, which is done when the
  // window has handled its pending events.
  QCoreApplication::processEvents();
  return AView->horizontalScrollBar()->maximum() > 0;
}

QStringList Sorted(QStringList ATexts)
{
  ATexts.sort();
  return ATexts;
}

// Keeps the model's row order, so a position in the list is also a row number. ResultRowOf and
// SelectDocumentProperty depend on that.
QStringList ColumnTexts(const QAbstractItemView* AView, int AColumn)
{
  QStringList Texts;
  const QAbstractItemModel* Model = AView->model();
  for (int Row = 0; Model && Row < Model->rowCount(); ++Row)
    Texts.append(Model->index(Row, AColumn).data().toString());
  return Texts;
}

// Gives one text per row with the cells joined by "|". A cell with a check state shows that
// instead of its text, for example "[x]|title|text"; a partial check appears as "[ ]".
QStringList TableRows(const QAbstractItemView* AView)
{
  const QAbstractItemModel* Model = AView->model();
  QStringList Rows;
  for (int Row = 0; Model && Row < Model->rowCount(); ++Row)
  {
    QStringList Cells;
    for (int Column = 0; Column < Model->columnCount(); ++Column)
    {
      const QModelIndex Index = Model->index(Row, Column);
      const QVariant Check = Index.data(Qt::CheckStateRole);
      Cells.append(Check.isValid() ? (Check.toInt() == Qt::Checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"))
                                   : Index.data().toString());
    }
    Rows.append(Cells.join(u'|'));
  }
  return Rows;
}

const QTreeWidgetItem* PropertyRow(const QTreeWidget* AGrid, const QString& ACaption)
{
  for (int I = 0; I < AGrid->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = AGrid->topLevelItem(I);
    // Category headings are skipped, as one may carry the same caption as a property.
    if (!Row->data(0, PropertyGrid::CategoryRole).toBool() && Row->text(0) == ACaption)
      return Row;
  }
  return nullptr;
}

QString PropertyValue(QWidget* AWindow, const char* AGrid, const QString& ACaption)
{
  const QTreeWidgetItem* Row = PropertyRow(Control<QTreeWidget>(AWindow, AGrid), ACaption);
  // The marker text tells an absent row from one whose value is empty.
  return Row ? Row->text(1) : QStringLiteral("<no row>");
}

// Rows may differ in length, as each is read up to its own RowLength. The cells stay variants, so
// tests can check their types as well as their texts.
QList<QVariantList> Cells(const TSheetModel* ASheet)
{
  QList<QVariantList> Rows;
  for (int Row = 0; Row < ASheet->UsedRowCount(); ++Row)
  {
    QVariantList Values;
    for (int Column = 0; Column < ASheet->RowLength(Row); ++Column)
      Values.append(ASheet->Cell(Row, Column));
    Rows.append(Values);
  }
  return Rows;
}

QTableView* Results(TfmMain* AWindow)
{
  return Control<QTableView>(AWindow, "tvResults");
}

QTableView* Document(TfmMain* AWindow)
{
  return Control<QTableView>(AWindow, "tvDocument");
}

QStringList ResultIDs(TfmMain* AWindow)
{
  return ColumnTexts(Results(AWindow), TResultGridDataSource::colResultsID);
}

// The row number holds only while the grid keeps its order, so look it up again after anything
// that may reorder or reload the results.
int ResultRowOf(TfmMain* AWindow, const QString& AId)
{
  const auto Row = ResultIDs(AWindow).indexOf(AId);
  if (Row < 0)
    qFatal("no result row %s", qPrintable(AId));
  return static_cast<int>(Row);
}

QString Hits(TfmMain* AWindow)
{
  return Control<QLabel>(AWindow, "lbHits")->text();
}

void SelectResults(TfmMain* AWindow, const QStringList& AIds)
{
  // The first click replaces the old selection and those with Ctrl add to it. An id given twice
  // would be toggled off again, and an empty list leaves the selection as it was.
  for (qsizetype I = 0; I < AIds.size(); ++I)
    ClickRow(Results(AWindow), ResultRowOf(AWindow, AIds[I]), I == 0 ? Qt::NoModifier : Qt::ControlModifier);
}

void SelectDocumentProperty(TfmMain* AWindow, const QString& AId, const QString& AName)
{
  // Selecting the result comes first, because the property names are read from the document grid
  // afterwards.
  ClickRow(Results(AWindow), ResultRowOf(AWindow, AId));
  const QStringList Names = ColumnTexts(Document(AWindow), TDocumentGridDataSource::colDocumentFieldName);
  const int Row = static_cast<int>(Names.indexOf(AName));
  if (Row < 0)
    qFatal("no property %s", qPrintable(AName));
  ClickRow(Document(AWindow), Row);
}

// Tells writing requests from reading ones. A search counts as reading even when posted: POST on
// "/a/_search" gives false, POST on "/a/_doc" true. The path must come without a query string, or
// the ending would not match.
bool IsChange(const QString& AMethod, const QString& APath)
{
  return AMethod != QLatin1String("GET") && AMethod != QLatin1String("HEAD") &&
         !APath.endsWith(QLatin1String("/_search"));
}

// Builds the info straight from the cluster object's root document, with no request or window.
// Address and credentials are set separately afterwards.
std::unique_ptr<TClusterInfo> ClusterInfoFor(const TTestCluster& ACluster, const QString& AUserName,
                                             const QString& APassword)
{
  auto Info = TClusterInfo::FromJsonString(ACluster.RootDocument().ToJson());
  Info->SetBaseURL(ACluster.BaseURL());
  Info->SetUserName(AUserName);
  Info->SetPassword(APassword);
  return Info;
}

void TWindowTestCase::initTestCase()
{
  // Created once before the first test, so the settings folder is already redirected when init
  // clears the store.
  FSettings = std::make_unique<TSettingsSandbox>();
  TEndpointClient::SetConnectTimeout(5000);
}

// Runs before each test function. Settings and plain-HTTP warnings are shared static state, so
// without this a test would depend on those run before it.
void TWindowTestCase::init()
{
  TSettingsSandbox::Clear();
  TClusterRequest::ResetPlainHttpWarnings();
}

void TWindowTestCase::cleanupTestCase()
{
  // FSettings still holds the sandbox at this point, so the log is closed before the settings
  // folder's owner goes.
  TFileLogger::CloseLog();
}
