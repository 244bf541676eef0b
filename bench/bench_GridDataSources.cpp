// The grids fed from large answers:
//  - BM_ResultsToPaintedGrid: "Get 10,000" on an index whose documents are
//    log events of about 520 bytes a hit, from the command until the
//    results grid has painted, against a server answering from prepared
//    bytes (see WindowBench.h). Beside it: simdjson's DOM parse of the same
//    bytes (bare_ms, x_bare) and the fetch alone (fetch_ms).
//  - BM_ShardTableParse / BM_ShardListParse: the shard table of 250,000
//    copies read by column from its bytes, and as the object list from its
//    text.
// Run by hand:  build-release/bench/bench_GridDataSources

#include "bench/WindowBench.h"
#include "cluster/Shard.h"
#include "ui/models/GridDataSources.h"

#include <QAction>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <simdjson.h>

namespace
{
// A log event as a shop's services write them: some 450 bytes of source.
TJsonValue LogEvent(int ANumber)
{
  const QString Json = QStringLiteral(
                           R"({"@timestamp":"2024-03-14T09:%1:%2.%3Z","host":{"name":"web-%4","ip":"10.0.4.%4"},)"
                           R"("service":{"name":"checkout","version":"2.14.3","environment":"production"},)"
                           R"("http":{"request":{"method":"POST","path":"/api/v2/orders/%5"},)"
                           R"("response":{"status":201,"bytes":%6}},"user":{"id":"u-%5","email":"user%5@example.com"},)"
                           R"("message":"Order %5 placed: %7 items, total %8 EUR","tags":["prod","eu-west-1","checkout"],)"
                           R"("duration_ms":%9})")
                           .arg(ANumber / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(ANumber % 60, 2, 10, QLatin1Char('0'))
                           .arg(ANumber % 1000, 3, 10, QLatin1Char('0'))
                           .arg(ANumber % 250)
                           .arg(1000000 + ANumber)
                           .arg(4000 + ANumber % 3000)
                           .arg(1 + ANumber % 9)
                           .arg(QString::number(19.95 + (ANumber % 500) * 1.1, 'f', 2))
                           .arg(QString::number(12.5 + (ANumber % 700) * 0.3, 'f', 1));
  return TJsonValue::ParseObject(Json);
}

QTreeView* Tree(TfmMain& AWindow)
{
  return AWindow.findChild<QTreeView*>(QStringLiteral("MainTreeView"));
}

// The window connected, the index "logs" chosen (its mappings and first
// page loaded) and its "Query" page showing.
std::unique_ptr<TfmMain> LogsWindow(const QString& AURL)
{
  auto Window = NewWindow(AURL);
  Window->show();
  QTreeView* View = Tree(*Window);
  const QModelIndex Cluster = View->model()->index(0, 0);
  View->expand(Cluster);
  const QModelIndex Logs = View->model()->index(0, 0, Cluster);
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Logs).center());
  auto* Pages = Window->findChild<QTabWidget*>(QStringLiteral("pcIndex"));
  Pages->setCurrentWidget(Window->findChild<QWidget*>(QStringLiteral("tsQuery")));
  WaitForPaint(PaintedPart(Window->findChild<QTableView*>(QStringLiteral("tvResults"))));
  return Window;
}

TPreparedServer& Answers(int AHits)
{
  static std::map<int, std::unique_ptr<TPreparedServer>> Servers;
  auto& Server = Servers[AHits];
  if (!Server)
  {
    Server = std::make_unique<TPreparedServer>();
    TTestCluster Cluster(7);
    TTestClusterState& State = Cluster.State();
    State.AddIndex(QStringLiteral("logs"));
    State.SetMapping(QStringLiteral("logs"), QStringLiteral("_doc"),
                     TJsonValue::ParseObject(QStringLiteral(R"({"properties":{"message":{"type":"text"}}})")));
    for (int I = 0; I < AHits; ++I)
      State.AddDocument(u"logs", TTestDocument{QStringLiteral("ev-%1").arg(I, 8, 10, QLatin1Char('0')),
                                               QStringLiteral("_doc"), LogEvent(I)});
    Cluster.Start();
    RecordAnswers(
        Cluster,
        [](const QString& AURL)
        { LogsWindow(AURL)->findChild<QAction*>(QStringLiteral("ppmi10000"))->trigger(); },
        *Server);
    Server->Start();
  }
  return *Server;
}

void BM_ResultsToPaintedGrid(benchmark::State& AState)
{
  const int Hits = static_cast<int>(AState.range(0));
  TPreparedServer& Server = Answers(Hits);
  auto Window = LogsWindow(Server.BaseURL());
  auto* Get = Window->findChild<QAction*>(QStringLiteral("ppmi10000"));
  auto* Results = Window->findChild<QTableView*>(QStringLiteral("tvResults"));
  std::string Target;
  for (const auto& [Prepared, Body] : Server.Bodies())
    if (Prepared.find("size=" + std::to_string(Hits)) != std::string::npos)
      Target = Prepared;
  const std::string& Body = Server.Bodies().at(Target);
  const simdjson::padded_string Padded(Body);
  simdjson::dom::parser Parser;
  TBeside Beside;
  double Fetching = 0;
  for (auto _ : AState)
  {
    const auto Start = TBenchClock::now();
    Get->trigger();
    if (!WaitForPaint(PaintedPart(Results)))
      AState.SkipWithError("the grid was not painted");
    const double Measured = SecondsSince(Start);

    const auto FetchStart = TBenchClock::now();
    benchmark::DoNotOptimize(Fetch(Server.BaseURL(), Target).size());
    Fetching += SecondsSince(FetchStart);
    const auto ParseStart = TBenchClock::now();
    simdjson::dom::element Root;
    if (Parser.parse(Padded).get(Root))
      AState.SkipWithError("simdjson refused the answer");
    benchmark::DoNotOptimize(Root);
    Beside.Add(AState, Measured, SecondsSince(ParseStart));
  }
  AState.counters["rows"] = Results->model()->rowCount();
  AState.counters["bytes_per_hit"] = double(Body.size()) / Hits;
  AState.counters["fetch_ms"] = 1000 * Fetching / double(std::max<benchmark::IterationCount>(AState.iterations(), 1));
  Beside.Finish(AState);
}
BENCHMARK(BM_ResultsToPaintedGrid)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The shard table of the test cluster's large state: 100,000 indices,
// 250,000 shard copies on 200 nodes, as the server writes it.
const QByteArray& ScaleShards()
{
  static const QByteArray Bytes = []()
  {
    TTestCluster Cluster(7);
    Cluster.State().LoadScaleData(TTestScale());
    Cluster.Start();
    httplib::Client Client("127.0.0.1", Cluster.Port());
    Client.set_read_timeout(120, 0);
    const httplib::Result Answer = Client.Get(("/" + TShardList::CatResource()).toStdString().c_str());
    if (!Answer || Answer->status != 200)
      throw std::runtime_error("the test cluster did not answer");
    return QByteArray::fromStdString(Answer->body);
  }();
  return Bytes;
}

void BM_ShardTableParse(benchmark::State& AState)
{
  const QByteArray& Bytes = ScaleShards();
  for (auto _ : AState)
    benchmark::DoNotOptimize(TShardTable::Parse(Bytes).Count());
  AState.SetBytesProcessed(AState.iterations() * Bytes.size());
}
BENCHMARK(BM_ShardTableParse)->Unit(benchmark::kMillisecond);

void BM_ShardListParse(benchmark::State& AState)
{
  const QByteArray& Bytes = ScaleShards();
  for (auto _ : AState)
    benchmark::DoNotOptimize(TShardList::GetAll(QString::fromUtf8(Bytes))->Count());
  AState.SetBytesProcessed(AState.iterations() * Bytes.size());
}
BENCHMARK(BM_ShardListParse)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
  return RunWindowBenchmarks(argc, argv);
}
