// The tool windows against a real node, opened from the main window and
// driven as a user does: the cluster health window (cluster, indices and the
// shards of a clicked index), the nodes window, the templates window and the
// console's GET, PUT, POST, DELETE and HEAD. What they show is held against
// what the node itself answers.

#include "RealUiHelper.h"

#include "ui/main/CorvantisMain.h"
#include "ui/tools/ClusterHealthDetail.h"
#include "ui/tools/NodesView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace
{
// Reads the heading of a property grid from its first top-level row. A grid without rows gives an
// empty string, so the caller's comparison fails instead of a null item being dereferenced.
QString Category(QWidget* AWindow, const char* AGrid)
{
  const auto* Grid = Control<QTreeWidget>(AWindow, AGrid);
  return Grid->topLevelItemCount() > 0 ? Grid->topLevelItem(0)->text(0) : QString();
}

// Drives the console as a user would: the resource is typed key by key, the body is set whole. The
// body is replaced on each call, so leaving ABody out also clears what the previous request sent.
// Callers read the response right after this returns, so they count on the click lasting until the
// answer is shown.
void Send(QWidget* AConsole, const char* AButton, const QString& AResource, const QString& ABody = QString())
{
  QLineEdit* Resource = Control<QLineEdit>(AConsole, "ebURL");
  // keyClicks adds to what the field holds, so the last resource has to go first.
  Resource->clear();
  QTest::keyClicks(Resource, AResource);
  Control<QPlainTextEdit>(AConsole, "memRequest")->setPlainText(ABody);
  QTest::mouseClick(Control<QPushButton>(AConsole, AButton), Qt::LeftButton);
}

QString Response(QWidget* AConsole)
{
  return Control<QPlainTextEdit>(AConsole, "memResponse")->toPlainText();
}
} // namespace

// Each test compares two views of one node: Proxy() records what the program sent, while
// NodeJson() and Http() ask the node for the expected values. Those questions do not show up in
// the proxy's record, so tests can ask in between and still compare the recorded list exactly.
class TRealToolsTest : public TRealWindowCase
{
  Q_OBJECT

public:
  TRealToolsTest() : TRealWindowCase(QStringLiteral("cvui-tools-")) {}

private:
  // An answer that is not a JSON object gives an empty object here, so a failed question shows up
  // as a mismatch in the caller.
  QJsonObject NodeJson(const QString& ATarget) { return Http().Get(ATarget).Json().object(); }

private Q_SLOTS:
  // Without security (every node of this suite) the users window does not
  // open, and the user is told plainly that the cluster has no security API,
  // whatever the node's version answers ("No feature for name [user]" on 1
  // and 2, "No endpoint or operation is available at [user]" on 5, 405 from 6 on).
  void UsersWindowSaysTheClusterHasNoSecurityAPI()
  {
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    // Clicking the cluster node already sends requests. Both records are emptied afterwards, so
    // that what follows counts only what the button caused.
    Dialogs.Messages.clear();
    Proxy().Clear();
    Trigger(Window.get(), "btnUsers");
    // Exactly one request: the refusal must be recognised from this answer alone, without trying a
    // second path.
    QCOMPARE(Proxy().Sent(), QStringList{QStringLiteral("GET /_security/user")});
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.Messages.size(), 1);
    const QString Text = Dialogs.Messages[0].Text;
    qInfo("the user is told: %s", qPrintable(Text));
    QCOMPARE(Dialogs.Messages[0].Type, TMsgDlgType::mtError);
    // The text begins with a blank because something stands before it in the message; that part is
    // left open.
    QVERIFY2(Text.contains(QStringLiteral(" does not offer the security API at _security/user, so it has no users to list.")),
             qPrintable(Text));
  }

  // The health window: the cluster's name and nodes, the test's index in the
  // index table, and the shards of the index the user clicks.
  void HealthWindowShowsClusterIndicesAndShards()
  {
    QVERIFY(CreateIndex(Own(QStringLiteral("health"))));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Proxy().Clear();
    Trigger(Window.get(), "btnClusterHealthDetail");
    // Carries out deletions already asked for with deleteLater, so that the search below does not
    // count a window that is on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This window is not modal: Trigger returns while it is open, and it is found as a direct
    // child of the main window.
    const QList<TfmClusterHealthDetail*> Opened =
        Window->findChildren<TfmClusterHealthDetail*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(Opened.size(), 1);
    TfmClusterHealthDetail* Health = Opened.front();
    QCOMPARE(Dialogs.Messages.size(), 0);
    // The order counts too: first the plain health of the cluster, then the same resource down to
    // the shards.
    QCOMPARE(Proxy().Sent(QStringLiteral("/_cluster/health")),
             (QStringList{QStringLiteral("GET /_cluster/health"), QStringLiteral("GET /_cluster/health?level=shards")}));
    for (const TProxiedRequest& Request : Proxy().Requests())
      QCOMPARE(Request.Status, 200);

    const QJsonObject Cluster = NodeJson(QStringLiteral("_cluster/health"));
    QCOMPARE(Category(Health, "vgCluster"), Cluster.value(QStringLiteral("cluster_name")).toString());
    QCOMPARE(PropertyValue(Health, "vgCluster", QStringLiteral("Total Nodes")),
             QString::number(Cluster.value(QStringLiteral("number_of_nodes")).toInt()));
    QCOMPARE(PropertyValue(Health, "vgCluster", QStringLiteral("Data Nodes")),
             QString::number(Cluster.value(QStringLiteral("number_of_data_nodes")).toInt()));
    QCOMPARE(PropertyValue(Health, "vgCluster", QStringLiteral("Timed Out")), QStringLiteral("False"));

    auto* Indices = Control<QTableView>(Health, "tvIndexHealth");
    // Column 1 holds the index name. indexOf gives -1 when it is missing, hence the check before
    // Row is used.
    const int Row = static_cast<int>(ColumnTexts(Indices, 1).indexOf(Own(QStringLiteral("health"))));
    QVERIFY2(Row >= 0, qPrintable(TableRows(Indices).join(u'\n')));
    // Cells are joined with a bar. On a single node an index is green only without replicas, since
    // a replica is not placed beside its primary; one replica would turn this row yellow.
    QCOMPARE(TableRows(Indices).value(Row), QStringLiteral("green|%1|1|0|1|1|0|0|0").arg(Own(QStringLiteral("health"))));
    // The shard table follows the clicked row. The index has one shard, so a single row for shard
    // 0 is expected.
    ClickRow(Indices, Row, Qt::NoModifier, 1);
    QCOMPARE(TableRows(Control<QTableView>(Health, "tvShards")), QStringList{QStringLiteral("green|0|[x]|1|0|0|0")});

    // The QPointer turns null once the window is destroyed, so this proves that Close deletes the
    // window and does not just hide it. The deletion is deferred, so it has to be run by hand
    // before the check; Health must not be used after that.
    QPointer<TfmClusterHealthDetail> Watch(Health);
    QTest::mouseClick(Control<QPushButton>(Health, "btnClose"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(Watch.isNull());
  }

  // The nodes window lists the node and shows its details, operating system
  // and JVM as the node reports them.
  void NodesWindowShowsTheNode()
  {
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Proxy().Clear();
    Trigger(Window.get(), "btnNodes");
    QCOMPARE(Dialogs.Messages.size(), 0);
    // Unlike the health window, this one is looked up among the application's top-level widgets.
    TfmNodesView* Nodes = nullptr;
    for (QWidget* Widget : QApplication::topLevelWidgets())
      if (auto* View = qobject_cast<TfmNodesView*>(Widget))
        Nodes = View;
    QVERIFY(Nodes);
    QPointer<TfmNodesView> Watch(Nodes);
    const QStringList Sent = Proxy().Sent();
    // A failed QCOMPARE leaves the test function, so Sent[0] and Sent[1] are in range below.
    QCOMPARE(Sent.size(), 2);
    QCOMPARE(Sent[0], QStringLiteral("GET /_nodes"));
    QVERIFY2(Sent[1].startsWith(QStringLiteral("GET /_nodes/")) && Sent[1].contains(QStringLiteral("/stats?pretty=true")),
             qPrintable(Sent[1]));
    for (const TProxiedRequest& Request : Proxy().Requests())
      QVERIFY2(Request.Status == 200, qPrintable(Request.Line() + QLatin1Char(' ') + QString::fromUtf8(Request.Answer.left(300))));

    const QJsonObject All = NodeJson(QStringLiteral("_nodes")).value(QStringLiteral("nodes")).toObject();
    // Also guards the front() below, which needs at least one key.
    QCOMPARE(All.size(), 1);
    const QString Id = All.keys().front();
    const QJsonObject Info = All.value(Id).toObject();
    const auto* List = Control<QTreeWidget>(Nodes, "tvNodes");
    QCOMPARE(List->topLevelItemCount(), 1);
    QCOMPARE(List->topLevelItem(0)->text(0), Info.value(QStringLiteral("host")).toString());
    // No row is clicked before this: the window has to show the node's details by itself when it
    // opens.
    QCOMPARE(PropertyValue(Nodes, "vgNodeDetial", QStringLiteral("Node ID")), Id);
    QCOMPARE(PropertyValue(Nodes, "vgNodeDetial", QStringLiteral("Name")),
             Info.value(QStringLiteral("name")).toString());
    QCOMPARE(PropertyValue(Nodes, "vgNodeDetial", QStringLiteral("IP Address")),
             Info.value(QStringLiteral("ip")).toString());
    QCOMPARE(PropertyValue(Nodes, "vgNodeDetial", QStringLiteral("Version")), Node().Version);
    const QJsonObject Jvm = Info.value(QStringLiteral("jvm")).toObject();
    QCOMPARE(PropertyValue(Nodes, "vgJVM", QStringLiteral("Process ID")),
             QString::number(Jvm.value(QStringLiteral("pid")).toInteger()));
    QCOMPARE(PropertyValue(Nodes, "vgJVM", QStringLiteral("VM Version")),
             Jvm.value(QStringLiteral("vm_version")).toString());
    const QJsonObject Os = Info.value(QStringLiteral("os")).toObject();
    QCOMPARE(PropertyValue(Nodes, "vgOS", QStringLiteral("Available Processors")),
             QString::number(Os.value(QStringLiteral("available_processors")).toInt()));
    // Only the unit is checked; the figure itself is not compared.
    QVERIFY2(PropertyValue(Nodes, "vgFileSystem", QStringLiteral("Total Bytes")).endsWith(QStringLiteral(" Bytes")),
             qPrintable(PropertyValue(Nodes, "vgFileSystem", QStringLiteral("Total Bytes"))));

    QTest::mouseClick(Control<QPushButton>(Nodes, "btnClose"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(Watch.isNull());
  }

  // The templates window lists the test's template and shows its text as
  // the node prints it.
  void TemplatesWindowShowsTheTemplate()
  {
    const QString Name = Own(QStringLiteral("tpl"));
    const QString Pattern = Own(QStringLiteral("logs-*"));
    // From major 6 on a template names its patterns in an "index_patterns" array; before that it
    // has a single "template" string. The pattern is filled into whichever form was chosen.
    const QByteArray Body =
        (Major() >= 6 ? QStringLiteral(R"({"index_patterns":["%1"],"order":3,"settings":{"number_of_shards":1}})")
                      : QStringLiteral(R"({"template":"%1","order":3,"settings":{"number_of_shards":1}})"))
            .arg(Pattern)
            .toUtf8();
    const TRealAnswer Put = Seed().Send(QStringLiteral("PUT"), QStringLiteral("_template/") + Name, Body);
    QVERIFY2(Put.Ok(), qPrintable(Put.Describe()));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Proxy().Clear();

    QStringList Names;
    QString Text;
    // The dialog is modal, so its answer is queued before Trigger opens it. The callback only
    // collects: a failed check inside it would leave just the lambda, with the dialog still open.
    // The checks follow once it has closed.
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          ADialog->show();
          auto* View = Control<QTableView>(ADialog, "tvTemplates");
          Names = ColumnTexts(View, 0);
          const int Row = static_cast<int>(Names.indexOf(Name));
          // A missing template skips the click but still closes the dialog; the check on Names
          // reports it later.
          if (Row >= 0)
          {
            ClickRow(View, Row);
            Text = Control<QPlainTextEdit>(ADialog, "memTemplate")->toPlainText();
          }
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnClose"), Qt::LeftButton);
        });
    Trigger(Window.get(), "btnTemplates");
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.Messages.size(), 0);
    for (const TProxiedRequest& Request : Proxy().Requests())
      QVERIFY2(Request.Status == 200, qPrintable(Request.Line()));
    QVERIFY2(Names.contains(Name), qPrintable(Names.join(u' ')));
    QVERIFY(Proxy().Sent().contains(QStringLiteral("GET /_template/%1?pretty=true").arg(Name)));
    // Compared character for character, so the direct question needs the same pretty=true as the
    // window's.
    QCOMPARE(Text, QString::fromUtf8(Http().Get(QStringLiteral("_template/%1?pretty=true").arg(Name)).Body));
    // The body was sent as "order":3 without blanks; the spaced form shows that the text is the
    // node's own print.
    QVERIFY2(Text.contains(Pattern) && Text.contains(QStringLiteral("\"order\" : 3")), qPrintable(Text));
  }

  // The console sends each method to the typed resource; the node's answer
  // shows, and the node holds what PUT, POST and DELETE did.
  void ConsoleSendsEachMethod()
  {
    const QString Index = Own(QStringLiteral("console"));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Proxy().Clear();
    QStringList Answers;
    QStringList OnTheNode;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          Send(ADialog, "btnGet", QStringLiteral("_cluster/health"));
          Answers.append(Response(ADialog));
          Send(ADialog, "btnPut", Index, QStringLiteral("{\"settings\": {\"number_of_shards\": 1,\n \"number_of_replicas\": 0}}"));
          Answers.append(Response(ADialog));
          // The node is asked between the steps, because the DELETE further down removes what PUT
          // and POST made.
          OnTheNode.append(RealUi::OwnIndices(Http(), Prefix()).join(u','));
          // The refresh makes the new document visible to searches at once, so the ids can be read
          // right after.
          Send(ADialog, "btnPost", RealUi::DocumentPath(Major(), Index, QStringLiteral("1")) + QStringLiteral("?refresh=true"),
               QStringLiteral("{\"user\": \"ann\"}"));
          Answers.append(Response(ADialog));
          OnTheNode.append(RealUi::DocumentIds(Http(), Index).join(u','));
          Send(ADialog, "btnHead", Index);
          Answers.append(Response(ADialog));
          // Only DELETE asks first, so the Yes is queued just before its click, where no earlier
          // request could use it up.
          Dialogs.MessageAnswers.push_back(mrYes);
          Send(ADialog, "btnDelete", Index);
          Answers.append(Response(ADialog));
          OnTheNode.append(RealUi::OwnIndices(Http(), Prefix()).join(u','));
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnClose"), Qt::LeftButton);
        });
    Trigger(Window.get(), "btnConsole");
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("Send DELETE %1?").arg(Index)});

    const std::vector<TProxiedRequest> Requests = Proxy().Requests();
    QStringList Lines;
    for (const TProxiedRequest& Request : Requests)
      Lines.append(Request.Line() + QLatin1Char(' ') + QString::number(Request.Status));
    const QString Doc = QLatin1Char('/') + RealUi::DocumentPath(Major(), Index, QStringLiteral("1"));
    // Creating a document answers 201, the other requests 200. The list is exact, so an extra
    // request from the console would fail here.
    QCOMPARE(Lines, (QStringList{QStringLiteral("GET /_cluster/health 200"), QStringLiteral("PUT /%1 200").arg(Index),
                                 QStringLiteral("POST %1?refresh=true 201").arg(Doc),
                                 QStringLiteral("HEAD /%1 200").arg(Index), QStringLiteral("DELETE /%1 200").arg(Index)}));
    QCOMPARE(Requests[1].ContentType, QStringLiteral("application/json"));
    // The line break typed as \n goes out as \r\n.
    QCOMPARE(Requests[1].Body, QByteArray("{\"settings\": {\"number_of_shards\": 1,\r\n \"number_of_replicas\": 0}}"));
    // After PUT the index, after POST document 1, after DELETE an empty list, which joins to an
    // empty string. An index left under the same prefix by another test would break this.
    QCOMPARE(OnTheNode, (QStringList{Index, QStringLiteral("1"), QString()}));

    QVERIFY2(Answers[0].contains(NodeJson(QStringLiteral("_cluster/health")).value(QStringLiteral("cluster_name")).toString()),
             qPrintable(Answers[0]));
    QVERIFY2(Answers[1].contains(QStringLiteral("acknowledged")), qPrintable(Answers[1]));
    // Accepts both the compact and the pretty-printed form of the id.
    QVERIFY2(Answers[2].contains(QStringLiteral("\"_id\":\"1\"")) || Answers[2].contains(QStringLiteral("\"_id\" : \"1\"")),
             qPrintable(Answers[2]));
    // A HEAD answer has no body, so the console shows the status code instead.
    QCOMPARE(Answers[3], QStringLiteral("Response Code: 200"));
    QVERIFY2(Answers[4].contains(QStringLiteral("acknowledged")), qPrintable(Answers[4]));
  }
};

// Supplies main() and runs the private slots as tests. The moc file is included below because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TRealToolsTest)
#include "test_real_tools.moc"
