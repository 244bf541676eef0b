// The templates window against the test cluster: its grid data source, the
// template list of each major version, the pretty-printed text of the focused
// template (names percent-encoded), failures while opening and on a focus
// change, the memo's short-cuts, and the main window's "Templates" button.

#include "UiTestHelper.h"

#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"
#include "ui/tools/Templates.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace
{
TJsonValue Json(const char* AText)
{
  return TJsonValue::ParseObject(QString::fromUtf8(AText));
}

// Three templates: one with order and version (patterns in the form of the
// version), one without a version, one whose name holds a blank and a slash.
void FillTemplates(TTestCluster& ACluster)
{
  TJsonValue Logs = Json("{\"order\":2,\"version\":7,\"settings\":{\"index\":{\"number_of_shards\":\"3\"}},"
                         "\"mappings\":{},\"aliases\":{}}");
  if (ACluster.MajorVersion() >= 6)
    Logs.Add(QStringLiteral("index_patterns"), *Json("{\"p\":[\"logs-*\"]}").Find(u"p"));
  else
    Logs.Add(QStringLiteral("template"), TJsonValue::MakeString(QStringLiteral("logs-*")));
  ACluster.State().SetTemplate(QStringLiteral("logs"), Logs);
  ACluster.State().SetTemplate(QStringLiteral("metrics"), Json("{\"order\":0,\"index_patterns\":[\"metrics-*\"]}"));
  ACluster.State().SetTemplate(QStringLiteral("odd name/x"), Json("{\"order\":5,\"index_patterns\":[\"odd-*\"]}"));
}

QTableView* TemplatesView(QWidget* AWindow)
{
  return AWindow->findChild<QTableView*>(QStringLiteral("tvTemplates"));
}

QPlainTextEdit* Memo(QWidget* AWindow)
{
  return AWindow->findChild<QPlainTextEdit*>(QStringLiteral("memTemplate"));
}

// A click on the row, as the user chooses a template.
void FocusRow(QWidget* AWindow, int ARow)
{
  if (!AWindow->isVisible())
    AWindow->show();
  ClickRow(TemplatesView(AWindow), ARow);
}

// The template's text as the cluster prints it for "?pretty=true".
QString PrettyText(const TTestCluster& ACluster, const QString& AName)
{
  TEndpointClient Client(ACluster.BaseURL(), 0, QString(), QString(),
                         QStringLiteral("_template/") + TEndpointClient::EncodeSegment(AName) +
                             QStringLiteral("?pretty=true"));
  return Client.Get();
}

int TemplateRequests(const TTestCluster& ACluster)
{
  int Count = 0;
  for (const TRecordedRequest& Request : ACluster.Requests())
    Count += Request.Path.startsWith(QStringLiteral("/_template/")) ? 1 : 0;
  return Count;
}

void Press(QWidget* AWindow, Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::ControlModifier)
{
  QTest::keyClick(Memo(AWindow), AKey, AModifiers);
}
} // namespace

class TTemplatesTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  // ---- grid data source ----------------------------------------------------

  void SourceShowsItsOwnCopyOfTheRecords()
  {
    auto List = std::make_unique<TTemplateList>();
    List->push_back({QStringLiteral("logs"), QStringLiteral("2"), QStringLiteral("7")});
    List->push_back({QStringLiteral("bare"), QString(), QString()});
    TTemplateGridDataSource Source(List.get());
    List.reset();
    QAbstractItemModelTester Tester(&Source, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(Source.rowCount(), 2);
    QStringList Captions;
    for (int Column = 0; Column < Source.columnCount(); ++Column)
      Captions.append(Source.headerData(Column, Qt::Horizontal).toString());
    QCOMPARE(Captions, (QStringList{QStringLiteral("Name"), QStringLiteral("Order"), QStringLiteral("Version")}));
    QCOMPARE(Source.GetValue(0, TTemplateGridDataSource::colTemplateName).toString(), QStringLiteral("logs"));
    QCOMPARE(Source.GetValue(0, TTemplateGridDataSource::colTemplateOrder).toString(), QStringLiteral("2"));
    QCOMPARE(Source.GetValue(0, TTemplateGridDataSource::colTemplateVersion).toString(), QStringLiteral("7"));
    QCOMPARE(Source.GetValue(1, TTemplateGridDataSource::colTemplateVersion).toString(), QString());
    QVERIFY(Source.GetValue(0, 3).isNull());
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, Source.GetValue(2, 0));
    QCOMPARE(TTemplateGridDataSource(nullptr).rowCount(), 0);

    TTemplate Record{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    Record.Clear();
    QVERIFY(Record.TemplateName.isEmpty() && Record.Order.isEmpty() && Record.Version.isEmpty());
  }

  // ---- loading ---------------------------------------------------------------

  void ListsTheTemplatesOfEachVersion_data()
  {
    QTest::addColumn<int>("Major");
    for (int Major : {1, 2, 5, 6, 7, 8})
      QTest::addRow("%d", Major) << Major;
  }

  void ListsTheTemplatesOfEachVersion()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillTemplates(Cluster);
    auto Main = NewMainWindow();
    TTestDialogs Dialogs;

    TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    QCOMPARE(Window.windowTitle(), QStringLiteral("Templates"));
    for (const char* Name : {"gbTemplates", "gTemplates", "tvTemplates", "gbTemplateDetail", "memTemplate", "btnClose"})
      QVERIFY2(Window.findChild<QWidget*>(QString::fromLatin1(Name)), Name);

    QCOMPARE(ColumnTexts(TemplatesView(&Window), TTemplateGridDataSource::colTemplateName),
             (QStringList{QStringLiteral("logs"), QStringLiteral("metrics"), QStringLiteral("odd name/x")}));
    QCOMPARE(ColumnTexts(TemplatesView(&Window), TTemplateGridDataSource::colTemplateOrder),
             (QStringList{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("5")}));
    // Servers before 5 know no template version; a template without one shows an empty cell.
    const QString Version = Major >= 5 ? QStringLiteral("7") : QString();
    QCOMPARE(ColumnTexts(TemplatesView(&Window), TTemplateGridDataSource::colTemplateVersion),
             (QStringList{Version, QString(), QString()}));
    // The window opens on the first template, with its text.
    QCOMPARE(Memo(&Window)->toPlainText(), PrettyText(Cluster, QStringLiteral("logs")));

    const auto Requests = Cluster.Requests();
    QCOMPARE(int(Requests.size()), 3); // the list, the first template, and the test's own read
    QCOMPARE(Requests.front().Path, QStringLiteral("/_template"));
    QCOMPARE(Requests[1].Path, QStringLiteral("/_template/logs"));
    const QString ListLine = QStringLiteral("Making Request: ") + Cluster.BaseURL() + QStringLiteral("/_template");
    QCOMPARE(LogLinesWith(Main.get(), ListLine).filter(QRegularExpression(QRegularExpression::escape(ListLine) + u'$')).size(),
             1);
    QVERIFY(Dialogs.Messages.isEmpty());

    // The document is in the shape of the version: patterns as "template"
    // before 6, as "index_patterns" from 6 on; flat settings keys in 1.
    const QString Text = PrettyText(Cluster, QStringLiteral("logs"));
    QCOMPARE(Text.contains(QStringLiteral("\"index_patterns\" : [ \"logs-*\" ]")), Major >= 6);
    QCOMPARE(Text.contains(QStringLiteral("\"template\" : \"logs-*\"")), Major < 6);
    QCOMPARE(Text.contains(QStringLiteral("\"index.number_of_shards\" : \"3\"")), Major == 1);
  }

  void AClusterWithoutTemplatesShowsAnEmptyTable()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    QCOMPARE(TemplatesView(&Window)->model()->rowCount(), 0);
  }

  void OpeningFailsWhenTheListCannotBeRead()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillTemplates(Cluster);
    Cluster.FailNext(1, 500, QStringLiteral("/_template"));
    QString Message;
    try
    {
      TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    }
    catch (const EError& E)
    {
      Message = E.Message();
    }
    // What failed, on which cluster, and the server's reason.
    QVERIFY2(Message.startsWith(QStringLiteral("Could not read the templates of cluster corvantis-test at ") +
                                Cluster.BaseURL() + QStringLiteral(": HTTP/1.1 500 Internal Server Error: ")),
             qPrintable(Message));
  }

  // ---- the focused template's text -------------------------------------------

  void FocusShowsTheTemplatesPrettyText_data()
  {
    QTest::addColumn<int>("Major");
    QTest::newRow("5") << 5;
    QTest::newRow("7") << 7;
  }

  void FocusShowsTheTemplatesPrettyText()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillTemplates(Cluster);
    TTestDialogs Dialogs;
    TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    auto Requests = Cluster.Requests();
    QCOMPARE(Requests.back().Path, QStringLiteral("/_template/logs"));
    QCOMPARE(Requests.back().Query, QStringLiteral("pretty=true"));
    const QString Logs = PrettyText(Cluster, QStringLiteral("logs"));
    QVERIFY(Logs.contains(QStringLiteral("\"order\" : 2")));
    QCOMPARE(Memo(&Window)->toPlainText(), Logs);
    Cluster.ClearRequests();

    // Another row replaces the text; a name with a blank and a slash is one segment.
    Cluster.ClearRequests();
    FocusRow(&Window, 2);
    Requests = Cluster.Requests();
    QCOMPARE(int(Requests.size()), 1);
    QCOMPARE(Requests.front().Path, QStringLiteral("/_template/odd%20name%2Fx"));
    QCOMPARE(Requests.front().Status, 200);
    QVERIFY(Memo(&Window)->toPlainText().startsWith(QStringLiteral("{\n  \"odd name/x\" : {")));
    QVERIFY(!Memo(&Window)->toPlainText().contains(QStringLiteral("logs")));

    // Each focus change reads the template anew; a click on the row that
    // has the focus already reads nothing.
    FocusRow(&Window, 0);
    QCOMPARE(Memo(&Window)->toPlainText(), Logs);
    FocusRow(&Window, 0);
    FocusRow(&Window, 2);
    QCOMPARE(TemplateRequests(Cluster), 3);
    // The keys move the focus as well.
    QTest::keyClick(TemplatesView(&Window), Qt::Key_Up);
    QVERIFY(Memo(&Window)->toPlainText().contains(QStringLiteral("\"metrics\"")));
    QCOMPARE(TemplatesView(&Window)->selectionModel()->selectedRows().size(), 1);
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // The only template, or the first, shows its text at once and on a click:
  // its row is current and selected from the start.
  void TheFirstTemplateShowsOnOpeningAndOnClick()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().SetTemplate(QStringLiteral("only"), Json("{\"order\":1,\"index_patterns\":[\"only-*\"]}"));
    TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    const QString Only = PrettyText(Cluster, QStringLiteral("only"));
    QCOMPARE(Memo(&Window)->toPlainText(), Only);
    QCOMPARE(TemplatesView(&Window)->selectionModel()->selectedRows().size(), 1);

    // The table getting the focus changes nothing; a click keeps the text.
    Window.show();
    TemplatesView(&Window)->setFocus(Qt::TabFocusReason);
    FocusRow(&Window, 0);
    QCOMPARE(TemplatesView(&Window)->currentIndex().row(), 0);
    QCOMPARE(Memo(&Window)->toPlainText(), Only);
    QCOMPARE(Cluster.Requests().size(), size_t(3)); // the list, the template, the test's own read
    // Ctrl+click takes the choice away, a click brings the text back.
    ClickRow(TemplatesView(&Window), 0, Qt::ControlModifier);
    QVERIFY(!TemplatesView(&Window)->currentIndex().isValid());
    FocusRow(&Window, 0);
    QCOMPARE(Memo(&Window)->toPlainText(), Only);
  }

  void AFailedTemplateReadLeavesTheMemoEmpty()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillTemplates(Cluster);
    TTestDialogs Dialogs;
    TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    FocusRow(&Window, 0);
    QVERIFY(!Memo(&Window)->toPlainText().isEmpty());

    Cluster.FailNext(1, 500, QStringLiteral("/_template/"));
    FocusRow(&Window, 1);
    QVERIFY(Memo(&Window)->toPlainText().isEmpty());
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages.front().Text.startsWith(QStringLiteral("Could not read the template ")),
             qPrintable(Dialogs.Messages.front().Text));
    QVERIFY2(Dialogs.Messages.front().Text.contains(QStringLiteral("HTTP/1.1 500 Internal Server Error: ")),
             qPrintable(Dialogs.Messages.front().Text));

    // The window stays usable.
    FocusRow(&Window, 2);
    QVERIFY(Memo(&Window)->toPlainText().contains(QStringLiteral("odd name/x")));
  }

  // ---- the memo's short-cuts ---------------------------------------------------

  void MemoShortcutsActOnTheWholeText()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TfmTemplates Window(nullptr, *ClusterInfoFor(Cluster));
    QPlainTextEdit* Edit = Memo(&Window);
    const QString Text = QStringLiteral("{\n  \"a\" : 1\n}");
    Edit->setPlainText(Text);

    // Ctrl+C with part of the text selected copies all of it.
    QTextCursor Cursor = Edit->textCursor();
    Cursor.setPosition(2);
    Cursor.setPosition(5, QTextCursor::KeepAnchor);
    Edit->setTextCursor(Cursor);
    QGuiApplication::clipboard()->clear();
    Press(&Window, Qt::Key_C);
    QCOMPARE(QGuiApplication::clipboard()->text(), Text);
    QCOMPARE(Edit->toPlainText(), Text);

    // Ctrl+A selects the whole text.
    Press(&Window, Qt::Key_A);
    QCOMPARE(Edit->textCursor().selectedText().size(), Text.size());

    // Ctrl+X copies the whole text and empties the memo; Ctrl+Z undoes that.
    Cursor.setPosition(1);
    Edit->setTextCursor(Cursor);
    QGuiApplication::clipboard()->clear();
    Press(&Window, Qt::Key_X);
    QCOMPARE(QGuiApplication::clipboard()->text(), Text);
    QVERIFY(Edit->toPlainText().isEmpty());
    Press(&Window, Qt::Key_Z);
    QCOMPARE(Edit->toPlainText(), Text);

    // Every other key reaches the memo, which stays editable.
    Edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(Edit, QStringLiteral("xz"));
    QCOMPARE(Edit->toPlainText(), Text + QStringLiteral("xz"));
    QCOMPARE(Cluster.RequestCount(), 1); // nothing typed is sent
  }

  // ---- the main window's button ------------------------------------------------

  void MainWindowOpensTheWindowForTheSelectedNodesCluster()
  {
    TTestCluster Cluster(6);
    Cluster.Start();
    FillTemplates(Cluster);
    Cluster.State().AddIndex(QStringLiteral("logs-1"));
    Cluster.State().AddAlias(TTestAlias{QStringLiteral("current"), QStringLiteral("logs-1")});
    TTestDialogs Dialogs;
    auto Main = NewMainWindow();
    Dialogs.ModalAnswers.push_back(AnswerConnect(Cluster.BaseURL()));
    QVERIFY(SelectBaseURL(Main.get()));
    Main->show();
    QTreeView* Tree = ::Tree(Main.get());
    auto* Button = Main->findChild<QAction*>(QStringLiteral("btnTemplates"));
    QVERIFY(Button->isEnabled());

    QVERIFY(!Tree->currentIndex().isValid()); // nothing chosen after Connect
    Cluster.ClearRequests();
    Button->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a cluster")});
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Cluster.RequestCount(), 0);

    // An alias node selected: the window of its cluster.
    Dialogs.Messages.clear();
    QModelIndex Alias;
    for (int I = 0; I < ChildCount(ClusterNode(Main.get())); ++I)
      if (NodeTypeOf(ChildAt(ClusterNode(Main.get()), I)) == TClusterTreeModel::ntAlias)
        Alias = ChildAt(ClusterNode(Main.get()), I);
    QVERIFY(Alias.isValid());
    ClickItem(Tree, Alias);
    QStringList Shown;
    Dialogs.ModalAnswers.push_back(
        [&Shown](QDialog* ADialog)
        {
          QVERIFY(qobject_cast<TfmTemplates*>(ADialog));
          Shown = ColumnTexts(TemplatesView(ADialog), TTemplateGridDataSource::colTemplateName);
          ADialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
    Button->trigger();
    QVERIFY(Dialogs.ModalAnswers.empty());
    QCOMPARE(Shown, (QStringList{QStringLiteral("logs"), QStringLiteral("metrics"), QStringLiteral("odd name/x")}));
    QVERIFY(Dialogs.Messages.isEmpty());

    // A failed read: reported, no window.
    Cluster.FailNext(1, 503, QStringLiteral("/_template"));
    Button->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }
};

QTEST_MAIN(TTemplatesTest)
#include "test_templates.moc"
