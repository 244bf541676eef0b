// The "Query" page of the main window against the test cluster: the first
// page of documents of a selected index or alias, the mapping chooser, the
// "Get" sizes, queries from the query dialog with their history, Delete By
// Query and Delete Selected with their confirmation and the server's refusals,
// filtering by a value, copying a value, the export file, and failures that
// show the server's reason. Versions 6, 7 and 8 (typed and typeless paths).

#include "UiTestHelper.h"

#include "Common/Format.h"
#include "Common/JsonValue.h"
#include "TestCluster.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/DocumentSearch.h"
#include "ui/models/GridDataSources.h"
#include "ui/tools/History.h"
#include "ui/tools/QueryForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <tuple>

namespace
{
bool QueryApplied(TfmMain* AWindow)
{
  return Control<QCheckBox>(AWindow, "ckbQueryApplied")->isChecked();
}

// The requests whose path contains APart, in order.
std::vector<TRecordedRequest> RequestsTo(const TTestCluster& ACluster, const QString& APart)
{
  std::vector<TRecordedRequest> LResult;
  for (const TRecordedRequest& LRequest : ACluster.Requests())
    if (LRequest.Path.contains(APart))
      LResult.push_back(LRequest);
  return LResult;
}

QString MappingType(int AMajor)
{
  return AMajor >= 7 ? QString() : QStringLiteral("doc");
}

TJsonValue Source(const QString& AMessage, const QString& ALevel)
{
  TJsonValue LSource = TJsonValue::MakeObject();
  LSource.Add(QStringLiteral("message"), TJsonValue::MakeString(AMessage));
  LSource.Add(QStringLiteral("level"), TJsonValue::MakeString(ALevel));
  return LSource;
}

// Index "logs" with one mapping and three documents (ids 1, 2, 3; only 2 at
// level "error"); index "audit" with two documents; the alias "all-logs" over both.
void FillCluster(TTestCluster& ACluster)
{
  TTestClusterState& LState = ACluster.State();
  const QString LType = MappingType(LState.MajorVersion);
  const TJsonValue LMapping = TJsonValue::ParseObject(
      QStringLiteral(R"({"properties":{"message":{"type":"text"},"level":{"type":"keyword","store":true}}})"));
  for (const QString& LName : {QStringLiteral("logs"), QStringLiteral("audit")})
  {
    LState.AddIndex(LName);
    LState.SetMapping(LName, LType, LMapping);
  }
  LState.AddDocument(u"logs", TTestDocument{QStringLiteral("1"), QString(), Source(QStringLiteral("started"), QStringLiteral("info"))});
  LState.AddDocument(u"logs", TTestDocument{QStringLiteral("2"), QString(), Source(QStringLiteral("disk full"), QStringLiteral("error"))});
  LState.AddDocument(u"logs", TTestDocument{QStringLiteral("3"), QString(), Source(QStringLiteral("stopped"), QStringLiteral("info"))});
  LState.AddDocument(u"audit", TTestDocument{QStringLiteral("a1"), QString(), Source(QStringLiteral("login"), QStringLiteral("info"))});
  LState.AddDocument(u"audit", TTestDocument{QStringLiteral("a2"), QString(), Source(QStringLiteral("logout"), QStringLiteral("info"))});
  LState.AddAlias(TTestAlias{QStringLiteral("all-logs"), QStringLiteral("logs")});
  LState.AddAlias(TTestAlias{QStringLiteral("all-logs"), QStringLiteral("audit")});
}

// Selects the node of that name under the first cluster, as a click does.
void Select(TfmMain* AWindow, const QString& AName)
{
  ClickNode(AWindow, Child(ClusterNode(AWindow), AName));
}

void AddVersions()
{
  QTest::addColumn<int>("Major");
  for (const int LMajor : {6, 7, 8})
    QTest::addRow("version %d", LMajor) << LMajor;
}

// The path prefix of documents of "logs" in that version: typed up to 6.
QString LogsPath(int AMajor)
{
  return AMajor >= 7 ? QStringLiteral("/logs") : QStringLiteral("/logs/doc");
}
} // namespace

class TDocumentSearchTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  // ---- the first page -------------------------------------------------------

  void SelectingAnIndexLoadsTheFirstPage_data() { AddVersions(); }
  void SelectingAnIndexLoadsTheFirstPage()
  {
    QFETCH(int, Major);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    LCluster.ClearRequests();

    Select(LWindow.get(), QStringLiteral("logs"));

    const auto LSearches = RequestsTo(LCluster, QStringLiteral("/_search"));
    QCOMPARE(LSearches.size(), std::size_t(1));
    QCOMPARE(LSearches[0].Method, QStringLiteral("GET"));
    QCOMPARE(LSearches[0].Path, LogsPath(Major) + QStringLiteral("/_search"));
    QCOMPARE(LSearches[0].Query, QStringLiteral("q=*:*&size=10"));
    // The mapping is read first: the chooser comes from it.
    const auto LAll = LCluster.Requests();
    QVERIFY(LAll.front().Path.endsWith(QStringLiteral("/_mapping")));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" DEBUG - Making Request: ") + LCluster.BaseURL() + LogsPath(Major) +
                                          QStringLiteral("/_search?q=*:*&size=10")));

    QCOMPARE(ResultIDs(LWindow.get()), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(Hits(LWindow.get()), QStringLiteral("3 (showing 3)"));
    QCOMPARE(Control<QLabel>(LWindow.get(), "lbTime")->text(), QStringLiteral("1 ms"));
    QVERIFY(!QueryApplied(LWindow.get()));
    auto* LMappings = Control<QComboBox>(LWindow.get(), "cbMappings");
    QCOMPARE(LMappings->count(), 1);
    QCOMPARE(LMappings->currentIndex(), 0);
    QCOMPARE(LMappings->isEnabled(), Major != 7);

    // Focusing a hit shows its document as name and value rows.
    QCOMPARE(Document(LWindow.get())->model()->rowCount(), 0);
    ClickRow(Results(LWindow.get()), 1);
    QAbstractItemModel* LDocument = Document(LWindow.get())->model();
    QCOMPARE(LDocument->rowCount(), 2);
    QCOMPARE(LDocument->index(0, 0).data().toString(), QStringLiteral("message"));
    QCOMPARE(LDocument->index(0, 1).data().toString(), QStringLiteral("disk full"));

    // A cluster node empties the page.
    ClickNode(LWindow.get(), ClusterNode(LWindow.get()));
    QCOMPARE(Results(LWindow.get())->model()->rowCount(), 0);
    QCOMPARE(Document(LWindow.get())->model()->rowCount(), 0);
    QVERIFY(Hits(LWindow.get()).isEmpty());
    QCOMPARE(LMappings->count(), 0);
    QVERIFY(LDialogs.Messages.isEmpty());
  }

  void AliasSearchesUnderItsName()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    LCluster.ClearRequests();

    Select(LWindow.get(), QStringLiteral("all-logs"));
    const auto LSearches = RequestsTo(LCluster, QStringLiteral("/_search"));
    QCOMPARE(LSearches.size(), std::size_t(1));
    QCOMPARE(LSearches[0].Path, QStringLiteral("/all-logs/_search"));
    QCOMPARE(ResultIDs(LWindow.get()).size(), 5);
    QCOMPARE(Hits(LWindow.get()), QStringLiteral("5 (showing 5)"));
  }

  void MappingChoiceAndStoredFields()
  {
    // Version 6 with two mappings: "doc" keeps its source, "old" does not.
    TTestCluster LCluster(6);
    LCluster.Start();
    FillCluster(LCluster);
    LCluster.State().SetMapping(u"logs", QStringLiteral("old"),
                                TJsonValue::ParseObject(QStringLiteral(
                                    R"({"_source":{"enabled":false},"properties":{"level":{"type":"keyword","store":true}}})")));
    LCluster.State().AddDocument(u"logs", TTestDocument{QStringLiteral("o1"), QStringLiteral("old"),
                                                        Source(QStringLiteral("legacy"), QStringLiteral("warn"))});
    TTestDialogs LDialogs;
    auto LWindow = StartConnectedTo(LDialogs, LCluster.BaseURL());
    Select(LWindow.get(), QStringLiteral("logs"));
    auto* LMappings = Control<QComboBox>(LWindow.get(), "cbMappings");
    QCOMPARE(LMappings->count(), 2);
    QCOMPARE(LMappings->itemText(1), QStringLiteral("old"));
    LCluster.ClearRequests();

    QTest::keyClick(LMappings, Qt::Key_Down); // the user's choice of "old"
    const auto LSearches = RequestsTo(LCluster, QStringLiteral("/_search"));
    QCOMPARE(LSearches.size(), std::size_t(1));
    QCOMPARE(LSearches[0].Path, QStringLiteral("/logs/old/_search"));
    QCOMPARE(LSearches[0].Query, QStringLiteral("q=*:*&size=10&stored_fields=*"));
    QCOMPARE(ResultIDs(LWindow.get()), QStringList{QStringLiteral("o1")});
    QCOMPARE(LMappings->currentIndex(), 1); // the choice stays

    // Stored fields come as arrays.
    ClickRow(Results(LWindow.get()), 0);
    QCOMPARE(Document(LWindow.get())->model()->index(0, 1).data().toString(), QStringLiteral("[\"warn\"]"));

    // Find Documents proposes the chosen mapping with stored fields.
    QString LProposed;
    LDialogs.ModalAnswers.push_back(
        AnswerQuery(QStringLiteral(R"({"query":{"match_all":{}}})"), {.ProposedResource = &LProposed}));
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(LProposed, QStringLiteral("logs/old/_search?stored_fields=*"));
    QCOMPARE(RequestsTo(LCluster, QStringLiteral("/_search")).back().Query, QStringLiteral("stored_fields=*&size=10"));
  }

  void GetSizesAndAllStayWithinTheResultWindow()
  {
    TTestCluster LCluster(7);
    LCluster.Start();
    FillCluster(LCluster);
    {
      // More documents than one page may hold.
      auto LLock = LCluster.State().Lock();
      TTestIndex* LIndex = LCluster.State().FindIndex(u"audit");
      for (int I = 0; I < 10001; ++I)
        LIndex->Documents.push_back(TTestDocument{QStringLiteral("x%1").arg(I), QStringLiteral("_doc"),
                                                  Source(QStringLiteral("m"), QStringLiteral("info"))});
    }
    TTestDialogs LDialogs;
    auto LWindow = StartConnectedTo(LDialogs, LCluster.BaseURL());
    Select(LWindow.get(), QStringLiteral("audit"));
    LCluster.ClearRequests();

    Trigger(LWindow.get(), "ppmi100");
    QCOMPARE(RequestsTo(LCluster, QStringLiteral("/_search")).back().Query, QStringLiteral("q=*:*&size=100"));
    // From version 7 on the total is exact up to 10,000 ("hits.total.value"),
    // beyond that a lower bound ("relation": "gte").
    QCOMPARE(Hits(LWindow.get()), QStringLiteral("at least 10000 (showing 100)"));
    QVERIFY(LDialogs.Messages.isEmpty()); // only "All" tells what it left out

    // "All": the document count (10003) is more than the server gives, and
    // the user is told so.
    Trigger(LWindow.get(), "ppmiAll");
    QCOMPARE(RequestsTo(LCluster, QStringLiteral("/_search")).back().Query, QStringLiteral("q=*:*&size=10000"));
    QCOMPARE(Results(LWindow.get())->model()->rowCount(), 10000);
    QCOMPARE(LDialogs.MessageTexts(),
             QStringList{QStringLiteral("Only 10000 documents were fetched: the server counted at least 10000 "
                                        "matching documents and stopped counting there.")});
    QCOMPARE(LDialogs.Messages.first().Type, TMsgDlgType::mtInformation);
    LDialogs.Messages.clear();

    // An index that allows more gets its whole count.
    LCluster.State().FindIndex(u"audit")->Settings.Set(QStringLiteral("max_result_window"),
                                                       TJsonValue::MakeString(QStringLiteral("20000")));
    Trigger(LWindow.get(), "ppmiAll");
    QCOMPARE(RequestsTo(LCluster, QStringLiteral("/_search")).back().Query, QStringLiteral("q=*:*&size=10003"));
    QCOMPARE(Results(LWindow.get())->model()->rowCount(), 10003);
    QVERIFY(LDialogs.Messages.isEmpty());
    QVERIFY(LogLinesWith(LWindow.get(), QStringLiteral(" ERROR - ")).isEmpty());
  }

  // ---- queries ---------------------------------------------------------------

  void FindDocumentsRunsTheQueryAndEntersTheHistory_data() { AddVersions(); }
  void FindDocumentsRunsTheQueryAndEntersTheHistory()
  {
    QFETCH(int, Major);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    LCluster.ClearRequests();

    const QString LEditorBody = QStringLiteral("{\n  \"query\": {\"term\": {\"level\": \"error\"}}\n}");
    const QString LSentBody = QStringLiteral("{   \"query\": {\"term\": {\"level\": \"error\"}} }");
    QString LProposed;
    // Count "100".
    LDialogs.ModalAnswers.push_back(AnswerQuery(LEditorBody, {.CountItem = 1, .ProposedResource = &LProposed}));
    Trigger(LWindow.get(), "btnFind");

    QCOMPARE(LProposed, LogsPath(Major).mid(1) + QStringLiteral("/_search"));
    const auto LSearches = RequestsTo(LCluster, QStringLiteral("/_search"));
    QCOMPARE(LSearches.size(), std::size_t(1));
    QCOMPARE(LSearches[0].Method, QStringLiteral("POST"));
    QCOMPARE(LSearches[0].Path, LogsPath(Major) + QStringLiteral("/_search"));
    QCOMPARE(LSearches[0].Query, QStringLiteral("size=100"));
    QCOMPARE(QString::fromUtf8(LSearches[0].Body), LSentBody);
    QCOMPARE(LSearches[0].ContentType, QStringLiteral("application/json"));
    QCOMPARE(ResultIDs(LWindow.get()), QStringList{QStringLiteral("2")});
    QCOMPARE(Hits(LWindow.get()), QStringLiteral("1"));
    QVERIFY(QueryApplied(LWindow.get()));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" INFO  - Query ") + LCluster.BaseURL() + LogsPath(Major) +
                                          QStringLiteral("/_search?size=100 for ") + LSentBody));

    // The body entered the history as the editor showed it, and the next
    // dialog starts with it.
    auto LHistory = TfmQuery::LoadHistory();
    QVERIFY(LHistory->MoveLast());
    QCOMPARE(LHistory->Current(), LEditorBody);
    QString LShown;
    LDialogs.ModalAnswers.push_back(AnswerQuery(QString(), {.ShownText = &LShown}));
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(LShown, LEditorBody);

    // Cancel sends nothing.
    LCluster.ClearRequests();
    LDialogs.ModalAnswers.push_back(AnswerCancel());
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(LCluster.RequestCount(), 0);
    QVERIFY(LDialogs.Messages.isEmpty());
    QCOMPARE(LDialogs.UnexpectedModals, 0);
  }

  // Find Documents, Filter Results Using Value and Delete By Query send a
  // body only when it is exactly one JSON object. The user types after the
  // text the dialog opened with (the newest body of the history, or the
  // filter): a second object, text after it, broken JSON or an array is
  // refused in the dialog with where it went wrong, the dialog stays open
  // with the text as typed, and the cluster receives nothing.
  void OnlyOneJsonObjectIsSent_data()
  {
    QTest::addColumn<QString>("Command");
    QTest::addColumn<bool>("Replace"); // Ctrl+A before typing
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Sent"); // null: nothing is sent
    // Where the fault is: the line counted from the line typing started on
    // (from the top when the text was replaced), and the column.
    QTest::addColumn<int>("Line");
    QTest::addColumn<int>("Column");
    const QString LNarrow = QStringLiteral(R"({"query": {"term": {"level": "error"}}})");
    for (const char* LCommand : {"btnFind", "ppmiFilterResults", "btnDeleteQuery"})
    {
      QTest::addRow("%s, one object", LCommand) << LCommand << true << LNarrow << LNarrow << 0 << 0;
      QTest::addRow("%s, two objects", LCommand) << LCommand << false << LNarrow << QString() << 0 << 1;
      QTest::addRow("%s, object and trailing text", LCommand)
          << LCommand << false << QStringLiteral(" size=1") << QString() << 0 << 2;
      QTest::addRow("%s, broken JSON", LCommand)
          << LCommand << true << QStringLiteral("{\n  \"query\": {\"term\": {\"level\" \"error\"}}\n}") << QString()
          << 2 << 30;
      QTest::addRow("%s, array", LCommand) << LCommand << true << QStringLiteral("[") + LNarrow + QStringLiteral("]")
                                           << QString() << 1 << 1;
      // Comments are blanks to the server: sent as typed.
      const QString LCommented = QStringLiteral(R"({ /* errors only */ "query": {"term": {"level": "error"}}})");
      QTest::addRow("%s, comment", LCommand) << LCommand << true << LCommented << LCommented << 0 << 0;
      // The lines are joined with blanks: a "//" comment takes the rest with it.
      QTest::addRow("%s, line comment", LCommand)
          << LCommand << true << QStringLiteral("{\"query\": // errors only\n  {\"term\": {\"level\": \"error\"}}}")
          << QString() << 2 << 32;
      // A member named twice: refused where its second name stands.
      QTest::addRow("%s, member named twice", LCommand)
          << LCommand << true << QStringLiteral(R"({"query": {"term": {"level": "error"}}, "query": {"match_all": {}}})")
          << QString() << 1 << 41;
      QTest::addRow("%s, member named twice deeper down", LCommand)
          << LCommand << true
          << QStringLiteral("{\"query\": {\"bool\": {\n  \"must\": {\"term\": {\"level\": \"error\"}},\n  \"must\": {\"match_all\": {}}}}}")
          << QString() << 3 << 3;
    }
  }
  void OnlyOneJsonObjectIsSent()
  {
    QFETCH(QString, Command);
    QFETCH(bool, Replace);
    QFETCH(QString, Typed);
    QFETCH(QString, Sent);
    QFETCH(int, Line);
    QFETCH(int, Column);
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    // The newest body of the history: a wide query of earlier, its last
    // line ended as the filter's is.
    const QString LStale = QStringLiteral("{\n  \"query\": {\"match_all\": {}}\n}\n");
    {
      auto LHistory = TfmQuery::LoadHistory();
      LHistory->Add(LStale);
      TfmQuery::SaveHistory(*LHistory);
    }
    Select(LWindow.get(), QStringLiteral("logs"));
    if (Command == QLatin1String("ppmiFilterResults"))
      SelectDocumentProperty(LWindow.get(), QStringLiteral("2"), QStringLiteral("level"));
    LCluster.ClearRequests();

    QString LOpenedWith;
    QString LShown;
    int LStartLine = 0;
    bool LStayedOpen = false;
    QStringList LToldInDialog;
    LDialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          ADialog->show();
          QVERIFY(QTest::qWaitForWindowExposed(ADialog));
          auto* LEditor = Control<QPlainTextEdit>(ADialog, "memQuery");
          LEditor->setFocus();
          LOpenedWith = LEditor->toPlainText();
          QTest::keyClick(LEditor, Replace ? Qt::Key_A : Qt::Key_End, Qt::ControlModifier);
          LStartLine = Replace ? 0 : LEditor->textCursor().blockNumber() + 1;
          TypeText(LEditor, Typed);
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
          LStayedOpen = ADialog->isVisible() && ADialog->result() != QDialog::Accepted;
          LShown = LEditor->toPlainText();
          LToldInDialog = LDialogs.MessageTexts();
          if (LStayedOpen)
            QTest::mouseClick(Control<QPushButton>(ADialog, "btnCancel"), Qt::LeftButton);
        });
    LDialogs.MessageAnswers.push_back(mrYes); // the question before Delete By Query
    Trigger(LWindow.get(), Command.toLatin1().constData());
    QCOMPARE(LDialogs.UnexpectedModals, 0);
    if (Command == QLatin1String("ppmiFilterResults"))
      QVERIFY2(LOpenedWith.contains(QStringLiteral("match_phrase")), qPrintable(LOpenedWith));
    else
      QCOMPARE(LOpenedWith, LStale);

    const QString LTarget = Command == QLatin1String("btnDeleteQuery") ? QStringLiteral("/_delete_by_query")
                                                                      : QStringLiteral("/_search");
    if (Sent.isNull())
    {
      QVERIFY(LStayedOpen);
      QCOMPARE(LShown, Replace ? Typed : LOpenedWith + Typed);
      QCOMPARE(LToldInDialog.size(), 1);
      QVERIFY2(LToldInDialog[0].startsWith(QStringLiteral("The query must be one JSON object.\n")),
               qPrintable(LToldInDialog[0]));
      QVERIFY2(LToldInDialog[0].endsWith(Format(QStringLiteral(" at line %d, column %d.\nNothing was sent."),
                                                {LStartLine + Line, Column})),
               qPrintable(LToldInDialog[0]));
      QCOMPARE(LCluster.RequestCount(), 0);
      QCOMPARE(LDialogs.Messages.size(), 1); // no question before a deletion
      QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(3));
      return;
    }
    QVERIFY(!LStayedOpen);
    QCOMPARE(LToldInDialog, QStringList());
    const auto LRequests = RequestsTo(LCluster, LTarget);
    QVERIFY(!LRequests.empty());
    QCOMPARE(LRequests[0].Method, QStringLiteral("POST"));
    QCOMPARE(QString::fromUtf8(LRequests[0].Body), Sent);
    if (Command == QLatin1String("btnDeleteQuery"))
    {
      // The question shows the query as the server reads it.
      QVERIFY2(LDialogs.Messages[0].InformativeText.endsWith(
                   QStringLiteral("\n\nQuery:\n{\n    \"query\": {\n        \"term\": {\n            \"level\": "
                                  "\"error\"\n        }\n    }\n}")),
               qPrintable(LDialogs.Messages[0].InformativeText));
      QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(2));
    }
    else
      QCOMPARE(ResultIDs(LWindow.get()), QStringList{QStringLiteral("2")});
  }

  void CommandsWantAnIndexOrAlias()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    ClickNode(LWindow.get(), ClusterNode(LWindow.get()));
    LCluster.ClearRequests();
    for (const char* LAction : {"btnFind", "btnDeleteQuery"})
      Trigger(LWindow.get(), LAction);
    QCOMPARE(LDialogs.MessageTexts(),
             (QStringList{QStringLiteral("You must select an index."), QStringLiteral("You must select an index.")}));
    QCOMPARE(LDialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(LCluster.RequestCount(), 0);
    QCOMPARE(LDialogs.UnexpectedModals, 0);
  }

  // A closed index can be neither searched nor deleted from: Find Documents
  // and Delete By Query say so at once, before any query is asked for, and
  // send nothing for the server to refuse.
  void CommandsWantAnOpenIndex()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster,
                                   [](TTestCluster& ACluster)
                                   {
                                     FillCluster(ACluster);
                                     ACluster.State().AddIndex(QStringLiteral("archive")).Open = false;
                                   });
    Select(LWindow.get(), QStringLiteral("archive"));
    ClickTab(Control<QTabWidget>(LWindow.get(), "pcIndex"), 3);
    LCluster.ClearRequests();
    const QString LClosed =
        QStringLiteral("Index archive is closed: its documents cannot be searched until it is opened.");
    for (const char* LAction : {"btnFind", "btnDeleteQuery"})
      QTest::mouseClick(ButtonOf(LWindow.get(), LAction), Qt::LeftButton);
    QCOMPARE(LDialogs.MessageTexts(), (QStringList{LClosed, LClosed}));
    QCOMPARE(LDialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(LDialogs.UnexpectedModals, 0);
    QCOMPARE(LCluster.RequestCount(), 0);
  }

  // ---- Delete By Query ----------------------------------------------------------

  void DeleteByQueryAsksFirst_data() { AddVersions(); }
  void DeleteByQueryAsksFirst()
  {
    QFETCH(int, Major);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    const QString LBody = QStringLiteral(R"({"query":{"term":{"level":"error"}}})");

    // No: nothing is sent.
    LCluster.ClearRequests();
    QString LProposed;
    LDialogs.ModalAnswers.push_back(AnswerQuery(LBody, {.ProposedResource = &LProposed}));
    LDialogs.MessageAnswers.push_back(mrNo);
    Trigger(LWindow.get(), "btnDeleteQuery");
    QCOMPARE(LProposed, LogsPath(Major).mid(1) + QStringLiteral("/_delete_by_query?wait_for_completion=true"));
    QCOMPARE(LDialogs.Messages.size(), 1);
    QCOMPARE(LDialogs.Messages[0].Type, TMsgDlgType::mtConfirmation);
    QCOMPARE(LDialogs.Messages[0].Buttons, TMsgDlgButtons::mbYesNo);
    QCOMPARE(LDialogs.Messages[0].Text, QStringLiteral("Delete the documents of logs that match the query?"));
    // Below the cluster and the resource: the query the deletion runs.
    QCOMPARE(LDialogs.Messages[0].InformativeText,
             LCluster.BaseURL() + QStringLiteral("\n    ") + LProposed +
                 QStringLiteral("\n\nQuery:\n{\n    \"query\": {\n        \"term\": {\n            \"level\": \"error\"\n"
                                "        }\n    }\n}"));
    QCOMPARE(LCluster.RequestCount(), 0);
    QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(3));

    // Yes: the query's documents go, and the page is searched again with the
    // index's document count as size.
    LDialogs.ModalAnswers.push_back(AnswerQuery(LBody));
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "btnDeleteQuery");
    const auto LDeletes = RequestsTo(LCluster, QStringLiteral("/_delete_by_query"));
    QCOMPARE(LDeletes.size(), std::size_t(1));
    QCOMPARE(LDeletes[0].Method, QStringLiteral("POST"));
    QCOMPARE(LDeletes[0].Path, LogsPath(Major) + QStringLiteral("/_delete_by_query"));
    // The deletions are made visible before the search that follows.
    QCOMPARE(LDeletes[0].Query, QStringLiteral("wait_for_completion=true&refresh=true"));
    QCOMPARE(QString::fromUtf8(LDeletes[0].Body), LBody);
    QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(2));
    QCOMPARE(RequestsTo(LCluster, QStringLiteral("/_search")).back().Query, QStringLiteral("q=*:*&size=3"));
    QCOMPARE(ResultIDs(LWindow.get()), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QCOMPARE(LDialogs.Messages.size(), 2);
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" INFO  - POST ") + LCluster.BaseURL() + LogsPath(Major) +
                                          QStringLiteral("/_delete_by_query?wait_for_completion=true&refresh=true")));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" INFO  - Delete By Query on logs: 1 document(s) deleted")));
  }

  // A long query is shown by its first lines; a query that matches nothing
  // deletes nothing, and the log page says so.
  void DeleteByQueryShowsALongQueryCutAndTellsWhenNoneMatched()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    const QString LBody = QStringLiteral(
        R"({"query":{"bool":{"must":[{"term":{"level":"warning"}},{"match":{"message":"disk"}}]}}})");
    LDialogs.ModalAnswers.push_back(AnswerQuery(LBody));
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "btnDeleteQuery");
    QCOMPARE(LDialogs.Messages.size(), 1);
    const QStringList LShown = LDialogs.Messages[0].InformativeText.split(QStringLiteral("\n\nQuery:\n")).last().split(
        QLatin1Char('\n'));
    QCOMPARE(LShown.size(), 11);
    QCOMPARE(LShown.mid(0, 4), (QStringList{QStringLiteral("{"), QStringLiteral("    \"query\": {"),
                                            QStringLiteral("        \"bool\": {"), QStringLiteral("            \"must\": [")}));
    QCOMPARE(LShown.last(), QStringLiteral("... and 8 more"));
    QCOMPARE(QString::fromUtf8(RequestsTo(LCluster, QStringLiteral("/_delete_by_query")).at(0).Body), LBody);
    QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(3));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" INFO  - Delete By Query on logs: no document matched the query")));
  }

  void DeleteByQueryFailureIsShown()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    // A query the server does not know: the server's reason is shown and
    // logged, and the page is refreshed all the same.
    LDialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"no_such_query":{}}})")));
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "btnDeleteQuery");
    QCOMPARE(LDialogs.Messages.size(), 2);
    QCOMPARE(LDialogs.Messages[1].Type, TMsgDlgType::mtError);
    QVERIFY2(LDialogs.Messages[1].Text.endsWith(QStringLiteral("HTTP/1.1 400 Bad Request: unknown query [no_such_query]")),
             qPrintable(LDialogs.Messages[1].Text));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" ERROR - Error in POST: ")));
    QCOMPARE(ResultIDs(LWindow.get()).size(), 3);
  }

  // No Delete By Query without a query: a blank body (the question once
  // said "Query: none"), one that is only a comment, an object without
  // "query" and an empty "query" are refused in the dialog on every
  // version, with the text kept as typed; no question is asked and nothing
  // is sent. A server of version 5 would delete every document of the index
  // for each of them ("size" limits it to that many), later ones refuse them.
  void DeleteByQueryNeedsAQuery_data()
  {
    QTest::addColumn<int>("Major");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<bool>("Enter"); // OK by Enter rather than a click
    for (const int LMajor : {5, 6, 7, 8})
    {
      QTest::addRow("version %d, blank", LMajor) << LMajor << QString() << false;
      QTest::addRow("version %d, a comment alone", LMajor) << LMajor << QStringLiteral("  \n/* every document */") << true;
      QTest::addRow("version %d, no query member", LMajor) << LMajor << QStringLiteral(R"({"size": 1})") << true;
      QTest::addRow("version %d, empty query", LMajor) << LMajor << QStringLiteral("{\n  \"query\": { }\n}") << false;
    }
  }
  void DeleteByQueryNeedsAQuery()
  {
    QFETCH(int, Major);
    QFETCH(QString, Typed);
    QFETCH(bool, Enter);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    LCluster.ClearRequests();

    TTypedQuery::TOutcome LOutcome;
    LDialogs.ModalAnswers.push_back(TypeQuery(LDialogs, Typed, {.Enter = Enter, .Outcome = &LOutcome}));
    LDialogs.MessageAnswers.push_back(mrYes); // were the deletion asked about
    QTest::mouseClick(ButtonOf(LWindow.get(), "btnDeleteQuery"), Qt::LeftButton);

    QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(3));
    QVERIFY(RequestsTo(LCluster, QStringLiteral("/_delete_by_query")).empty());
    QVERIFY(LOutcome.StayedOpen);
    QCOMPARE(LOutcome.Shown, Typed);
    QCOMPARE(LOutcome.Told, QStringList{QStringLiteral(
                                "Delete By Query needs a query: one JSON object with a \"query\" member that is not "
                                "empty. Without one, a server of version 5 deletes every document of the index.\n"
                                "Nothing was sent.")});
    QCOMPARE(LDialogs.Messages.size(), 1);
    QCOMPARE(LDialogs.UnexpectedModals, 0);
  }

  // Documents someone else changes while the deletion runs are not deleted:
  // with "conflicts=proceed" the server counts them and goes on, and the
  // log page says how many were deleted (none, though two matched) and how
  // many were left; without it the server stops at the first (409) and
  // that document and the server's reason are told.
  void DeleteByQueryTellsVersionConflicts_data()
  {
    QTest::addColumn<bool>("Proceed");
    QTest::newRow("going on past them") << true;
    QTest::newRow("stopping at the first") << false;
  }
  void DeleteByQueryTellsVersionConflicts()
  {
    QFETCH(bool, Proceed);
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster,
                                   [](TTestCluster& ACluster)
                                   {
                                     FillCluster(ACluster);
                                     ACluster.State().FindIndex(u"logs")->ChangingDocuments = {QStringLiteral("1"),
                                                                                               QStringLiteral("3")};
                                   });
    Select(LWindow.get(), QStringLiteral("logs"));
    LDialogs.ModalAnswers.push_back(TypeQuery(
        LDialogs, QStringLiteral(R"({"query": {"term": {"level": "info"}}})"),
        {.Resource = QStringLiteral("logs/_delete_by_query?wait_for_completion=true") +
                     (Proceed ? QStringLiteral("&conflicts=proceed") : QString())}));
    LDialogs.MessageAnswers.push_back(mrYes);
    QTest::mouseClick(ButtonOf(LWindow.get(), "btnDeleteQuery"), Qt::LeftButton);

    QCOMPARE(LDialogs.Messages.size(), 2);
    QCOMPARE(LDialogs.Messages[1].Type, TMsgDlgType::mtError);
    if (Proceed)
    {
      QCOMPARE(LDialogs.Messages[1].Text, QStringLiteral("Delete By Query did not delete every matching document:\n"
                                                         "2 document(s) not deleted: version conflict"));
      QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" INFO  - Delete By Query on logs: 0 document(s) deleted")));
      QCOMPARE(LogLinesWith(LWindow.get(), QStringLiteral("Error in POST: ")).size(), 1);
      QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" ERROR - Error in POST: 2 document(s) not deleted: version conflict")));
    }
    else
    {
      QVERIFY2(LDialogs.Messages[1].Text.startsWith(
                   QStringLiteral("Delete By Query failed: HTTP/1.1 409 Conflict: 0 document(s) deleted, 1 failure(s):\n"
                                  "logs/1: [1]: version conflict, ")),
               qPrintable(LDialogs.Messages[1].Text));
      QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" ERROR - Error in POST: HTTP/1.1 409 Conflict: 0 document(s) deleted")));
    }
    QVERIFY(LogLinesWith(LWindow.get(), QStringLiteral("no document matched")).isEmpty());
    QCOMPARE(LCluster.State().FindIndex(u"logs")->Documents.size(), std::size_t(3));
  }

  // ---- Delete Selected -----------------------------------------------------------

  void DeleteSelectedAsksFirstAndWaitsForTheRefresh_data() { AddVersions(); }
  void DeleteSelectedAsksFirstAndWaitsForTheRefresh()
  {
    QFETCH(int, Major);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    SelectResults(LWindow.get(), {QStringLiteral("3"), QStringLiteral("1")});

    // No: nothing is sent.
    LCluster.ClearRequests();
    LDialogs.MessageAnswers.push_back(mrNo);
    Trigger(LWindow.get(), "ppmiDeleteDocuments");
    QCOMPARE(LDialogs.MessageTexts(), QStringList{QStringLiteral("Delete 2 selected document(s)?")});
    QCOMPARE(LDialogs.Messages[0].Buttons, TMsgDlgButtons::mbYesNo);
    QCOMPARE(LCluster.RequestCount(), 0);

    // Yes: one bulk request in the order of the selection, answered once the
    // deletions are visible; then the page is searched again.
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "ppmiDeleteDocuments");
    const auto LBulks = RequestsTo(LCluster, QStringLiteral("/_bulk"));
    QCOMPARE(LBulks.size(), std::size_t(1));
    QCOMPARE(LBulks[0].Path, QStringLiteral("/_bulk"));
    QCOMPARE(LBulks[0].Query, QStringLiteral("refresh=wait_for"));
    const QString LType = Major >= 7 ? QString() : QStringLiteral(", \"_type\" : \"doc\"");
    QCOMPARE(QString::fromUtf8(LBulks[0].Body),
             QStringLiteral("{ \"delete\" : { \"_index\" : \"logs\"") + LType + QStringLiteral(", \"_id\" : \"3\" } } \r\n") +
                 QStringLiteral("{ \"delete\" : { \"_index\" : \"logs\"") + LType + QStringLiteral(", \"_id\" : \"1\" } } \r\n"));
    QCOMPARE(ResultIDs(LWindow.get()), QStringList{QStringLiteral("2")});
    QCOMPARE(LDialogs.Messages.size(), 2); // no error
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" INFO  - Delete ") + LCluster.BaseURL() + QStringLiteral("/_bulk?refresh=wait_for")));
  }

  // The hit whose document is shown is a selected one, also once a dialog has
  // closed and the grid has the focus again, so Delete Selected acts on it.
  void ShownHitStaysSelectedAfterADialog()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    LWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(LWindow.get()));
    Select(LWindow.get(), QStringLiteral("logs"));
    ClickTab(Control<QTabWidget>(LWindow.get(), "pcIndex"), 3);
    QTableView* LResults = Results(LWindow.get());
    ClickRow(LResults, 1);
    QVERIFY(LResults->hasFocus());

    // A query through the dialog, shown and closed as the user does it.
    LDialogs.ModalAnswers.push_back(
        [](QDialog* ADialog)
        {
          ADialog->show();
          ADialog->activateWindow();
          QVERIFY(QTest::qWaitForWindowActive(ADialog));
          AnswerQuery(QStringLiteral(R"({"query":{"match_all":{}}})"))(ADialog);
          ADialog->hide();
        });
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(ResultIDs(LWindow.get()).size(), 3);
    // Back in the main window, the grid has the focus again and a current row.
    LWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(LWindow.get()));
    QVERIFY(LResults->hasFocus());
    QTRY_VERIFY(LResults->currentIndex().isValid());
    const int LRow = LResults->currentIndex().row();
    QTRY_COMPARE(LResults->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(LResults->selectionModel()->selectedRows().first().row(), LRow);
    const QString LShownId = LResults->model()->index(LRow, TResultGridDataSource::colResultsID).data().toString();
    QVERIFY(Document(LWindow.get())->model()->rowCount() > 0);

    // The keyboard moves on: the new current row is the selected one.
    QTest::keyClick(LResults, Qt::Key_Down);
    QCOMPARE(LResults->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(LResults->selectionModel()->selectedRows().first().row(), LResults->currentIndex().row());
    // Back up, and Delete Selected deletes the hit shown.
    QTest::keyClick(LResults, Qt::Key_Up);
    QCOMPARE(LResults->currentIndex().row(), LRow);
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "ppmiDeleteDocuments");
    const auto LBulks = RequestsTo(LCluster, QStringLiteral("/_bulk"));
    QCOMPARE(LBulks.size(), std::size_t(1));
    QCOMPARE(QString::fromUtf8(LBulks[0].Body).count(QStringLiteral("\"delete\"")), 1);
    QVERIFY2(QString::fromUtf8(LBulks[0].Body).contains(QStringLiteral("\"_id\" : \"%1\"").arg(LShownId)),
             LBulks[0].Body.constData());

    // Ctrl+click takes the last selected row away: no current row, no document.
    ClickRow(LResults, 0);
    ClickRow(LResults, 0, Qt::ControlModifier);
    QVERIFY(!LResults->selectionModel()->hasSelection());
    QVERIFY(!LResults->currentIndex().isValid());
    QCOMPARE(Document(LWindow.get())->model()->rowCount(), 0);
  }

  void DeleteSelectedThroughAnAliasReportsRefusedItems()
  {
    TTestCluster LCluster(8);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("all-logs"));

    // A query result, so the refresh runs the query again.
    LDialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"term":{"level":"info"}}})")));
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(ResultIDs(LWindow.get()).size(), 4);
    SelectResults(LWindow.get(), {QStringLiteral("1"), QStringLiteral("a2")});
    // The "audit" index goes away before the deletion reaches it.
    {
      auto LLock = LCluster.State().Lock();
      LCluster.State().FindIndex(u"audit")->Name = QStringLiteral("audit-moved");
    }
    LCluster.ClearRequests();
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "ppmiDeleteDocuments");

    // Each hit is deleted from its own index, not from the alias.
    const auto LBulks = RequestsTo(LCluster, QStringLiteral("/_bulk"));
    QCOMPARE(LBulks.size(), std::size_t(1));
    QCOMPARE(QString::fromUtf8(LBulks[0].Body),
             QStringLiteral("{ \"delete\" : { \"_index\" : \"logs\", \"_id\" : \"1\" } } \r\n"
                            "{ \"delete\" : { \"_index\" : \"audit\", \"_id\" : \"a2\" } } \r\n"));
    QCOMPARE(LDialogs.Messages.size(), 2);
    QCOMPARE(LDialogs.Messages[1].Type, TMsgDlgType::mtError);
    QCOMPARE(LDialogs.Messages[1].Text,
             QStringLiteral("1 of 2 document(s) could not be deleted:\naudit/a2: no such index [audit]"));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" ERROR - Error in bulk delete: audit/a2: no such index [audit]")));

    // The refresh ran the query again without a size.
    const auto LSearches = RequestsTo(LCluster, QStringLiteral("/_search"));
    QCOMPARE(LSearches.back().Method, QStringLiteral("POST"));
    QCOMPARE(LSearches.back().Path, QStringLiteral("/all-logs/_search"));
    QVERIFY(LSearches.back().Query.isEmpty());
    QVERIFY(QueryApplied(LWindow.get()));
  }

  void DeleteSelectedWholeFailureIsShown()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    ClickRow(Results(LWindow.get()), 0);
    TTestFault LFault;
    LFault.PathPrefix = QStringLiteral("/_bulk");
    LFault.Status = 403;
    LFault.Reason = QStringLiteral("action [indices:data/write/bulk] is unauthorized");
    LCluster.AddFault(LFault);
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "ppmiDeleteDocuments");
    QCOMPARE(LDialogs.Messages.size(), 2);
    QVERIFY2(LDialogs.Messages[1].Text.startsWith(QStringLiteral("Delete Selected failed: ")), qPrintable(LDialogs.Messages[1].Text));
    QVERIFY(LDialogs.Messages[1].Text.endsWith(QStringLiteral(": action [indices:data/write/bulk] is unauthorized")));
    QCOMPARE(ResultIDs(LWindow.get()).size(), 3);
  }

  // Delete Selected after the index was deleted behind the program's back:
  // before 6 the server answers the item "not found" (without an error) and
  // makes the index again, empty; from 6 on it refuses the item and makes
  // nothing. Either way the user is told that the document was not deleted.
  void DeleteSelectedOfAnIndexThatNoLongerExists_data()
  {
    QTest::addColumn<int>("Major");
    QTest::addColumn<QString>("Reason");
    QTest::addRow("1.x") << 1 << "not found";
    QTest::addRow("2.x") << 2 << "not found";
    QTest::addRow("5.x") << 5 << "not found";
    QTest::addRow("6.x") << 6 << "no such index";
    QTest::addRow("7.x") << 7 << "no such index [logs]";
    QTest::addRow("8.x") << 8 << "no such index [logs]";
  }
  void DeleteSelectedOfAnIndexThatNoLongerExists()
  {
    QFETCH(int, Major);
    QFETCH(QString, Reason);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    ClickRow(Results(LWindow.get()), ResultIDs(LWindow.get()).indexOf(QStringLiteral("1")));
    {
      auto LLock = LCluster.State().Lock();
      QVERIFY(LCluster.State().RemoveIndex(u"logs"));
    }
    LDialogs.MessageAnswers.push_back(mrYes);
    Trigger(LWindow.get(), "ppmiDeleteDocuments");
    QCOMPARE(RequestsTo(LCluster, QStringLiteral("/_bulk")).back().Status, 200);
    QCOMPARE(LDialogs.MessageTexts().value(1), QStringLiteral("1 of 1 document(s) could not be deleted:\nlogs/1: ") + Reason);
    QCOMPARE(LDialogs.Messages.value(1).Type, TMsgDlgType::mtError);
    QCOMPARE(LDialogs.Messages.size(), 2);
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" ERROR - Error in bulk delete: logs/1: ") + Reason));
    auto LLock = LCluster.State().Lock();
    const TTestIndex* LMadeAgain = LCluster.State().FindIndex(u"logs");
    QCOMPARE(LMadeAgain != nullptr, Major <= 5);
    if (LMadeAgain)
      QVERIFY(LMadeAgain->Documents.empty());
  }

  // A search of an index closed after the tree was loaded (straight, or
  // through an alias over it) names the closed index from the server's
  // answer and points to Refresh, on the page and from Find Documents.
  void SearchOfAnIndexClosedSinceTheTreeWasLoaded_data()
  {
    QTest::addColumn<int>("Major");
    QTest::addColumn<QString>("Node");
    for (const int LMajor : {1, 2, 5, 6, 7, 8})
      for (const char* LNode : {"logs", "all-logs"})
        QTest::addRow("%d.x %s", LMajor, LNode) << LMajor << QString::fromLatin1(LNode);
  }
  void SearchOfAnIndexClosedSinceTheTreeWasLoaded()
  {
    QFETCH(int, Major);
    QFETCH(QString, Node);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    {
      auto LLock = LCluster.State().Lock();
      LCluster.State().FindIndex(u"logs")->Open = false;
    }
    const QString LTold = QStringLiteral(": index logs is closed: its documents cannot be searched until it is opened "
                                         "(Refresh rebuilds the tree as the cluster is now)");
    Select(LWindow.get(), Node);
    const QString LStatus = Major <= 5 ? QStringLiteral("403 Forbidden") : QStringLiteral("400 Bad Request");
    auto* LNotice = Control<QLabel>(LWindow.get(), "lbPageNotice");
    QVERIFY(LNotice->isVisible());
    QVERIFY2(LNotice->text().startsWith(QStringLiteral("Could not search the documents of %1 of cluster ").arg(Node)), qPrintable(LNotice->text()));
    QVERIFY2(LNotice->text().endsWith(LStatus + LTold), qPrintable(LNotice->text()));
    QCOMPARE(LDialogs.Messages.size(), 0);

    LDialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"match_all":{}}})")));
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(LDialogs.Messages.size(), 1);
    QVERIFY2(LDialogs.Messages[0].Text.endsWith(LStatus + LTold), qPrintable(LDialogs.Messages[0].Text));
  }

  // ---- filter, copy, export ------------------------------------------------------

  void FilterResultsUsingValue_data() { AddVersions(); }
  void FilterResultsUsingValue()
  {
    QFETCH(int, Major);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    SelectDocumentProperty(LWindow.get(), QStringLiteral("1"), QStringLiteral("level"));
    LCluster.ClearRequests();

    QString LProposed;
    QString LShown;
    LDialogs.ModalAnswers.push_back(
        AnswerQuery(QString(), {.CountItem = 1, .ProposedResource = &LProposed, .ShownText = &LShown}));
    Trigger(LWindow.get(), "ppmiFilterResults");
    QCOMPARE(LProposed, LogsPath(Major).mid(1) + QStringLiteral("/_search"));
    QCOMPARE(LShown, QStringLiteral("{\n"
                                    "  \"query\": { \n"
                                    "    \"constant_score\": { \n"
                                    "      \"filter\": {\n"
                                    "        \"match_phrase\": {\n"
                                    "          \"level\": \"info\"\n"
                                    "        }\n"
                                    "      }\n"
                                    "    }\n"
                                    "  } \n"
                                    "}\n"));
    // No size parameter is added, whatever the count.
    const auto LSearches = RequestsTo(LCluster, QStringLiteral("/_search"));
    QCOMPARE(LSearches.size(), std::size_t(1));
    QCOMPARE(LSearches[0].Method, QStringLiteral("POST"));
    QVERIFY(LSearches[0].Query.isEmpty());
    QVERIFY(TJsonValue::ParseObject(LSearches[0].Body).FindPath({u"query", u"constant_score", u"filter", u"match_phrase"}));
    QCOMPARE(ResultIDs(LWindow.get()), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QVERIFY(QueryApplied(LWindow.get()));
    QVERIFY(LDialogs.Messages.isEmpty());
  }

  void CopyValueToClipboard()
  {
    TTestCluster LCluster(7);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Trigger(LWindow.get(), "ppmiCopy"); // no document row selected: nothing
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    SelectDocumentProperty(LWindow.get(), QStringLiteral("2"), QStringLiteral("message"));
    Trigger(LWindow.get(), "ppmiCopy");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("disk full"));
  }

  void ExportWritesTheHitsAsAJsonArray()
  {
    TTestCluster LCluster(7);
    LCluster.Start();
    TTestClusterState& LState = LCluster.State();
    LState.AddIndex(QStringLiteral("shop"));
    LState.SetMapping(u"shop", QString(), TJsonValue::ParseObject(QStringLiteral(R"({"properties":{}})")));
    LState.AddDocument(u"shop", TTestDocument{QStringLiteral("1"), QString(),
                                              TJsonValue::ParseObject(QStringLiteral(
                                                  "{\"name\":\"Caf\u00e9 \\\"\u00d6\\\"\",\"price\":1.50,\"tags\":[\"a\",\"b\"],\"stock\":{\"n\":3,\"ok\":true},\"note\":null,\"empty\":{}}"))});
    LState.AddDocument(u"shop", TTestDocument{QStringLiteral("2"), QString(), TJsonValue::ParseObject(QStringLiteral(R"({"name":"x"})"))});
    TTestDialogs LDialogs;
    auto LWindow = StartConnectedTo(LDialogs, LCluster.BaseURL());
    Select(LWindow.get(), QStringLiteral("shop"));
    QCOMPARE(ResultIDs(LWindow.get()).size(), 2);

    QTemporaryDir LFolder;
    const QString LFileName = LFolder.filePath(QStringLiteral("hits.json"));
    // Cancel writes nothing.
    Trigger(LWindow.get(), "ppmiExportQuery");
    QVERIFY(!QFile::exists(LFileName));
    QVERIFY(LDialogs.Messages.isEmpty());

    LDialogs.FileAnswers.push_back(LFileName);
    Trigger(LWindow.get(), "ppmiExportQuery");
    QCOMPARE(LDialogs.FileDialogs.back().DefaultSuffix, QStringLiteral("json"));
    QCOMPARE(LDialogs.FileDialogs.back().NameFilters,
             (QStringList{QStringLiteral("Json Files (*.json)"), QStringLiteral("All Files (*.*)")}));
    QCOMPARE(LDialogs.MessageTexts(), QStringList{QStringLiteral("Exported 2 record(s)")});
    QCOMPARE(LDialogs.Messages[0].Type, TMsgDlgType::mtInformation);

    QFile LFile(LFileName);
    QVERIFY(LFile.open(QIODevice::ReadOnly));
    const QByteArray LExpected = QByteArrayLiteral("[{\r\n"
                                                   "    \"name\": \"Caf\xC3\xA9 \\\"\xC3\x96\\\"\",\r\n"
                                                   "    \"price\": 1.50,\r\n"
                                                   "    \"tags\": [\r\n"
                                                   "        \"a\",\r\n"
                                                   "        \"b\"\r\n"
                                                   "    ],\r\n"
                                                   "    \"stock\": {\r\n"
                                                   "        \"n\": 3,\r\n"
                                                   "        \"ok\": true\r\n"
                                                   "    },\r\n"
                                                   "    \"note\": null,\r\n"
                                                   "    \"empty\": {\r\n"
                                                   "    }\r\n"
                                                   "},{\r\n"
                                                   "    \"name\": \"x\"\r\n"
                                                   "}]");
    QCOMPARE(LFile.readAll(), LExpected);
  }

  // ---- failures ------------------------------------------------------------------

  void FailedSearchShowsTheServerReason_data() { AddVersions(); }
  void FailedSearchShowsTheServerReason()
  {
    QFETCH(int, Major);
    TTestCluster LCluster(Major);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);

    // The plain search: the reason goes to the log; the page stays as it was.
    TTestFault LFault;
    LFault.PathPrefix = LogsPath(Major) + QStringLiteral("/_search");
    LFault.Status = 503;
    LFault.ErrorType = QStringLiteral("search_phase_execution_exception");
    LFault.Reason = QStringLiteral("all shards failed for the test");
    LCluster.AddFault(LFault);
    Select(LWindow.get(), QStringLiteral("logs"));
    QVERIFY(WaitForLog(LWindow.get(), QStringLiteral(" ERROR - HTTP/1.1 503 Service Unavailable: all shards failed for the test")));
    QCOMPARE(Results(LWindow.get())->model()->rowCount(), 0);
    QVERIFY(LDialogs.Messages.isEmpty());

    // A query the server cannot run: its reason is shown, grids emptied.
    Trigger(LWindow.get(), "ppmi100");
    QCOMPARE(ResultIDs(LWindow.get()).size(), 3);
    LDialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"no_such_query":{}}})")));
    Trigger(LWindow.get(), "btnFind");
    QCOMPARE(LDialogs.Messages.size(), 1);
    QCOMPARE(LDialogs.Messages[0].Type, TMsgDlgType::mtError);
    QCOMPARE(LDialogs.Messages[0].Text, Major >= 7 ? QStringLiteral("HTTP/1.1 400 Bad Request: unknown query [no_such_query]")
                                                   : QStringLiteral("HTTP/1.1 400 Bad Request: no [query] registered for [no_such_query]"));
    QCOMPARE(Results(LWindow.get())->model()->rowCount(), 0);
    QVERIFY(Hits(LWindow.get()).isEmpty());
  }

  // ---- requests and texts ----------------------------------------------------------

  void ResourcesAndBodies()
  {
    // Names from the cluster are one path segment each.
    QCOMPARE(TDocumentSearch::PlainSearchResource(QStringLiteral("a b/c"), QStringLiteral("t?x"), true, 10, 6),
             QStringLiteral("a%20b%2Fc/t%3Fx/_search?q=*:*&size=10"));
    QCOMPARE(TDocumentSearch::PlainSearchResource(QStringLiteral("logs"), QStringLiteral("_default"), false, 25, 7),
             QStringLiteral("logs/_search?q=*:*&size=25&stored_fields=*"));
    QCOMPARE(TDocumentSearch::SearchResource(QStringLiteral("logs"), QString(), true, 5), QStringLiteral("logs/_search"));
    QCOMPARE(TDocumentSearch::DeleteByQueryResource(QStringLiteral("a#b"), QStringLiteral("doc"), 5),
             QStringLiteral("a%23b/doc/_delete_by_query?wait_for_completion=true"));
    // Delete By Query asks for the refresh where the version has the
    // parameter and the resource names none.
    const QList<std::tuple<QString, int, QString>> LDeleteSent{
        {QStringLiteral("logs/_delete_by_query?wait_for_completion=true"), 7,
         QStringLiteral("logs/_delete_by_query?wait_for_completion=true&refresh=true")},
        {QStringLiteral("logs/doc/_delete_by_query"), 5, QStringLiteral("logs/doc/_delete_by_query?refresh=true")},
        {QStringLiteral("logs/_delete_by_query?"), 8, QStringLiteral("logs/_delete_by_query?refresh=true")},
        {QStringLiteral("logs/_delete_by_query?refresh=false"), 8, QStringLiteral("logs/_delete_by_query?refresh=false")},
        {QStringLiteral("logs/_delete_by_query?conflicts=proceed&refresh"), 8,
         QStringLiteral("logs/_delete_by_query?conflicts=proceed&refresh")},
        {QStringLiteral("logs/_search?q=x"), 8, QStringLiteral("logs/_search?q=x")},
        {QStringLiteral("logs/doc/_delete_by_query?wait_for_completion=true"), 2,
         QStringLiteral("logs/doc/_delete_by_query?wait_for_completion=true")}};
    for (const auto& [LIn, LMajor, LOut] : LDeleteSent)
      QCOMPARE(TDocumentSearch::DeleteByQuerySent(LIn, LMajor), LOut);
    QCOMPARE(TDocumentSearch::BulkResource(2), QStringLiteral("_bulk?refresh=true"));
    QCOMPARE(TDocumentSearch::BulkResource(5), QStringLiteral("_bulk?refresh=wait_for"));

    const QList<QPair<QString, QString>> LSizes{
        {QStringLiteral("logs/doc/_search"), QStringLiteral("logs/doc/_search?size=100")},
        {QStringLiteral("logs/doc/_search?stored_fields=*"), QStringLiteral("logs/doc/_search?stored_fields=*&size=100")},
        {QStringLiteral("logs/_search?size=5"), QStringLiteral("logs/_search?size=5")}};
    for (const auto& [LIn, LOut] : LSizes)
      QCOMPARE(TDocumentSearch::WithSize(LIn, 100), LOut);

    TElasticSearchResult LHit;
    LHit.SetIndexName(QStringLiteral("logs"));
    LHit.SetID(QStringLiteral("a\"b\\c"));
    QCOMPARE(TDocumentSearch::BulkDeleteLine(LHit, QStringLiteral("doc"), 6),
             QStringLiteral("{ \"delete\" : { \"_index\" : \"logs\", \"_type\" : \"doc\", \"_id\" : \"a\\\"b\\\\c\" } } \r\n"));

    const QString LFilter = TDocumentSearch::FilterQueryText(QStringLiteral("p\"q"), QStringLiteral("C:\\dir \"x\""));
    QVERIFY(LFilter.contains(QStringLiteral("          \"p\\\"q\": \"C:\\\\dir \\\"x\\\"\"\r\n")));
    QCOMPARE(LFilter.count(QStringLiteral("\r\n")), 11);
    QVERIFY(TJsonValue::ParseObject(LFilter).FindPath({u"query", u"constant_score", u"filter", u"match_phrase"}));
    // 1.x takes the phrase as the constant score's query only.
    const QString LVersion1 = TDocumentSearch::FilterQueryText(QStringLiteral("p"), QStringLiteral("x"), 1);
    QCOMPARE(LVersion1.count(QStringLiteral("\r\n")), 11);
    QVERIFY(TJsonValue::ParseObject(LVersion1).FindPath({u"query", u"constant_score", u"query", u"match_phrase"}));
  }

  // Items of a bulk answer that deleted nothing are listed: refused ones
  // with their reason, a document already gone as not found (real servers
  // answer it with status 404 and no error: "result" "not_found" from 5 on,
  // "found" false before).
  void BulkItemsThatDeletedNothing()
  {
    const QString LAnswer = QStringLiteral(
        R"({"took":3,"errors":false,"items":[)"
        R"({"delete":{"_index":"logs","_id":"1","_version":2,"result":"deleted","status":200}},)"
        R"({"delete":{"_index":"logs","_id":"2","_version":1,"result":"not_found","status":404}},)"
        R"({"delete":{"_index":"old","_type":"doc","_id":"3","_version":1,"found":false,"status":404}},)"
        R"({"delete":{"_index":"old","_type":"doc","_id":"4","_version":2,"found":true,"status":200}},)"
        R"({"delete":{"_index":"ro","_id":"5","status":403,"error":{"type":"cluster_block_exception",)"
        R"("reason":"index [ro] blocked by: [FORBIDDEN/8/index write (api)];"}}}]})");
    QCOMPARE(TDocumentSearch::BulkItemErrors(LAnswer),
             (QStringList{QStringLiteral("logs/2: not found"), QStringLiteral("old/3: not found"),
                          QStringLiteral("ro/5: index [ro] blocked by: [FORBIDDEN/8/index write (api)];")}));
  }

  // A server that stops at a version conflict or a block answers 409 or
  // 403 with the whole delete-by-query answer: its count and failures are
  // told, not its JSON. One that went on past conflicts answers 200 with
  // their count, which is told too.
  void DeleteByQueryAnswersThatLeftDocuments()
  {
    const QString LConflict = QStringLiteral(
        R"({"took":4190,"timed_out":false,"total":12,"deleted":8,"batches":9,"version_conflicts":1,"failures":[)"
        R"({"index":"logs","type":"_doc","id":"d12","cause":{"type":"version_conflict_engine_exception",)"
        R"("reason":"[d12]: version conflict, required seqNo [11], primary term [1]. current document has seqNo [18] and primary term [1]",)"
        R"("shard":"0","index":"logs"},"status":409}]})");
    const EEndpointError LError(QStringLiteral("HTTP/1.1 409 Conflict"), 409, QStringLiteral("HTTP/1.1 409 Conflict"), LConflict);
    QCOMPARE(TDocumentSearch::DeleteByQueryFailureText(LError),
             QStringLiteral("HTTP/1.1 409 Conflict: 8 document(s) deleted, 1 failure(s):\n"
                            "logs/d12: [d12]: version conflict, required seqNo [11], primary term [1]. current document has "
                            "seqNo [18] and primary term [1]"));
    // An error body of the usual kind keeps the usual text.
    const EEndpointError LMissing(QStringLiteral("HTTP/1.1 404 Not Found"), 404, QStringLiteral("HTTP/1.1 404 Not Found"),
                                  QStringLiteral(R"({"error":{"type":"index_not_found_exception","reason":"no such index [logs]"},"status":404})"));
    QCOMPARE(TDocumentSearch::DeleteByQueryFailureText(LMissing), QStringLiteral("HTTP/1.1 404 Not Found: no such index [logs]"));

    QCOMPARE(TDocumentSearch::DeleteByQueryLeftOver(QStringLiteral(R"({"total":5,"deleted":3,"version_conflicts":2,"failures":[]})")),
             QStringList{QStringLiteral("2 document(s) not deleted: version conflict")});
    QCOMPARE(TDocumentSearch::DeleteByQueryLeftOver(QStringLiteral(R"({"total":4,"deleted":3,"version_conflicts":1,"failures":[]})")),
             QStringList{QStringLiteral("1 document(s) not deleted: version conflict")});
    QCOMPARE(TDocumentSearch::DeleteByQueryLeftOver(QStringLiteral(R"({"total":3,"deleted":3,"version_conflicts":0,"failures":[]})")),
             QStringList());
    QCOMPARE(TDocumentSearch::DeleteByQueryLeftOver(QStringLiteral("not json")), QStringList());
  }

  // Before version 5 there is no "_delete_by_query": the command says so and
  // sends nothing (a 2.x or 1.x server would index the query as a document
  // named "_delete_by_query" and answer "created").
  void DeleteByQueryBeforeVersionFiveSendsNothing()
  {
    TTestCluster LCluster(2);
    TTestDialogs LDialogs;
    auto LWindow = StartAndConnect(LDialogs, LCluster, FillCluster);
    Select(LWindow.get(), QStringLiteral("logs"));
    LCluster.ClearRequests();
    Trigger(LWindow.get(), "btnDeleteQuery");
    QCOMPARE(LDialogs.MessageTexts(),
             QStringList{QStringLiteral("Delete By Query needs Elasticsearch 5.0 or later; the cluster at ") +
                         LCluster.BaseURL() + QStringLiteral(" runs version ") + LCluster.State().EffectiveVersionNumber() +
                         QLatin1Char('.')});
    QCOMPARE(LDialogs.Messages[0].Type, TMsgDlgType::mtError);
    QCOMPARE(LDialogs.UnexpectedModals, 0);
    QCOMPARE(LCluster.RequestCount(), 0);
  }

  void ServerReasons()
  {
    const QList<QPair<QString, QString>> LCases{
        {QStringLiteral(R"({"error":{"root_cause":[],"type":"x","reason":"bad thing"},"status":400})"), QStringLiteral("bad thing")},
        {QStringLiteral(R"({"error":"IndexMissingException[[logs] missing]","status":404})"),
         QStringLiteral("IndexMissingException[[logs] missing]")},
        {QStringLiteral("<html>\r\nBad Gateway</html>"), QStringLiteral("<html> Bad Gateway</html>")},
        {QString(), QString()}};
    for (const auto& [LBody, LReason] : LCases)
      QCOMPARE(TDocumentSearch::ServerReason(LBody), LReason);
    QCOMPARE(TDocumentSearch::WithReason(QStringLiteral("HTTP/1.1 500"), QString()), QStringLiteral("HTTP/1.1 500"));
  }
};

QTEST_MAIN(TDocumentSearchTest)
#include "test_documentsearch.moc"
