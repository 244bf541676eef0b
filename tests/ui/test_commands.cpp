// The main window's index, mapping and alias commands against the test
// cluster: creating, getting and deleting indices, deleting and adding
// aliases, adding a mapping and adding a property, with their preconditions,
// confirmations, requests, tree rebuilds and the reasons of refusals.

#include "UiTestHelper.h"

#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticMapping.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace
{
// The texts come in tree order, indices first and then aliases, and several tests compare the
// whole list, so this must not sort them.
QStringList ChildNames(const QModelIndex& ANode)
{
  return ChildTexts(ANode);
}

// The order of ANames is the order of ticking and not of the later requests: ticking "metrics" and
// then "logs" still sends logs first, because the commands go through the tree.
void Check(const QModelIndex& ACluster, const QStringList& ANames)
{
  for (const QString& Name : ANames)
    SetChecked(Child(ACluster, Name));
}

// Counts index and alias nodes alike over all clusters, but not the cluster nodes themselves. A
// rebuilt tree starts without ticks, so 0 after a command also shows that the tree was built anew.
int CheckedCount(TfmMain* AWindow)
{
  int Count = 0;
  for (int I = 0; I < ClusterCount(AWindow); ++I)
    for (int J = 0; J < ChildCount(ClusterNode(AWindow, I)); ++J)
      Count += IsChecked(ChildAt(ClusterNode(AWindow, I), J)) ? 1 : 0;
  return Count;
}

// "METHOD path" of the cluster's requests (the path as sent, still encoded);
// with AMethod only the requests of that method.
QStringList Sent(const TTestCluster& ACluster, const QString& AMethod = QString())
{
  // The lines keep the order in which the cluster recorded the requests, so first() is the
  // command's own request if the list was cleared just before.
  QStringList Lines;
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (AMethod.isEmpty() || Request.Method == AMethod)
      Lines.append(Request.Method + QLatin1Char(' ') + Request.Path);
  return Lines;
}

// Loading a cluster's tree asks for /_cat/indices once, so counting that line counts the loads.
// The load made at the connect is included unless the requests were cleared after it.
int Reloads(const TTestCluster& ACluster)
{
  return Sent(ACluster, QStringLiteral("GET")).count(QStringLiteral("GET /_cat/indices"));
}

// The answer is queued before the trigger because the connect dialog opens and closes inside
// Trigger; there is no later moment to fill it in.
void ConnectAlso(TTestDialogs& ADialogs, TfmMain* AWindow, const QString& ABaseURL)
{
  ADialogs.ModalAnswers.push_back(AnswerConnect(ABaseURL));
  Trigger(AWindow, "btnConnect");
}

// The returned function runs later, inside the command's modal dialog, so it captures the name by
// value: a reference to the caller's temporary would be dangling by then.
TTestDialogs::TModalAnswer AnswerIndexName(const QString& AName)
{
  return [AName](QDialog* ADialog)
  {
    Control<QLineEdit>(ADialog, "ebIndex")->setText(AName);
    Control<QPushButton>(ADialog, "btnOK")->click();
  };
}

// Leaves the two check boxes at their start values, which is why the mapping bodies expected below
// carry "_source" enabled and nothing about "_all".
TTestDialogs::TModalAnswer AnswerMapping(const QString& AName)
{
  return [AName](QDialog* ADialog)
  {
    Control<QLineEdit>(ADialog, "ebMappingName")->setText(AName);
    Control<QPushButton>(ADialog, "btnOK")->click();
  };
}

// Shows the alias dialog as the user sees it, names the alias and clicks OK;
// AAfter runs once OK was clicked (the dialog may still be open).
TTestDialogs::TModalAnswer AnswerAlias(const QString& AName, const std::function<void(QDialog*)>& AAfter = {})
{
  return [AName, AAfter](QDialog* ADialog)
  {
    // The answer stands in for the modal loop, so the dialog has to be shown here: AAfter may ask
    // isVisible() to tell a refused dialog from a closed one.
    ADialog->show();
    Control<QLineEdit>(ADialog, "ebAliasName")->setText(AName);
    Control<QPushButton>(ADialog, "btnOK")->click();
    // The default {} is an empty std::function; it tests as false, and calling it would throw.
    if (AAfter)
      AAfter(ADialog);
    // Takes away a dialog that a refusal left open. After an accepted OK this changes nothing.
    ADialog->hide();
  };
}

// From version 7 on, a mapping has no type name, which is stored here as an empty string; for
// version 6 and below the type is "doc".
QString MappingType(int AMajor)
{
  return AMajor >= 7 ? QString() : QStringLiteral("doc");
}

TJsonValue ParseJson(const QString& AText)
{
  return TJsonValue::Parse(AText);
}

// A mapping body from JSON text.
void SetMapping(TTestCluster& ACluster, const QString& AIndex, const QString& AJson)
{
  // The type name follows from the cluster's version, so the same JSON serves every version the
  // tests run with.
  ACluster.State().SetMapping(AIndex, MappingType(ACluster.MajorVersion()), ParseJson(AJson));
}

// "logs" and "metrics" with a keyword field each, "empty" without a
// mapping, alias "two" over logs and metrics.
void FillCluster(TTestCluster& ACluster)
{
  // The indices go in before the aliases that point at them. The tree then lists empty, logs,
  // metrics and two, the order the tests expect. "two" covers two indices, so it disappears only
  // when both are gone.
  TTestClusterState& State = ACluster.State();
  State.AddIndex(QStringLiteral("logs"));
  SetMapping(ACluster, QStringLiteral("logs"), QStringLiteral("{\"properties\":{\"message\":{\"type\":\"keyword\"}}}"));
  State.AddIndex(QStringLiteral("metrics"));
  SetMapping(ACluster, QStringLiteral("metrics"), QStringLiteral("{\"properties\":{\"value\":{\"type\":\"long\"}}}"));
  State.AddIndex(QStringLiteral("empty"));
  State.AddAlias(TTestAlias{QStringLiteral("two"), QStringLiteral("logs")});
  State.AddAlias(TTestAlias{QStringLiteral("two"), QStringLiteral("metrics")});
}

// Both clusters started and filled, the main window connected to AFirst at
// start-up and to ASecond with the Connect button.
std::unique_ptr<TfmMain> StartWithTwo(TTestDialogs& ADialogs, TTestCluster& AFirst, TTestCluster& ASecond)
{
  // Each cluster is started before it is filled and before its address is asked for. The order of
  // connecting fixes the tree: AFirst is cluster node 0 and ASecond is node 1.
  for (TTestCluster* Cluster : {&AFirst, &ASecond})
  {
    Cluster->Start();
    FillCluster(*Cluster);
  }
  auto Window = StartConnectedTo(ADialogs, AFirst.BaseURL());
  ConnectAlso(ADialogs, Window.get(), ASecond.BaseURL());
  return Window;
}

// Builds a fault that answers matching requests with status 500 and the given reason. The path is
// matched by its beginning: "/metrics/_alias" refuses the removal of an alias from metrics and
// leaves the same alias on logs alone.
TTestFault Refusal(const QString& AMethod, const QString& APathPrefix, const QString& AReason)
{
  TTestFault Fault;
  Fault.Kind = TTestFault::TKind::Status;
  Fault.Method = AMethod;
  Fault.PathPrefix = APathPrefix;
  Fault.Status = 500;
  Fault.Reason = AReason;
  return Fault;
}

// Reads column 0 and sorts, so that the checks compare which fields are there and do not depend on
// the order in the grid.
QStringList FieldNames(TfmMain* AWindow)
{
  const QAbstractItemModel* Model = Control<QTableView>(AWindow, "tvFields")->model();
  QStringList Names;
  for (int Row = 0; Row < Model->rowCount(); ++Row)
    Names.append(Model->index(Row, 0).data().toString());
  Names.sort();
  return Names;
}

// Makes a mapping the current one, which Add Property insists on. Click the index or alias node
// first: that click fills the grid in which the row is looked up.
void FocusMapping(TfmMain* AWindow, int ARow)
{
  ClickRow(Control<QTableView>(AWindow, "tvMappings"), ARow);
}

// One text for three commands: deleting indices, deleting aliases and adding an alias all refuse
// with it when nothing suitable is ticked.
const QString AtLeastOneIndex = QStringLiteral("You must select at least one index.");
const QString DeleteIndicesQuestion =
    QStringLiteral("Are sure you wish to delete the selected indexes? This action is irrevocable and cannot be undone.");
const QString DeleteAliasesQuestion =
    QStringLiteral("Are sure you wish to delete the selected aliases? This action is irrevocable and cannot be undone.");
} // namespace

// Each test sets up its own cluster, dialog recorder and window. The window is declared last, so
// it is destroyed first, while the cluster and the recorder it may still use exist.
class TCommandsTest : public TWindowTestCase
{
  Q_OBJECT

private:
  // Shared by the _data functions, which Qt Test calls before the test of the same name to get its
  // rows. 6 stands for mappings with a type name, 7 and 8 for those without.
  static void Versions()
  {
    QTest::addColumn<int>("Major");
    for (const int Major : {6, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }

private Q_SLOTS:

  // ---- New and Get ------------------------------------------------------------

  void NewIndexCreatesItAndRebuildsTheCluster_data() { Versions(); }
  // Goes through the command's three ways out, no cluster selected, dialog cancelled and index
  // created, and checks after each what was sent.
  void NewIndexCreatesItAndRebuildsTheCluster()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    Cluster.ClearRequests();

    // After connecting, no node is selected yet, so the command refuses before it opens its
    // dialog.
    Trigger(Window.get(), "ppmiNewIndex");
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a cluster")});
    // An index node is as good as the cluster node here: the command works on the cluster that the
    // selected node belongs to.
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    // Cleared after the click, because selecting an index can send requests of its own, and the
    // count of 0 below is meant for the cancelled dialog alone.
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerCancel());
    Trigger(Window.get(), "ppmiNewIndex");
    QCOMPARE(Cluster.RequestCount(), 0);

    Dialogs.ModalAnswers.push_back(AnswerIndexName(QStringLiteral(" fresh ")));
    Trigger(Window.get(), "ppmiNewIndex");
    // Blanks around the name are cut off: " fresh " becomes /fresh. Only the first request is
    // compared here, since the reload of the tree follows it.
    QCOMPARE(Sent(Cluster).first(), QStringLiteral("PUT /fresh"));
    QCOMPARE(Cluster.Requests().front().Body, QByteArray("{}"));
    QCOMPARE(Reloads(Cluster), 1);
    QVERIFY(ChildNames(ClusterNode(Window.get())).contains(QStringLiteral("fresh")));
    QVERIFY(Cluster.State().FindIndex(u"fresh"));
    // Waits for the line and does not look just once, as the log view may take it up later than
    // the command returns.
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making PUT Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/fresh")));
    // Still the one refusal from the start: neither the cancelled nor the successful run showed a
    // message.
    QCOMPARE(Dialogs.MessageTexts().size(), 1);
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }

  void NewIndexRefusedShowsTheReasonAndKeepsTheTree()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    // The rebuild that follows a successful command leaves no node selected; this test has none,
    // so one click serves both attempts.
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Cluster.ClearRequests();

    Dialogs.ModalAnswers.push_back(AnswerIndexName(QStringLiteral("logs")));
    Trigger(Window.get(), "ppmiNewIndex");
    // The whole list is compared: a single PUT and nothing after it means that a refused creation
    // does not reload the tree.
    QCOMPARE(Sent(Cluster), QStringList{QStringLiteral("PUT /logs")});
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.first().Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages.first().Text.contains(QStringLiteral("already exists")),
             qPrintable(Dialogs.Messages.first().Text));

    // A typed name is one path segment: it cannot reach another endpoint.
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerIndexName(QStringLiteral("x/_search?q=1#y")));
    Trigger(Window.get(), "ppmiNewIndex");
    // Every special character is encoded: / as %2F, ? as %3F, = as %3D and # as %23. Unencoded,
    // the request would go to /x/_search with a query, and the part after # would not be sent at
    // all.
    QCOMPARE(Sent(Cluster), QStringList{QStringLiteral("PUT /x%2F_search%3Fq%3D1%23y")});
    // The wait cursor has to be taken back on the failing path as well, otherwise it would stay
    // over the whole application.
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void GetIndexSendsGetAndReloads_data() { Versions(); }
  // The command sends a plain GET for the index and then rebuilds the tree. The second half shows
  // that a failed GET stops before the rebuild.
  void GetIndexSendsGetAndReloads()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    Trigger(Window.get(), "ppmiGet");
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a cluster")});

    ClickNode(Window.get(), ClusterNode(Window.get()));
    // Ticked only so that it can get lost: the count of 0 after the command shows that the nodes
    // are new.
    Check(ClusterNode(Window.get()), {QStringLiteral("logs")});
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerIndexName(QStringLiteral("logs")));
    Trigger(Window.get(), "ppmiGet");
    QCOMPARE(Sent(Cluster).first(), QStringLiteral("GET /logs"));
    QCOMPARE(Reloads(Cluster), 1);
    QCOMPARE(CheckedCount(Window.get()), 0);
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making Get Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/logs")));

    // An index that is not there: the server's answer, no reload. (The
    // rebuild left no node selected.)
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerIndexName(QStringLiteral("missing")));
    Trigger(Window.get(), "ppmiGet");
    // One request in all, so the 404 ended the command before a reload.
    QCOMPARE(Sent(Cluster), QStringList{QStringLiteral("GET /missing")});
    // The second message is the cluster's answer; the first is the refusal from the start of the
    // test.
    QCOMPARE(Dialogs.Messages.size(), 2);
    QVERIFY2(Dialogs.Messages.last().Text.contains(QStringLiteral("404")), qPrintable(Dialogs.Messages.last().Text));
  }

  // ---- Delete Indices -----------------------------------------------------------

  void DeleteIndicesAsksAndDeletesEachCheckedIndex_data() { Versions(); }
  // Walks through the guards in order: nothing ticked, only an alias ticked, the question answered
  // No, and at last Yes. Requests are cleared once at the start, so the count of 0 after No covers
  // all the steps before it.
  void DeleteIndicesAsksAndDeletesEachCheckedIndex()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    Cluster.ClearRequests();

    // Nothing checked, or only an alias: refused before any question.
    Trigger(Window.get(), "ppmiDeleteIndex");
    Check(ClusterNode(Window.get()), {QStringLiteral("two")});
    Trigger(Window.get(), "ppmiDeleteIndex");
    QCOMPARE(Dialogs.MessageTexts(), (QStringList{AtLeastOneIndex, AtLeastOneIndex}));
    // The alias is unticked again so that from here on the ticks are indices alone.
    SetChecked(Child(ClusterNode(Window.get()), QStringLiteral("two")), false);

    Check(ClusterNode(Window.get()), {QStringLiteral("logs"), QStringLiteral("metrics")});
    Dialogs.MessageAnswers.push_back(mrNo);
    Trigger(Window.get(), "ppmiDeleteIndex");
    QCOMPARE(Dialogs.Messages.last().Text, DeleteIndicesQuestion);
    QCOMPARE(Dialogs.Messages.last().Type, TMsgDlgType::mtConfirmation);
    QCOMPARE(Dialogs.Messages.last().Buttons, TMsgDlgButtons::mbYesNo);
    QCOMPARE(Cluster.RequestCount(), 0);

    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteIndex");
    // One request for each index, in tree order.
    QCOMPARE(Sent(Cluster, QStringLiteral("DELETE")),
             (QStringList{QStringLiteral("DELETE /logs"), QStringLiteral("DELETE /metrics")}));
    QCOMPARE(Reloads(Cluster), 1);
    // "two" is gone without a request of its own: it pointed at logs and metrics only, and an
    // alias does not outlive its last index.
    QCOMPARE(ChildNames(ClusterNode(Window.get())), QStringList{QStringLiteral("empty")});
    // Two refusals and two questions. A deletion that succeeds adds no message of its own.
    QCOMPARE(Dialogs.Messages.size(), 4);
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making DELETE Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/metrics")));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // Both clusters have the same index names, so a request sent to the wrong address would still
  // find an index to delete. The states are therefore checked on both sides.
  void DeleteIndicesWorksOnEachIndexsOwnCluster()
  {
    TTestCluster First(7), Second(8);
    TTestDialogs Dialogs;
    auto Window = StartWithTwo(Dialogs, First, Second);
    QCOMPARE(ClusterCount(Window.get()), 2);
    First.ClearRequests();
    Second.ClearRequests();

    // Ticked in the second cluster first, to make sure the tick order does not decide which
    // cluster a request goes to.
    Check(ClusterNode(Window.get(), 1), {QStringLiteral("logs")});
    Check(ClusterNode(Window.get(), 0), {QStringLiteral("empty")});
    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteIndex");
    QCOMPARE(Sent(First, QStringLiteral("DELETE")), QStringList{QStringLiteral("DELETE /empty")});
    QCOMPARE(Sent(Second, QStringLiteral("DELETE")), QStringList{QStringLiteral("DELETE /logs")});
    // The index of the same name in the other cluster must survive.
    QVERIFY(First.State().FindIndex(u"logs"));
    QVERIFY(!Second.State().FindIndex(u"logs"));
    // Every cluster is rebuilt once.
    QCOMPARE(Reloads(First), 1);
    QCOMPARE(Reloads(Second), 1);
  }

  // The indices are deleted in tree order and the first refusal ends the run: empty goes, logs is
  // refused, metrics is not tried. The tree has to be reloaded all the same, or it would still
  // list the index that is gone.
  void DeleteIndicesStopsAtARefusalAndShowsWhatWasDeleted()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    Check(ClusterNode(Window.get()), {QStringLiteral("empty"), QStringLiteral("logs"), QStringLiteral("metrics")});
    Cluster.AddFault(Refusal(QStringLiteral("DELETE"), QStringLiteral("/logs"), QStringLiteral("index is locked")));
    Cluster.ClearRequests();

    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteIndex");
    QCOMPARE(Sent(Cluster, QStringLiteral("DELETE")),
             (QStringList{QStringLiteral("DELETE /empty"), QStringLiteral("DELETE /logs")}));
    // The question and one error message.
    QCOMPARE(Dialogs.Messages.size(), 2);
    QVERIFY2(Dialogs.Messages.last().Text.contains(QStringLiteral("index is locked")),
             qPrintable(Dialogs.Messages.last().Text));
    QCOMPARE(Reloads(Cluster), 1);
    // The first two children are compared: "empty" would have stood ahead of them. The alias "two"
    // comes after, as both its indices are still there.
    QCOMPARE(ChildNames(ClusterNode(Window.get())).mid(0, 2), (QStringList{QStringLiteral("logs"), QStringLiteral("metrics")}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // ---- Delete Aliases -----------------------------------------------------------

  void DeleteAliasesTakesEachAliasOffEachIndex_data() { Versions(); }
  // An alias node stands for the alias on all its indices, so one tick leads to a DELETE for each
  // index. In contrast to deleting indices, a refusal here does not end the run.
  void DeleteAliasesTakesEachAliasOffEachIndex()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillCluster(Cluster);
    // "spread" lies on all three indices beside the existing "two", which must come through
    // untouched.
    for (const QString& Index : {QStringLiteral("logs"), QStringLiteral("metrics"), QStringLiteral("empty")})
      Cluster.State().AddAlias(TTestAlias{QStringLiteral("spread"), Index});
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    Cluster.ClearRequests();

    // Checked indices are not aliases.
    Check(ClusterNode(Window.get()), {QStringLiteral("logs")});
    Trigger(Window.get(), "ppmiDeleteAliases");
    QCOMPARE(Dialogs.MessageTexts(), QStringList{AtLeastOneIndex});

    Check(ClusterNode(Window.get()), {QStringLiteral("spread")});
    Trigger(Window.get(), "ppmiDeleteAliases"); // answered No
    QCOMPARE(Dialogs.Messages.last().Text, DeleteAliasesQuestion);
    QCOMPARE(Cluster.RequestCount(), 0);

    // The second of three is refused; the third is still deleted.
    Cluster.AddFault(Refusal(QStringLiteral("DELETE"), QStringLiteral("/metrics/_alias"), QStringLiteral("alias is pinned")));
    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteAliases");
    QStringList Deletes = Sent(Cluster, QStringLiteral("DELETE"));
    // Sorted, because the test does not lay down in which order the indices of an alias are
    // handled.
    Deletes.sort();
    QCOMPARE(Deletes, (QStringList{QStringLiteral("DELETE /empty/_alias/spread"), QStringLiteral("DELETE /logs/_alias/spread"),
                                   QStringLiteral("DELETE /metrics/_alias/spread")}));
    QCOMPARE(Cluster.State().AliasesOf(u"logs").size(), size_t(1)); // "two" stays
    // Metrics keeps both "two" and "spread", since its removal was refused.
    QCOMPARE(Cluster.State().AliasesOf(u"metrics").size(), size_t(2));
    // A partly failed run reloads the tree too, once for the whole command and not once per alias.
    QCOMPARE(Reloads(Cluster), 1);
    QCOMPARE(CheckedCount(Window.get()), 0);
    // The alias is still shown because one index still has it.
    QVERIFY(ChildNames(ClusterNode(Window.get())).contains(QStringLiteral("spread")));
    QVERIFY2(Dialogs.Messages.last().Text.contains(QStringLiteral("alias is pinned")),
             qPrintable(Dialogs.Messages.last().Text));
    const QString URL = Cluster.BaseURL() + QStringLiteral("/metrics/_alias/spread");
    // The log line names the full address that failed, so the index can be told even though the
    // alias was the same in all three requests.
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("Delete ") + URL + QStringLiteral(" failed: 500: ")).size(), 1);
    // Each deletion is logged before it is sent, at info level: a failure
    // has its own error line.
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral(" INFO  - Delete Alias ")).size(), 3);
    QVERIFY(LogLinesWith(Window.get(), QStringLiteral(" ERROR - Delete Alias ")).isEmpty());
  }

  // Aliases named "." and ".." are taken off as those aliases: neither the
  // index nor its other aliases go with them.
  void DeleteAliasesNamedWithDotsTakesOnlyThose()
  {
    // "keep" and "two" are the control group: they lie on the same index and would be lost if the
    // index were deleted.
    TTestCluster Cluster(7);
    Cluster.Start();
    FillCluster(Cluster);
    for (const QString& Alias : {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("keep")})
      Cluster.State().AddAlias(TTestAlias{Alias, QStringLiteral("metrics")});
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    for (const QString& Alias : {QStringLiteral("."), QStringLiteral("..")})
      TickNode(Window.get(), Child(ClusterNode(Window.get()), Alias));
    Cluster.ClearRequests();
    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteAliases");
    // The question lists the cluster's address and below it, indented by four blanks, the aliases
    // to be deleted.
    QCOMPARE(Dialogs.Messages.last().InformativeText,
             Cluster.BaseURL() + QStringLiteral("\n    .\n    .."));
    QStringList Deletes = Sent(Cluster, QStringLiteral("DELETE"));
    Deletes.sort();
    // The dots have to go out as %2E. As plain dot segments they would be resolved as part of the
    // path: /metrics/_alias/.. shortens to /metrics/, and a DELETE on that addresses the index
    // itself.
    QCOMPARE(Deletes, (QStringList{QStringLiteral("DELETE /metrics/_alias/%2E"),
                                   QStringLiteral("DELETE /metrics/_alias/%2E%2E")}));
    QVERIFY(Cluster.State().IndexNames().contains(QStringLiteral("metrics")));
    QCOMPARE(Cluster.State().AliasesOf(u"metrics").size(), size_t(2)); // "two" and "keep"
    // The log shows the address in its encoded form, as it was sent.
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("Delete Alias ") + Cluster.BaseURL() +
                                            QStringLiteral("/metrics/_alias/%2E%2E")).size(),
             1);
  }

  // ---- Reloading every cluster ---------------------------------------------------

  // A command that changed one cluster reloads every cluster, each on its
  // own: a stopped cluster ahead of it keeps none of the others from showing
  // the change, and is named in one message after the reload; the change
  // itself is not reported as a failure.
  void CommandsReloadEveryClusterThatAnswers_data()
  {
    QTest::addColumn<QString>("Command");
    QTest::newRow("Delete Indices") << QStringLiteral("ppmiDeleteIndex");
    QTest::newRow("Delete Aliases") << QStringLiteral("ppmiDeleteAliases");
    QTest::newRow("Alias") << QStringLiteral("ppmiAlias");
  }
  // One body for three commands: the first part ticks a node and works out the expected names, the
  // rest is the same for all. The stopped cluster is node 0, so the reload meets the failure
  // before it gets to the cluster that was changed.
  void CommandsReloadEveryClusterThatAnswers()
  {
    QFETCH(QString, Command);
    TTestCluster Down(7), Up(8);
    TTestDialogs Dialogs;
    auto Window = StartWithTwo(Dialogs, Down, Up);
    QCOMPARE(ClusterCount(Window.get()), 2);
    // A plain QModelIndex does not survive the rebuild. It is used up to the trigger only;
    // afterwards the node is looked up again.
    const QModelIndex UpNode = ClusterNode(Window.get(), 1);

    // Starts from the names shown now; each branch below applies the change its command should
    // make.
    QStringList Expected = ChildNames(UpNode);
    if (Command == QLatin1String("ppmiDeleteAliases"))
    {
      TickNode(Window.get(), Child(UpNode, QStringLiteral("two")));
      Expected.removeAll(QStringLiteral("two"));
      Dialogs.MessageAnswers.push_back(mrYes);
    }
    else
    {
      TickNode(Window.get(), Child(UpNode, QStringLiteral("empty")));
      if (Command == QLatin1String("ppmiDeleteIndex"))
      {
        Expected.removeAll(QStringLiteral("empty"));
        Dialogs.MessageAnswers.push_back(mrYes);
      }
      else
      {
        // The aliases come after the indices, by name.
        Expected.insert(Expected.indexOf(QStringLiteral("two")), QStringLiteral("fresh"));
        Dialogs.ModalAnswers.push_back(AnswerAlias(QStringLiteral("fresh")));
      }
    }
    // Marks where the command's own messages begin, so that those from connecting do not count.
    const int MessagesBefore = Dialogs.Messages.size();
    // Stopped only now: it had to answer during the connect to get into the tree.
    Down.Stop();
    // The temporary byte array lives until the end of this statement, so the pointer is valid for
    // the whole call.
    Trigger(Window.get(), Command.toLatin1().constData());

    // The cluster that answered shows its new state, nothing ticked.
    QCOMPARE(ChildNames(ClusterNode(Window.get(), 1)), Expected);
    QCOMPARE(CheckedCount(Window.get()), 0);
    QCOMPARE(Reloads(Up), 2); // at the connect, and after the command
    // One notice after the reload: the command went through, and the
    // stopped cluster, alone, could not be reloaded. No error is shown.
    const QList<TTestDialogs::TMessage> Told = Dialogs.Messages.mid(MessagesBefore);
    QStringList Notices;
    for (const TTestDialogs::TMessage& Message : Told)
    {
      // Deleting also asks its question, which is neither an error nor a notice; it passes this
      // check and is not counted below.
      QVERIFY2(Message.Type != TMsgDlgType::mtError, qPrintable(Message.Text));
      if (Message.Type == TMsgDlgType::mtInformation)
        Notices.append(Message.Text);
    }
    QCOMPARE(Notices.size(), 1);
    // The notice begins with what did succeed, and that sentence depends on the command.
    const QString Done = Command == QLatin1String("ppmiDeleteAliases") ? QStringLiteral("The selected aliases were deleted.")
                         : Command == QLatin1String("ppmiDeleteIndex") ? QStringLiteral("The selected indices were deleted.")
                                                                       : QStringLiteral("The alias was added.");
    QVERIFY2(Notices[0].startsWith(Done + QStringLiteral("\n\nThese clusters could not be reloaded")),
             qPrintable(Notices[0]));
    QVERIFY2(Notices[0].contains(QStringLiteral("Could not read the index list of ") + Down.BaseURL()),
             qPrintable(Notices[0]));
    // The cluster that was reloaded must not be named among those that failed.
    QVERIFY2(!Notices[0].contains(Up.BaseURL()), qPrintable(Notices[0]));
    QVERIFY(!Notices[0].contains(QStringLiteral("could not be deleted")));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // ---- Alias --------------------------------------------------------------------

  void AliasAddsAnAliasToTheCheckedIndices_data()
  {
    Versions();
    QTest::addRow("version %d", 1) << 1; // names the indices its own way
  }
  // Two conditions have to be met before the dialog opens: an index must be ticked, and a node
  // must be selected. The ticks say which indices get the alias, the selected node says which
  // cluster is asked.
  void AliasAddsAnAliasToTheCheckedIndices()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);

    Trigger(Window.get(), "ppmiAlias");
    Check(ClusterNode(Window.get()), {QStringLiteral("metrics"), QStringLiteral("logs")});
    Trigger(Window.get(), "ppmiAlias");
    // First nothing was ticked; then two indices were, but with no node selected there is no
    // address to send to.
    QCOMPARE(Dialogs.MessageTexts(), (QStringList{AtLeastOneIndex, QStringLiteral("Could not determine base URL.")}));

    // "empty" is selected but not ticked: it supplies the address and must not turn up in the
    // body.
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("empty")));
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerAlias(QStringLiteral(" recent ")));
    Trigger(Window.get(), "ppmiAlias");
    QCOMPARE(Sent(Cluster).first(), QStringLiteral("POST /_aliases"));
    // Version 1 gets one "add" action per index with "index"; the others get a single action with
    // the list in "indices". The order is that of the tree, although metrics was ticked first, and
    // the blanks around the alias are gone.
    QCOMPARE(Cluster.Requests().front().Body,
             Major == 1 ? QByteArray("{\"actions\":[{\"add\":{\"index\":\"logs\",\"alias\":\"recent\"}},"
                                     "{\"add\":{\"index\":\"metrics\",\"alias\":\"recent\"}}]}")
                        : QByteArray("{\"actions\":[{\"add\":{\"indices\":[\"logs\",\"metrics\"],\"alias\":\"recent\"}}]}"));
    QCOMPARE(Reloads(Cluster), 1);
    QVERIFY(ChildNames(ClusterNode(Window.get())).contains(QStringLiteral("recent")));
    QCOMPARE(CheckedCount(Window.get()), 0);
    // Both come from the refusals above; the successful run adds none.
    QCOMPARE(Dialogs.Messages.size(), 2);
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making POST Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/_aliases")));
  }

  void AliasRefusedKeepsTheDialogOpenWithTheReason()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Check(ClusterNode(Window.get()), {QStringLiteral("logs")});
    Cluster.ClearRequests();

    // An alias may not have an index's name.
    bool StillOpen = false;
    // StillOpen is captured by reference, which is fine because the answer runs inside the Trigger
    // call below, while the variable still exists. It is read before Cancel, which would close the
    // dialog.
    Dialogs.ModalAnswers.push_back(AnswerAlias(QStringLiteral("metrics"),
                                               [&](QDialog* ADialog)
                                               {
                                                 StillOpen = ADialog->isVisible() &&
                                                             ADialog->result() != QDialog::Accepted;
                                                 Control<QPushButton>(ADialog, "btnCancel")->click();
                                               }));
    Trigger(Window.get(), "ppmiAlias");
    // Stays false if the answer was not run at all, so this also catches a dialog that did not
    // open.
    QVERIFY(StillOpen);
    QCOMPARE(Sent(Cluster), QStringList{QStringLiteral("POST /_aliases")});
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages.first().Text.contains(QStringLiteral("an index exists with the same name as the alias")),
             qPrintable(Dialogs.Messages.first().Text));
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("Status Code: 400. HTTP/1.1 400")).size(), 1);
    QCOMPARE(Reloads(Cluster), 0);
    // The tick is still there: without a reload the user can correct the name and try again with
    // the same choice.
    QCOMPARE(CheckedCount(Window.get()), 1);
  }

  // Three ways to mix clusters, all refused with the same text before the dialog opens: ticked
  // indices from both, an index here with an alias there, and ticks in one cluster while the other
  // is selected.
  void AliasWantsIndicesOfTheSelectedCluster()
  {
    TTestCluster First(7), Second(7);
    First.Start();
    Second.Start();
    FillCluster(First);
    FillCluster(Second);
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, First.BaseURL());
    ConnectAlso(Dialogs, Window.get(), Second.BaseURL());
    // Both indexes are kept over three commands. That works because a refused command does not
    // rebuild the tree.
    const QModelIndex A = ClusterNode(Window.get(), 0);
    const QModelIndex B = ClusterNode(Window.get(), 1);
    const QString SameURL = QStringLiteral("Selected Indices must be from the same URL.");

    ClickNode(Window.get(), A);
    Check(A, {QStringLiteral("logs")});
    Check(B, {QStringLiteral("logs")});
    Trigger(Window.get(), "ppmiAlias");
    // An alias node of the other cluster counts too.
    SetChecked(Child(B, QStringLiteral("logs")), false);
    Check(B, {QStringLiteral("two")});
    Trigger(Window.get(), "ppmiAlias");
    // The indices' own cluster must be the selected one.
    SetChecked(Child(B, QStringLiteral("two")), false);
    // Now "logs" of the first cluster is the only tick left, while the second cluster is selected.
    ClickNode(Window.get(), B);
    Trigger(Window.get(), "ppmiAlias");
    QCOMPARE(Dialogs.MessageTexts(), (QStringList{SameURL, SameURL, SameURL}));
    QCOMPARE(Sent(First, QStringLiteral("POST")).size() + Sent(Second, QStringLiteral("POST")).size(), 0);
    // No answer was queued, so a dialog that opened in spite of the refusal would be counted here.
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }

  void AliasRequestCarriesTheClustersCredentials()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    FillCluster(Cluster);
    // Switched on after filling and before connecting, so the connect and every later request have
    // to log in.
    Cluster.EnableSecurity(QStringLiteral("admin"), QStringLiteral("s3cret"));
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL(), QStringLiteral("admin"), QStringLiteral("s3cret"));
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Check(ClusterNode(Window.get()), {QStringLiteral("logs")});
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerAlias(QStringLiteral("secured")));
    Trigger(Window.get(), "ppmiAlias");
    // A copy of the first recorded request, the POST; the reload follows behind it.
    const TRecordedRequest Post = Cluster.Requests().front();
    QCOMPARE(Post.Method, QStringLiteral("POST"));
    QCOMPARE(Post.UserName, QStringLiteral("admin"));
    QCOMPARE(Post.Status, 200);
    QVERIFY(ChildNames(ClusterNode(Window.get())).contains(QStringLiteral("secured")));
    // The request is logged, but the password must not appear in a single line of the log.
    QVERIFY(LogLinesWith(Window.get(), QStringLiteral("s3cret")).isEmpty());
  }

  // ---- Add Mapping --------------------------------------------------------------

  void AddMappingPutsTheMappingOfTheSelectedIndex_data() { Versions(); }
  // Unlike the commands that work on a cluster, this one needs an index node: with no selection,
  // and with the cluster node selected, it gives the same refusal.
  void AddMappingPutsTheMappingOfTheSelectedIndex()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);

    Trigger(Window.get(), "ppmiNewMapping");
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Trigger(Window.get(), "ppmiNewMapping");
    QCOMPARE(Dialogs.MessageTexts(),
             (QStringList{QStringLiteral("You must select an index."), QStringLiteral("You must select an index.")}));

    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("empty")));
    Cluster.ClearRequests();
    // The blanks are cut off. For version 6 the rest ends up in the path and in the body.
    Dialogs.ModalAnswers.push_back(AnswerMapping(QStringLiteral(" doc ")));
    Trigger(Window.get(), "ppmiNewMapping");
    const TRecordedRequest Put = Cluster.Requests().front();
    QCOMPARE(Put.Method, QStringLiteral("PUT"));
    // Below 7 the mapping name is part of the path and wraps the body. From 7 on there are no type
    // names, so what was typed appears in neither.
    if (Major < 7)
    {
      QCOMPARE(Put.Path, QStringLiteral("/empty/_mapping/doc"));
      QCOMPARE(Put.Body, QByteArray("{ \"doc\" : { \"_source\" : { \"enabled\" : true }  } }"));
    }
    else
    {
      QCOMPARE(Put.Path, QStringLiteral("/empty/_mapping"));
      QCOMPARE(Put.Body, QByteArray("{ \"_source\" : { \"enabled\" : true }  }"));
    }
    QCOMPARE(Put.Status, 200);
    // The two refusals from above, and none for the mapping that went through.
    QCOMPARE(Dialogs.Messages.size(), 2);
    QCOMPARE(Cluster.RequestCount(), 1); // neither the tree nor the grid is reloaded
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making PUT Request: ") + Cluster.BaseURL() + Put.Path));
  }

  void AddMappingRefusedShowsTheReason()
  {
    // Version 6 keeps one type per index.
    TTestCluster Cluster(6);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    // "logs" already has a mapping of type "doc", so "second" would be a second type in the same
    // index.
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    Dialogs.ModalAnswers.push_back(AnswerMapping(QStringLiteral("second")));
    Trigger(Window.get(), "ppmiNewMapping");
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages.first().Text.contains(QStringLiteral("more than 1 type")),
             qPrintable(Dialogs.Messages.first().Text));
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("Status Code: 400. HTTP/1.1 400")).size(), 1);
  }

  // ---- Add Property -------------------------------------------------------------

  void AddPropertySendsOnlyTheNewField_data() { Versions(); }
  // The request must carry the new field alone. The second half shows why: a mapping put together
  // from what the grid knows lacks parameters such as the scaling factor, and the cluster refuses
  // it.
  void AddPropertySendsOnlyTheNewField()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillCluster(Cluster);
    // Parameters the model does not keep: sending these fields again without
    // them would be refused.
    Cluster.State().AddIndex(QStringLiteral("books"));
    SetMapping(Cluster, QStringLiteral("books"),
               QStringLiteral("{\"properties\":{\"title\":{\"type\":\"text\",\"analyzer\":\"english\"},"
                              "\"price\":{\"type\":\"scaled_float\",\"scaling_factor\":100},"
                              "\"tag\":{\"type\":\"keyword\"}}}"));
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // From version 7 on the address ends without a type name.
    const QString Resource = Major < 7 ? QStringLiteral("/books/_mapping/doc") : QStringLiteral("/books/_mapping");

    Trigger(Window.get(), "ppmiNewProperty");
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("books")));
    // The index is selected now, but no row in the mapping grid, which is a refusal of its own.
    Trigger(Window.get(), "ppmiNewProperty");
    QCOMPARE(Dialogs.MessageTexts(),
             (QStringList{QStringLiteral("You must select an Index"), QStringLiteral("You must select a Mappping.")}));

    FocusMapping(Window.get(), 0);
    QCOMPARE(FieldNames(Window.get()), (QStringList{QStringLiteral("price"), QStringLiteral("tag"), QStringLiteral("title")}));
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("isbn"), QStringLiteral("keyword")}));
    Trigger(Window.get(), "ppmiNewProperty");
    // Just the PUT: the new field gets into the grid without the mapping being read again.
    QCOMPARE(Sent(Cluster), QStringList{QStringLiteral("PUT ") + Resource});
    const TJsonValue Body = ParseJson(QString::fromUtf8(Cluster.Requests().front().Body));
    // Points at the part that holds "properties": below 7 it is wrapped in the type name, from 7
    // on it is the body itself.
    const TJsonValue* Mapping = Major < 7 ? Body.Find(u"doc") : &Body;
    QVERIFY(Mapping);
    // One member: none of price, tag and title is repeated in the request.
    QCOMPARE(Mapping->Find(u"properties")->Count(), 1);
    QVERIFY(Mapping->FindPath({u"properties", u"isbn"}));
    QCOMPARE(Dialogs.Messages.size(), 2);
    // The cluster keeps every field with its parameters; the grid shows the new one.
    {
      // Kept refers into the cluster's state, so the lock is held while it is read. The block ends
      // it early, before the test sends further requests to that cluster.
      const auto Lock = Cluster.State().Lock();
      const TJsonValue& Kept = Cluster.State().FindIndex(u"books")->Mappings.front().Body;
      QCOMPARE(Kept.FindPath({u"properties", u"title", u"analyzer"})->Text(), QStringLiteral("english"));
      QVERIFY(Kept.FindPath({u"properties", u"isbn"}));
    }
    QCOMPARE(FieldNames(Window.get()),
             (QStringList{QStringLiteral("isbn"), QStringLiteral("price"), QStringLiteral("tag"), QStringLiteral("title")}));
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making Put Request: ") + Cluster.BaseURL() + Resource));

    // The same mapping sent whole, as the grid knows it, is what the cluster refuses.
    // A scaled_float without its factor is refused outright, a text field
    // without its analyzer as a change of that field.
    const auto* Source = DataSource<TMappingGridDataSource>(Control<QTableView>(Window.get(), "tvMappings"));
    // A copy, because the loop below deletes a field from it and the grid's own mapping must stay
    // whole.
    TElasticMapping Whole(Source->List()->Mappings(0));
    const TClusterInfo& Info = *ClusterInfoOf(ClusterNode(Window.get()));
    // The first pass sends all fields and is refused for "price", which lacks its factor. That
    // field is then taken out, so the second pass gets as far as "title" and is refused for its
    // analyzer.
    for (const char* Expected : {"scaling_factor", "analyzer"})
    {
      // The resource is given without its leading slash: "/books/_mapping" becomes
      // "books/_mapping".
      TClusterRequest Request(Info, Resource.mid(1));
      // Stays empty if the cluster accepts the request, and the check after the catch then fails;
      // no separate check for a missing exception is needed.
      QString Reason;
      try
      {
        Request.Put(Whole.GetPutRequestBody(Major));
      }
      catch (const EEndpointError& E)
      {
        Reason = E.Body();
      }
      QVERIFY2(Reason.contains(QLatin1String(Expected)), qPrintable(Reason));
      // Counts down, since deleting an entry moves the later ones forward: going up, the entry
      // after a deleted one would be skipped.
      for (int I = Whole.Fields()->Count() - 1; I >= 0; --I)
        if (Whole.Fields()->Fields(I)->FieldName() == QStringLiteral("price"))
          Whole.Fields()->Delete(I);
    }
  }

  // A new field shows as the cluster keeps it, the same as once the mapping
  // is read again: before 5 the servers keep "text" and "keyword" as
  // "string", no analyzer is stated for it, and the settings the editor
  // remembers from the field before, of another type, are neither sent nor
  // shown where the new type does not take them; what the server adds of
  // its own (a date's format before 5, a completion's analyzer) shows too.
  void AddPropertyShowsTheFieldAsTheClusterKeepsIt_data()
  {
    QTest::addColumn<int>("Major");
    QTest::addColumn<QString>("Chosen");
    QTest::addColumn<QString>("Kept");
    QTest::addColumn<QString>("FirstType"); // the field added before, whose settings the editor remembers
    QTest::addColumn<QString>("FirstIgnoreAbove");
    QTest::addColumn<QString>("FirstFormat");
    QTest::addColumn<QString>("SentMembers"); // the members of the new field in the body
    QTest::addColumn<QString>("Row");  // type|stored|ignore above|analyzer|format
    QTest::addRow("1.x text") << 1 << "text" << "string" << "" << "" << QString() << "type,store" << "string|stored|||";
    // The chosen "keyword" is sent as "string" with an "index" member, which the "text" row above
    // does not have: that member is what tells the two apart on these versions.
    QTest::addRow("2.x keyword") << 2 << "keyword" << "string" << "" << "" << QString() << "type,index,store" << "string|stored|||";
    QTest::addRow("7.x text") << 7 << "text" << "text" << "" << "" << QString() << "type,store" << "text|stored|||";
    QTest::addRow("1.x long after a keyword of ignore above 30")
        << 1 << "long" << "long" << "keyword" << "30" << QString() << "type,store" << "long|stored|||";
    QTest::addRow("2.x long after a keyword of ignore above 30")
        << 2 << "long" << "long" << "keyword" << "30" << QString() << "type,store" << "long|stored|||";
    // The remembered 30 belongs to the keyword. It appears neither in the members sent for the
    // long nor in its row.
    QTest::addRow("7.x long after a keyword of ignore above 30")
        << 7 << "long" << "long" << "keyword" << "30" << QString() << "type,store" << "long|stored|||";
    QTest::addRow("1.x text after a date of a format")
        << 1 << "text" << "string" << "date" << "" << "yyyy" << "type,store" << "string|stored|||";
    // The "||" near the end of the row belongs to the date format itself. The row has four
    // separators: after the type, after the stored mark, after the empty ignore above and after
    // the empty analyzer.
    QTest::addRow("2.x date after a keyword of ignore above 30, without a format")
        << 2 << "date" << "date" << "keyword" << "30" << "" << "type,store" << "date|stored|||strict_date_optional_time||epoch_millis";
    // Only the type is sent, although Store is still checked from the field before. The row then
    // shows "-" for not stored, and the analyzer "simple" that the server adds.
    QTest::addRow("7.x completion after a keyword of ignore above 30")
        << 7 << "completion" << "completion" << "keyword" << "30" << QString() << "type" << "completion|-||simple|";
  }
  // Each row adds a field, optionally after another one whose settings the editor remembers, and
  // compares three things: the members sent, the type sent and the grid row. The row is then read
  // from the cluster again and must not change.
  void AddPropertyShowsTheFieldAsTheClusterKeepsIt()
  {
    QFETCH(int, Major);
    QFETCH(QString, Chosen);
    QFETCH(QString, Kept);
    QFETCH(QString, FirstType);
    QFETCH(QString, FirstIgnoreAbove);
    QFETCH(QString, FirstFormat);
    QFETCH(QString, SentMembers);
    QFETCH(QString, Row);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    // Usable to the end of the test, because adding a property does not rebuild the tree.
    const QModelIndex Node = ClusterNode(Window.get());
    ClickNode(Window.get(), Child(Node, QStringLiteral("logs")));
    FocusMapping(Window.get(), 0);
    // The first field goes in as the user types it; the editor remembers its
    // settings (Store checked, ignore above, format) for the next one.
    if (!FirstType.isEmpty())
    {
      Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("first"), FirstType, FirstIgnoreAbove, FirstFormat}));
      Trigger(Window.get(), "ppmiNewProperty");
      // Without this check a refused first field would go unnoticed, and with it the remembered
      // settings this case is about.
      QCOMPARE(Dialogs.MessageTexts(), QStringList());
    }
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("code"), Chosen}));
    Trigger(Window.get(), "ppmiNewProperty");
    QCOMPARE(Dialogs.MessageTexts(), QStringList());
    // Counts the PUTs alone; the command may send other requests after it, but the PUT has to be
    // the first, as the next line reads the first body.
    QCOMPARE(Sent(Cluster, QStringLiteral("PUT")).size(), 1);
    const TJsonValue Body = ParseJson(QString::fromUtf8(Cluster.Requests().front().Body));
    const TJsonValue* Field = (Major < 7 ? Body.Find(u"doc") : &Body)->FindPath({u"properties", u"code"});
    QVERIFY(Field);
    QStringList Members;
    for (const TJsonValue::TMember& Member : Field->Members())
      Members.append(Member.first);
    // The names are joined in the order sent, so an extra member, a missing one and a changed
    // order all fail here.
    QCOMPARE(Members.join(QLatin1Char(',')), SentMembers);
    QCOMPARE(Field->MemberText(u"type", QString()), Kept);
    const QString Shown = FieldRow(Window.get(), QStringLiteral("code"));
    QCOMPARE(Shown, Row);

    // Read again from the cluster: the same row.
    ClickNode(Window.get(), Child(Node, QStringLiteral("metrics")));
    // Going to another index and back fills the grids anew from the cluster, so the next
    // comparison is with what the cluster really keeps and not with what the editor left in the
    // grid.
    ClickNode(Window.get(), Child(Node, QStringLiteral("logs")));
    FocusMapping(Window.get(), 0);
    QCOMPARE(FieldRow(Window.get(), QStringLiteral("code")), Shown);
  }

  // A refused field must be dropped from the mapping the window holds. If it stayed, it would show
  // in the grid and go along with the next request.
  void AddPropertyRefusedIsNotKept()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    FocusMapping(Window.get(), 0);
    Cluster.ClearRequests();

    // The name exists as a keyword, and the type of an existing field cannot be changed.
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("message"), QStringLiteral("long")}));
    Trigger(Window.get(), "ppmiNewProperty");
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages.first().Text.contains(QStringLiteral("cannot be changed from type [keyword] to [long]")),
             qPrintable(Dialogs.Messages.first().Text));
    QCOMPARE(FieldNames(Window.get()), QStringList{QStringLiteral("message")});
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("Request bad: ")).size(), 1);
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("Status Code: 400. HTTP/1.1 400")).size(), 1);

    // The next field goes alone: the refused one is not sent again.
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("level"), QStringLiteral("keyword")}));
    Trigger(Window.get(), "ppmiNewProperty");
    // The last request is taken, because the list also still holds the refused one.
    const QByteArray Body = Cluster.Requests().back().Body;
    QVERIFY2(Body.contains("\"level\"") && !Body.contains("\"message\""), Body.constData());
    QCOMPARE(Cluster.Requests().back().Status, 200);
    QCOMPARE(FieldNames(Window.get()), (QStringList{QStringLiteral("level"), QStringLiteral("message")}));
  }

  // An alias node has mappings too. The address then carries the alias and not the index behind
  // it, and the cluster passes the field on to the indices of the alias.
  void AddPropertyOnAnAliasGoesToTheAlias()
  {
    TTestCluster Cluster(8);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("two")));
    FocusMapping(Window.get(), 0);
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("host"), QStringLiteral("keyword")}));
    Trigger(Window.get(), "ppmiNewProperty");
    QCOMPARE(Sent(Cluster), QStringList{QStringLiteral("PUT /two/_mapping")});
    QCOMPARE(Cluster.Requests().front().Status, 200);
    // Held to the end of the function, since the body checked below is part of the cluster's
    // shared state. No command is triggered after this point.
    const auto Lock = Cluster.State().Lock();
    QVERIFY(Cluster.State().FindIndex(u"metrics")->Mappings.front().Body.FindPath({u"properties", u"host"}));
  }
};

// Supplies main() with a QApplication for the windows. The generated moc file is included below
// because the class with Q_OBJECT is defined here and not in a header.
QTEST_MAIN(TCommandsTest)
#include "test_commands.moc"
