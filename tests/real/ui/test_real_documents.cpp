// The main window's "Query" page against a real node, driven as a user
// does: the first page of an index and of an alias, "Get 100" and "Get All",
// Find Documents, Filter Results Using Value, Delete Selected and Delete By
// Query with what the node then holds and what the page then lists, the
// node's refusals told plainly (documents already gone, a closed or
// read-only index), and the export of the hits.

#include "RealUiHelper.h"

#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/tools/History.h"
#include "ui/tools/QueryForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>

namespace
{
// The document grid as "name=value" lines, sorted.
QStringList DocumentRows(TfmMain* AWindow)
{
  QStringList Rows;
  const QAbstractItemModel* Model = Document(AWindow)->model();
  for (int I = 0; Model && I < Model->rowCount(); ++I)
    Rows.append(Model->index(I, TDocumentGridDataSource::colDocumentFieldName).data().toString() + QLatin1Char('=') +
                Model->index(I, TDocumentGridDataSource::colDocumentFieldValue).data().toString());
  Rows.sort();
  return Rows;
}

QStringList Ids(std::initializer_list<int> ANumbers)
{
  QStringList Result;
  for (const int Number : ANumbers)
    Result.append(QStringLiteral("d%1").arg(Number, 2, 10, QLatin1Char('0')));
  return Result;
}

QStringList Without(QStringList AIds, const QStringList& AGone)
{
  for (const QString& Id : AGone)
    AIds.removeAll(Id);
  return AIds;
}

const QString ErrorQuery = QStringLiteral(R"({"query":{"term":{"level":"error"}}})");
} // namespace

class TRealDocumentsTest : public TRealWindowCase
{
  Q_OBJECT

public:
  TRealDocumentsTest() : TRealWindowCase(QStringLiteral("cvui-docs-")) {}

private:
  // "logs": d01 .. d15 (d03, d07 and d11 at level "error", the others at
  // "info"); "audit": a1, a2; the alias "all" over both.
  QStringList FAll = Ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

  bool Seed()
  {
    const QString Properties = QStringLiteral(R"({"message":{"type":"text"},"level":{"type":"keyword"}})");
    if (!CreateIndex(Own(QStringLiteral("logs")), Properties) || !CreateIndex(Own(QStringLiteral("audit")), Properties))
      return false;
    QList<QPair<QString, QString>> Logs;
    for (const QString& Id : FAll)
    {
      const bool Error = Id == QLatin1String("d03") || Id == QLatin1String("d07") || Id == QLatin1String("d11");
      Logs.append({Id, QStringLiteral(R"({"message":"event %1","level":"%2"})")
                           .arg(Id, Error ? QStringLiteral("error") : QStringLiteral("info"))});
    }
    return AddDocuments(Own(QStringLiteral("logs")), Logs) &&
           AddDocuments(Own(QStringLiteral("audit")), {{QStringLiteral("a1"), QStringLiteral(R"({"message":"login","level":"info"})")},
                                                       {QStringLiteral("a2"), QStringLiteral(R"({"message":"logout","level":"info"})")}}) &&
           AddAlias(Own(QStringLiteral("all")), {Own(QStringLiteral("logs")), Own(QStringLiteral("audit"))}) && Watched();
  }

  // From here on the proxy shows the program's requests only.
  bool Watched()
  {
    Proxy().Clear();
    return true;
  }

  QModelIndex Item(TfmMain* AWindow, const QString& AName) { return Child(ClusterNode(AWindow), Own(AName)); }

  // The path of the documents of "logs" in this version: typed before 7.
  QString LogsPath() const
  {
    return QLatin1Char('/') + Own(QStringLiteral("logs")) + (Major() >= 7 ? QString() : QStringLiteral("/doc"));
  }

  QStringList NodeIds() { return RealUi::DocumentIds(Http(), Own(QStringLiteral("logs"))); }

  // What the node offers for Delete By Query: nothing before version 5; a
  // distribution without the reindex module answers "no handler found".
  enum class TDeleteByQuery
  {
    NotInVersion,
    Missing,
    Available
  };
  TDeleteByQuery DeleteByQueryOfTheNode()
  {
    if (Major() < 5)
      return TDeleteByQuery::NotInVersion;
    const TRealAnswer Probe = Http().Send(QStringLiteral("POST"), Own(QStringLiteral("logs")) + QStringLiteral("/_delete_by_query"),
                                          QByteArrayLiteral(R"({"query":{"match_none":{}}})"));
    if (Probe.Ok())
      return TDeleteByQuery::Available;
    qInfo("the node has no delete by query: %s", qPrintable(Probe.Describe()));
    return TDeleteByQuery::Missing;
  }

  // Where the node has no delete by query, what is wrong with what the user
  // was told and what the node then holds: the user must be told so plainly,
  // and no document may be indexed in place of the deletion. Empty when all
  // is well.
  QString NoDeleteByQueryProblem(TDeleteByQuery AKind, const TTestDialogs& ADialogs)
  {
    const QString Text = ADialogs.Messages.isEmpty() ? QString() : ADialogs.Messages.last().Text;
    qInfo("no delete by query here; the user is told: %s", qPrintable(Text));
    if (AKind == TDeleteByQuery::NotInVersion &&
        !Text.startsWith(QStringLiteral("Delete By Query needs Elasticsearch 5.0 or later")))
      return QStringLiteral("told: ") + Text;
    if (AKind == TDeleteByQuery::NotInVersion && !Proxy().Sent(QStringLiteral("_delete_by_query")).isEmpty())
      return QStringLiteral("sent: ") + Proxy().Sent(QStringLiteral("_delete_by_query")).join(u' ');
    if (AKind == TDeleteByQuery::Missing &&
        !(Text.startsWith(QStringLiteral("Delete By Query failed: ")) && Text.contains(QStringLiteral("no handler found"))))
      return QStringLiteral("told: ") + Text;
    if (NodeIds().contains(QStringLiteral("_delete_by_query")))
      return QStringLiteral("a document \"_delete_by_query\" was indexed");
    return QString();
  }

private Q_SLOTS:
  // Selecting the index shows its first ten documents and a clicked hit's
  // values; "Get 100" and "Get All" show all fifteen; an alias pages over
  // both of its indices.
  void PagesOfAnIndexAndOfAnAlias()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    Proxy().Clear();

    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    QCOMPARE(Proxy().Sent(QStringLiteral("/_search")),
             QStringList{QStringLiteral("GET ") + LogsPath() + QStringLiteral("/_search?q=*:*&size=10")});
    QCOMPARE(Proxy().Last(QStringLiteral("/_search"))->Status, 200);
    QCOMPARE(ResultIDs(Window.get()).size(), 10);
    QCOMPARE(Hits(Window.get()), QStringLiteral("15 (showing 10)"));
    const QString Shown = Sorted(ResultIDs(Window.get())).first();
    ClickRow(Results(Window.get()), ResultRowOf(Window.get(), Shown));
    QCOMPARE(DocumentRows(Window.get()),
             (QStringList{QStringLiteral("level=") + (Shown == QLatin1String("d03") ? QStringLiteral("error") : QStringLiteral("info")),
                          QStringLiteral("message=event ") + Shown}));

    Trigger(Window.get(), "ppmi100");
    QCOMPARE(Proxy().Sent(QStringLiteral("/_search")).last(),
             QStringLiteral("GET ") + LogsPath() + QStringLiteral("/_search?q=*:*&size=100"));
    QCOMPARE(Sorted(ResultIDs(Window.get())), FAll);
    QCOMPARE(Hits(Window.get()), QStringLiteral("15 (showing 15)"));
    Trigger(Window.get(), "ppmiAll");
    QCOMPARE(Proxy().Sent(QStringLiteral("/_search")).last(),
             QStringLiteral("GET ") + LogsPath() + QStringLiteral("/_search?q=*:*&size=15"));
    QCOMPARE(Sorted(ResultIDs(Window.get())), FAll);

    // The alias: its first page, then all of both indices.
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("all")));
    QCOMPARE(Hits(Window.get()), QStringLiteral("17 (showing 10)"));
    Trigger(Window.get(), "ppmiAll");
    QCOMPARE(Sorted(ResultIDs(Window.get())), QStringList({QStringLiteral("a1"), QStringLiteral("a2")}) + FAll);
    QCOMPARE(Hits(Window.get()), QStringLiteral("17 (showing 17)"));
    QCOMPARE(Dialogs.Messages.size(), 0);
    for (const TProxiedRequest& Request : Proxy().Requests())
      QVERIFY2(Request.Status == 200, qPrintable(Request.Line() + QStringLiteral(" answered ") + QString::number(Request.Status)));
  }

  // An index without "_source": the plain search asks for the stored fields
  // with the parameter the node knows ("fields" before 5, which ignores
  // "stored_fields"), and a clicked hit shows them.
  void DocumentsOfAnIndexWithoutSource()
  {
    const QString Name = Own(QStringLiteral("nosource"));
    const QString Properties = Major() < 5 ? QStringLiteral(R"({"name":{"type":"string","index":"not_analyzed","store":true},"n":{"type":"long"}})")
                                           : QStringLiteral(R"({"name":{"type":"keyword","store":true},"n":{"type":"long"}})");
    const QString Mapping = QStringLiteral(R"({"_source":{"enabled":false},"properties":%1})").arg(Properties);
    const QString Body =
        QStringLiteral(R"({"settings":{"number_of_shards":1,"number_of_replicas":0},"mappings":%1})")
            .arg(Major() >= 7 ? Mapping : QStringLiteral(R"({"%1":%2})").arg(RealUi::MappingType(Major()), Mapping));
    const TRealAnswer Created = Http().Send(QStringLiteral("PUT"), Name, Body.toUtf8());
    QVERIFY2(Created.Ok(), qPrintable(Created.Describe()));
    QVERIFY(AddDocuments(Name, {{QStringLiteral("n1"), QStringLiteral(R"({"name":"alpha","n":3})")}}));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    Proxy().Clear();

    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("nosource")));
    const QString Type = Major() >= 7 ? QString() : QLatin1Char('/') + RealUi::MappingType(Major());
    QCOMPARE(Proxy().Sent(QStringLiteral("/_search")),
             QStringList{QStringLiteral("GET /%1%2/_search?q=*:*&size=10&%3=*")
                             .arg(Name, Type, Major() < 5 ? QStringLiteral("fields") : QStringLiteral("stored_fields"))});
    QCOMPARE(Proxy().Last(QStringLiteral("/_search"))->Status, 200);
    QCOMPARE(ResultIDs(Window.get()), QStringList{QStringLiteral("n1")});
    ClickRow(Results(Window.get()), 0);
    QCOMPARE(DocumentRows(Window.get()), QStringList{QStringLiteral(R"(name=["alpha"])")});
    QCOMPARE(Dialogs.Messages.size(), 0);
  }

  // An index closed behind the program's back after the tree was loaded:
  // clicking it, or the alias over it, shows on the page which index the
  // node refused the search for, and that Refresh shows the cluster as it
  // is now; Find Documents tells the same.
  void SearchOfAnIndexClosedSinceTheTreeWasLoaded()
  {
    KeepNoRecording();
    QVERIFY(Seed());
    const QString Logs = Own(QStringLiteral("logs"));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    const TRealAnswer Closed = Http().Send(QStringLiteral("POST"), Logs + QStringLiteral("/_close"));
    QVERIFY2(Closed.Ok(), qPrintable(Closed.Describe()));
    const QString Told = QStringLiteral(": index %1 is closed: its documents cannot be searched until it is opened "
                                        "(Refresh rebuilds the tree as the cluster is now)")
                             .arg(Logs);
    auto* Notice = Control<QLabel>(Window.get(), "lbPageNotice");
    for (const QString& Name : {QStringLiteral("logs"), QStringLiteral("all")})
    {
      Proxy().Clear();
      ClickNode(Window.get(), Item(Window.get(), Name));
      const std::optional<TProxiedRequest> Search = Proxy().Last(QStringLiteral("/_search"));
      QVERIFY(Search);
      qInfo("%s: the node answered %d %s", qPrintable(Name), Search->Status, Search->Answer.constData());
      QCOMPARE(Search->Status, Major() <= 5 ? 403 : 400);
      QVERIFY(Notice->isVisible());
      qInfo("%s: the page says: %s", qPrintable(Name), qPrintable(Notice->text()));
      QVERIFY2(Notice->text().startsWith(QStringLiteral("Could not search the documents of %1 of cluster ").arg(Own(Name))),
               qPrintable(Notice->text()));
      QVERIFY2(Notice->text().endsWith(Told), qPrintable(Notice->text()));
    }
    Dialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"match_all":{}}})")));
    Trigger(Window.get(), "btnFind");
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages[0].Text.endsWith(Told), qPrintable(Dialogs.Messages[0].Text));
    QVERIFY(Http().Send(QStringLiteral("POST"), Logs + QStringLiteral("/_open")).Ok());
  }

  // Find Documents posts the query and shows what the node found; Filter
  // Results Using Value finds the documents with the clicked value.
  void FindDocumentsAndFilter()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    Proxy().Clear();

    QString Proposed;
    Dialogs.ModalAnswers.push_back(AnswerQuery(ErrorQuery, {.ProposedResource = &Proposed}));
    Trigger(Window.get(), "btnFind");
    QCOMPARE(Proposed, LogsPath().mid(1) + QStringLiteral("/_search"));
    const std::optional<TProxiedRequest> Find = Proxy().Last(QStringLiteral("/_search"));
    QVERIFY(Find);
    QCOMPARE(Find->Method, QStringLiteral("POST"));
    QVERIFY2(Find->Target.startsWith(LogsPath() + QStringLiteral("/_search?size=")), qPrintable(Find->Target));
    QCOMPARE(Find->ContentType, QStringLiteral("application/json"));
    QCOMPARE(Find->Status, 200);
    QCOMPARE(Sorted(ResultIDs(Window.get())), Ids({3, 7, 11}));
    QCOMPARE(Hits(Window.get()), QStringLiteral("3"));
    QVERIFY(Control<QCheckBox>(Window.get(), "ckbQueryApplied")->isChecked());

    // The message of d07 is a phrase only d07 has.
    SelectDocumentProperty(Window.get(), QStringLiteral("d07"), QStringLiteral("message"));
    Dialogs.ModalAnswers.push_back(AnswerQuery(QString()));
    Trigger(Window.get(), "ppmiFilterResults");
    QCOMPARE(Proxy().Last(QStringLiteral("/_search"))->Status, 200);
    QVERIFY(Proxy().Last(QStringLiteral("/_search"))->Body.contains("match_phrase"));
    QCOMPARE(Sorted(ResultIDs(Window.get())), Ids({7}));
    QCOMPARE(Dialogs.Messages.size(), 0);
  }

  // Delete Selected: the node no longer has the documents, and the page
  // searched again does not list them.
  void DeleteSelectedDeletesOnTheNode()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    Trigger(Window.get(), "ppmi100");
    SelectResults(Window.get(), Ids({2, 5}));
    Proxy().Clear();

    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteDocuments");
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("Delete 2 selected document(s)?")});
    const std::optional<TProxiedRequest> Bulk = Proxy().Last(QStringLiteral("/_bulk"));
    QVERIFY(Bulk);
    QCOMPARE(Bulk->Status, 200);
    QCOMPARE(NodeIds(), Without(FAll, Ids({2, 5})));
    // The refresh searched with the document count of the tree's last load.
    QCOMPARE(Proxy().Sent(QStringLiteral("/_search")).last(),
             QStringLiteral("GET ") + LogsPath() + QStringLiteral("/_search?q=*:*&size=15"));
    QCOMPARE(Sorted(ResultIDs(Window.get())), Without(FAll, Ids({2, 5})));
  }

  // What the node refuses or cannot find is told, document by document;
  // nothing that was not deleted passes for deleted.
  void DeleteSelectedTellsWhatWasNotDeleted_data()
  {
    QTest::addColumn<QString>("Change");
    QTest::addColumn<QString>("Told");
    QTest::addColumn<QStringList>("Left");
    QTest::newRow("one document already gone") << "gone" << "1 of 2 document(s) could not be deleted:\n%1/d04: not found"
                                                << Without(FAll, Ids({1, 4}));
    QTest::newRow("index closed") << "closed" << "2 of 2 document(s) could not be deleted:\n%1/d01: " << FAll;
    QTest::newRow("index read-only") << "read-only" << "2 of 2 document(s) could not be deleted:\n%1/d01: " << FAll;
    QTest::newRow("index gone") << "index gone" << "2 of 2 document(s) could not be deleted:\n%1/d01: " << QStringList();
  }
  void DeleteSelectedTellsWhatWasNotDeleted()
  {
    // The node is changed behind the program's back (and, for conflicts,
    // while it works): no replay can do the same.
    KeepNoRecording();
    QFETCH(QString, Change);
    QFETCH(QString, Told);
    QFETCH(QStringList, Left);
    QVERIFY(Seed());
    const QString Logs = Own(QStringLiteral("logs"));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    Trigger(Window.get(), "ppmi100");
    SelectResults(Window.get(), Ids({1, 4}));

    // Someone else changes the index after the page was loaded.
    TRealAnswer Changed;
    if (Change == QLatin1String("gone"))
      Changed = Http().Send(QStringLiteral("DELETE"), RealUi::DocumentPath(Major(), Logs, QStringLiteral("d04")) +
                                                          QStringLiteral("?refresh=true"));
    else if (Change == QLatin1String("closed"))
      Changed = Http().Send(QStringLiteral("POST"), Logs + QStringLiteral("/_close"));
    else if (Change == QLatin1String("read-only"))
      Changed = Http().Send(QStringLiteral("PUT"), Logs + QStringLiteral("/_settings"),
                            QByteArrayLiteral(R"({"index":{"blocks":{"write":true}}})"));
    else
      Changed = Http().Send(QStringLiteral("DELETE"), Logs);
    QVERIFY2(Changed.Ok(), qPrintable(Changed.Describe()));
    Proxy().Clear();

    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteDocuments");
    const std::optional<TProxiedRequest> Bulk = Proxy().Last(QStringLiteral("/_bulk"));
    QVERIFY(Bulk);
    qInfo("%s: the node answered %d %s", qPrintable(Change), Bulk->Status, Bulk->Answer.left(600).constData());
    QCOMPARE(Dialogs.Messages.size(), 2);
    const TTestDialogs::TMessage& Message = Dialogs.Messages[1];
    qInfo("%s: the user is told: %s", qPrintable(Change), qPrintable(Message.Text));
    QCOMPARE(Message.Type, TMsgDlgType::mtError);
    QVERIFY2(Message.Text.startsWith(Told.arg(Logs)), qPrintable(Message.Text));
    QVERIFY2(!Message.Text.endsWith(QStringLiteral(": ")), qPrintable(Message.Text));

    if (Change == QLatin1String("closed"))
    {
      QVERIFY(Http().Send(QStringLiteral("POST"), Logs + QStringLiteral("/_open")).Ok());
      QVERIFY(Http().Get(QStringLiteral("_cluster/health/%1?wait_for_status=green&timeout=30s").arg(Logs)).Ok());
    }
    if (Change != QLatin1String("index gone"))
      QCOMPARE(NodeIds(), Left);
  }

  // Delete By Query: the node deletes the matching documents, and the page
  // searched again at once no longer lists them. A version without it is
  // sent nothing; a node without it (a distribution without the reindex
  // module) refuses plainly; neither loses a document.
  void DeleteByQueryDeletesAndThePageNoLongerListsThem()
  {
    QVERIFY(Seed());
    const TDeleteByQuery Kind = DeleteByQueryOfTheNode();
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    Trigger(Window.get(), "ppmi100");
    Proxy().Clear();

    QString Proposed;
    if (Kind != TDeleteByQuery::NotInVersion)
    {
      Dialogs.ModalAnswers.push_back(AnswerQuery(ErrorQuery, {.ProposedResource = &Proposed}));
      Dialogs.MessageAnswers.push_back(mrYes);
    }
    Trigger(Window.get(), "btnDeleteQuery");
    if (Kind != TDeleteByQuery::Available)
    {
      const QString Problem = NoDeleteByQueryProblem(Kind, Dialogs);
      QVERIFY2(Problem.isEmpty(), qPrintable(Problem));
      QCOMPARE(NodeIds(), FAll);
      return;
    }
    QCOMPARE(Proposed, LogsPath().mid(1) + QStringLiteral("/_delete_by_query?wait_for_completion=true"));
    const std::optional<TProxiedRequest> Delete = Proxy().Last(QStringLiteral("/_delete_by_query"));
    QVERIFY(Delete);
    qInfo("the node answered %d %s", Delete->Status, Delete->Answer.left(600).constData());
    QCOMPARE(Delete->Method, QStringLiteral("POST"));
    QCOMPARE(Delete->Target, LogsPath() + QStringLiteral("/_delete_by_query?wait_for_completion=true&refresh=true"));
    QCOMPARE(Delete->Status, 200);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(NodeIds(), Without(FAll, Ids({3, 7, 11})));
    QCOMPARE(Sorted(ResultIDs(Window.get())), Without(FAll, Ids({3, 7, 11})));
  }

  // The dialog opens with the newest body of the history, a wide query; the
  // user types a narrow one after it. Two objects are refused in the dialog
  // and the node gets nothing (it would run the first and ignore the rest);
  // the narrow query alone, shown in the question, deletes only its documents.
  void DeleteByQueryRunsOnlyTheQueryTheUserSees()
  {
    QVERIFY(Seed());
    if (DeleteByQueryOfTheNode() != TDeleteByQuery::Available)
      QSKIP("no delete by query on this node");
    {
      auto History = TfmQuery::LoadHistory();
      History->Add(QStringLiteral(R"({"query":{"match_all":{}}})"));
      TfmQuery::SaveHistory(*History);
    }
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    Proxy().Clear();

    QStringList SentWhileRefused{QStringLiteral("not asked")};
    bool StayedOpen = false;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          ADialog->show();
          QVERIFY(QTest::qWaitForWindowExposed(ADialog));
          auto* Editor = Control<QPlainTextEdit>(ADialog, "memQuery");
          Editor->setFocus();
          QTest::keyClick(Editor, Qt::Key_End, Qt::ControlModifier);
          QTest::keyClick(Editor, Qt::Key_Return);
          QTest::keyClicks(Editor, ErrorQuery);
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
          StayedOpen = ADialog->isVisible() && ADialog->result() != QDialog::Accepted;
          SentWhileRefused = Proxy().Sent(QStringLiteral("_delete_by_query"));
          QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(Editor, ErrorQuery);
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
        });
    Dialogs.MessageAnswers = {mrOk, mrYes};
    Trigger(Window.get(), "btnDeleteQuery");

    QVERIFY(StayedOpen);
    QCOMPARE(SentWhileRefused, QStringList());
    QCOMPARE(Dialogs.Messages.size(), 2);
    QVERIFY2(Dialogs.Messages[0].Text.contains(QStringLiteral(" at line 2, column 1.\n")), qPrintable(Dialogs.Messages[0].Text));
    QVERIFY2(Dialogs.Messages[1].InformativeText.contains(QStringLiteral("\"level\": \"error\"")),
             qPrintable(Dialogs.Messages[1].InformativeText));
    const std::optional<TProxiedRequest> Delete = Proxy().Last(QStringLiteral("/_delete_by_query"));
    QVERIFY(Delete);
    QCOMPARE(Proxy().Sent(QStringLiteral("_delete_by_query")).size(), 1);
    QCOMPARE(Delete->Status, 200);
    QCOMPARE(QString::fromUtf8(Delete->Body), ErrorQuery);
    QCOMPARE(NodeIds(), Without(FAll, Ids({3, 7, 11})));
    QVERIFY(WaitForLog(Window.get(), QStringLiteral("Delete By Query on ") + Own(QStringLiteral("logs")) +
                                         QStringLiteral(": 3 document(s) deleted")));
  }

  // Query bodies as the node reads them. A comment is a blank to every
  // version: Find Documents sends the query as typed and lists what it
  // finds. Delete By Query without a query (a blank body, an object without
  // "query", an empty "query") is refused in the dialog before anything is
  // sent: a 5.x node would delete every document of the index (as many as
  // "size" says), later ones refuse it. A query with a comment is sent as
  // typed, asked about as the node reads it, and deletes its documents only.
  void QueryBodiesAsTheNodeReadsThem()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    Proxy().Clear();

    const QString Commented = QStringLiteral("{ /* the errors only */\n  \"query\": {\"term\": {\"level\": \"error\"}}\n}");
    const QString Sent = QStringLiteral(R"({ /* the errors only */   "query": {"term": {"level": "error"}} })");
    Dialogs.ModalAnswers.push_back(TypeQuery(Dialogs, Commented));
    QTest::mouseClick(ButtonOf(Window.get(), "btnFind"), Qt::LeftButton);
    const std::optional<TProxiedRequest> Find = Proxy().Last(QStringLiteral("/_search"));
    QVERIFY(Find);
    QCOMPARE(Find->Status, 200);
    QCOMPARE(QString::fromUtf8(Find->Body), Sent);
    QCOMPARE(Sorted(ResultIDs(Window.get())), Ids({3, 7, 11}));
    QCOMPARE(Dialogs.Messages.size(), 0);
    if (Major() < 5)
      return; // no Delete By Query: the command says so before it asks for a query

    for (const QString& Typed : {QString(), QStringLiteral(R"({"size": 1})"), QStringLiteral("{\"query\": {}}")})
    {
      TTypedQuery::TOutcome Outcome;
      Dialogs.ModalAnswers.push_back(TypeQuery(Dialogs, Typed, {.Outcome = &Outcome}));
      Dialogs.MessageAnswers = {mrYes}; // were the deletion asked about
      QTest::mouseClick(ButtonOf(Window.get(), "btnDeleteQuery"), Qt::LeftButton);
      QCOMPARE(NodeIds(), FAll);
      QCOMPARE(Proxy().Sent(QStringLiteral("_delete_by_query")), QStringList());
      QVERIFY2(Outcome.StayedOpen, qPrintable(Typed));
      QCOMPARE(Outcome.Shown, Typed);
      QCOMPARE(Outcome.Told.size(), 1);
      QVERIFY2(Outcome.Told[0].startsWith(QStringLiteral("Delete By Query needs a query: ")), qPrintable(Outcome.Told[0]));
    }
    QCOMPARE(Dialogs.Messages.size(), 3); // the refusals: no question before a deletion

    if (DeleteByQueryOfTheNode() != TDeleteByQuery::Available)
      return;
    Dialogs.ModalAnswers.push_back(TypeQuery(Dialogs, Commented));
    Dialogs.MessageAnswers.push_back(mrYes);
    QTest::mouseClick(ButtonOf(Window.get(), "btnDeleteQuery"), Qt::LeftButton);
    QCOMPARE(Dialogs.Messages.size(), 4);
    QVERIFY2(Dialogs.Messages[3].InformativeText.endsWith(
                 QStringLiteral("\n\nQuery:\n{\n    \"query\": {\n        \"term\": {\n            \"level\": \"error\"\n"
                                "        }\n    }\n}")),
             qPrintable(Dialogs.Messages[3].InformativeText));
    const std::optional<TProxiedRequest> Delete = Proxy().Last(QStringLiteral("/_delete_by_query"));
    QVERIFY(Delete);
    QCOMPARE(Delete->Status, 200);
    QCOMPARE(QString::fromUtf8(Delete->Body), Sent);
    QCOMPARE(NodeIds(), Without(FAll, Ids({3, 7, 11})));
  }

  // What the node refuses, or deletes only in part, is told; the documents
  // it did not delete are still there.
  void DeleteByQueryTellsWhatWasNotDeleted_data()
  {
    QTest::addColumn<QString>("Change");
    QTest::addColumn<QString>("Told");
    QTest::newRow("index read-only") << "read-only" << "blocked";
    QTest::newRow("index closed") << "closed" << "closed";
    QTest::newRow("index gone") << "index gone" << "no such index";
    QTest::newRow("version conflicts") << "conflicts" << "version conflict";
    QTest::newRow("version conflicts, going on") << "conflicts, proceed" << "not deleted: version conflict";
  }
  void DeleteByQueryTellsWhatWasNotDeleted()
  {
    // The node is changed behind the program's back (and, for conflicts,
    // while it works): no replay can do the same.
    KeepNoRecording();
    QFETCH(QString, Change);
    QFETCH(QString, Told);
    QVERIFY(Seed());
    const TDeleteByQuery Kind = DeleteByQueryOfTheNode();
    const QString Logs = Own(QStringLiteral("logs"));
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    TRealAnswer Changed{200, {}, {}};
    if (Change == QLatin1String("read-only"))
      Changed = Http().Send(QStringLiteral("PUT"), Logs + QStringLiteral("/_settings"),
                            QByteArrayLiteral(R"({"index":{"blocks":{"write":true}}})"));
    else if (Change == QLatin1String("closed"))
      Changed = Http().Send(QStringLiteral("POST"), Logs + QStringLiteral("/_close"));
    else if (Change == QLatin1String("index gone"))
      Changed = Http().Send(QStringLiteral("DELETE"), Logs);
    QVERIFY2(Changed.Ok(), qPrintable(Changed.Describe()));
    Proxy().Clear();

    // Version conflicts, made certain: the node deletes one document a batch
    // and waits 1000 s after each; once it has deleted the first, someone
    // else writes every matching document again and lets the deletion go on
    // at full speed, so that each document it goes on to was changed after
    // the node read it: without "conflicts=proceed" it stops at the first
    // (one conflict), with it it passes every one.
    const bool Conflicts = Change.startsWith(QLatin1String("conflicts"));
    const bool Proceed = Change.endsWith(QLatin1String("proceed"));
    const QStringList Matching = Without(FAll, Ids({3, 7, 11}));
    QString Resource;
    std::thread Writer;
    QString WriterProblem;
    if (Conflicts && Kind == TDeleteByQuery::Available)
    {
      Resource = LogsPath().mid(1) +
                 QStringLiteral("/_delete_by_query?wait_for_completion=true&scroll_size=1&requests_per_second=0.001");
      if (Proceed)
        Resource += QStringLiteral("&conflicts=proceed");
      Writer = std::thread(
          [this, &Matching, &WriterProblem]()
          {
            TRealHttp Other(Node());
            // The task, once it has deleted its first document (at most 60 s).
            QString Task;
            for (int Try = 0; Try < 600 && Task.isEmpty(); ++Try)
            {
              const QJsonObject Nodes = Other.Get(QStringLiteral("_tasks?actions=*byquery&detailed=true")).Json().object().value(u"nodes").toObject();
              for (const QJsonValue& NodeTasks : Nodes)
              {
                const QJsonObject Tasks = NodeTasks.toObject().value(u"tasks").toObject();
                for (auto It = Tasks.begin(); It != Tasks.end(); ++It)
                  if (It.value().toObject().value(u"status").toObject().value(u"deleted").toInt() >= 1)
                    Task = It.key();
              }
              if (Task.isEmpty())
                QThread::msleep(100);
            }
            if (Task.isEmpty())
            {
              WriterProblem = QStringLiteral("the node never started deleting");
              return;
            }
            QList<QPair<QString, QString>> Again;
            for (const QString& Id : Matching)
              Again.append({Id, QStringLiteral(R"({"message":"event %1 again","level":"info"})").arg(Id)});
            if (!RealUi::AddDocuments(Other, Major(), Own(QStringLiteral("logs")), Again))
              WriterProblem = QStringLiteral("the documents could not be written again");
            const TRealAnswer Faster = Other.Send(QStringLiteral("POST"), QStringLiteral("_delete_by_query/%1/_rethrottle?requests_per_second=-1").arg(Task));
            if (!Faster.Ok())
              WriterProblem = QStringLiteral("the deletion could not be sped up: ") + Faster.Describe();
          });
    }
    if (Kind != TDeleteByQuery::NotInVersion)
    {
      Dialogs.ModalAnswers.push_back(
          AnswerQuery(Conflicts ? QStringLiteral(R"({"query":{"term":{"level":"info"}}})") : ErrorQuery,
                      {.Resource = Resource}));
      Dialogs.MessageAnswers.push_back(mrYes);
    }
    Trigger(Window.get(), "btnDeleteQuery");
    if (Writer.joinable())
      Writer.join();
    if (Change == QLatin1String("closed"))
    {
      QVERIFY(Http().Send(QStringLiteral("POST"), Logs + QStringLiteral("/_open")).Ok());
      QVERIFY(Http().Get(QStringLiteral("_cluster/health/%1?wait_for_status=green&timeout=30s").arg(Logs)).Ok());
    }
    if (Kind != TDeleteByQuery::Available)
    {
      const QString Problem = NoDeleteByQueryProblem(Kind, Dialogs);
      QVERIFY2(Problem.isEmpty(), qPrintable(Problem));
    }
    else if (Change != QLatin1String("index gone"))
    {
      const std::optional<TProxiedRequest> Delete = Proxy().Last(QStringLiteral("/_delete_by_query"));
      QVERIFY(Delete);
      qInfo("%s: the node answered %d %s", qPrintable(Change), Delete->Status, Delete->Answer.left(700).constData());
    }
    QCOMPARE(Dialogs.Messages.size(), Kind == TDeleteByQuery::NotInVersion ? 1 : 2);
    const QString Text = Dialogs.Messages.last().Text;
    qInfo("%s: the user is told: %s", qPrintable(Change), qPrintable(Text));
    QCOMPARE(Dialogs.Messages.last().Type, TMsgDlgType::mtError);
    if (Kind == TDeleteByQuery::Available)
      QVERIFY2(Text.contains(Told), qPrintable(Text));
    QVERIFY2(Text.size() < 1500, qPrintable(Text));

    if (Conflicts && Kind == TDeleteByQuery::Available)
    {
      QVERIFY2(WriterProblem.isEmpty(), qPrintable(WriterProblem));
      // One document deleted, the conflicts counted; the user is told the
      // document and the node's reason, or how many were left.
      const std::optional<TProxiedRequest> Delete = Proxy().Last(QStringLiteral("/_delete_by_query"));
      QVERIFY(Delete);
      const QJsonObject Answer = QJsonDocument::fromJson(Delete->Answer).object();
      QCOMPARE(Answer.value(u"deleted").toInt(), 1);
      QCOMPARE(Answer.value(u"version_conflicts").toInt(), Proceed ? int(Matching.size()) - 1 : 1);
      if (Proceed)
      {
        QCOMPARE(Delete->Status, 200);
        QVERIFY2(Text.contains(QStringLiteral("%1 document(s) not deleted: version conflict").arg(Matching.size() - 1)), qPrintable(Text));
      }
      else
      {
        QCOMPARE(Delete->Status, 409);
        const QJsonObject Failure = Answer.value(u"failures").toArray().first().toObject();
        const QString Reason = Failure.value(u"cause").toObject().value(u"reason").toString();
        QVERIFY2(Reason.contains(QStringLiteral("version conflict")), qPrintable(Reason));
        QVERIFY2(Text.contains(QStringLiteral("1 document(s) deleted, 1 failure(s):\n%1/%2: %3")
                                   .arg(Logs, Failure.value(u"id").toString(), Reason)),
                 qPrintable(Text));
      }
      // The deleted document was written again too: every one is there.
      QCOMPARE(NodeIds(), FAll);
    }
    else if (Change != QLatin1String("index gone"))
      QCOMPARE(NodeIds(), FAll);
    else
      QVERIFY(!RealUi::OwnIndices(Http(), Prefix()).contains(Logs));
  }

  // The export file holds the hits the grid shows, as the node keeps them.
  void ExportWritesTheHits()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("logs")));
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath(QStringLiteral("hits.json"));
    Dialogs.FileAnswers.push_back(FileName);
    Trigger(Window.get(), "ppmiExportQuery");
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("Exported 10 record(s)")});
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::ReadOnly));
    QJsonParseError Error;
    const QJsonDocument Exported = QJsonDocument::fromJson(File.readAll(), &Error);
    QVERIFY2(Exported.isArray(), qPrintable(Error.errorString()));
    QStringList Messages;
    for (const QJsonValue& Hit : Exported.array())
      Messages.append(Hit.toObject().value(QStringLiteral("message")).toString());
    Messages.sort();
    QStringList Expected;
    for (const QString& Id : Sorted(ResultIDs(Window.get())))
      Expected.append(QStringLiteral("event ") + Id);
    QCOMPARE(Messages, Expected);
  }
};

QTEST_MAIN(TRealDocumentsTest)
#include "test_real_documents.moc"
