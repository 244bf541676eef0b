// Throughput of the JSON value layer on large documents of the kind the
// program reads: a search response of many MB and an index list of 100,000
// indices. simdjson's own DOM parse of the same bytes is measured beside it,
// in the same iterations, as the bare limit ("pace_%" is the layer's pace as
// a share of DOM's). The search results model is measured on a realistic
// page of 10,000 hits beside a bare simdjson walk over the same bytes.

#include "Common/JsonValue.h"
#include "bench/BenchBeside.h"
#include "cluster/ElasticSearchResults.h"
#include "tests/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// A small deterministic generator, so every run measures the same bytes.
class TRandom
{
public:
  std::uint32_t Next()
  {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }
  std::uint32_t Below(std::uint32_t ALimit) { return Next() % ALimit; }

private:
  std::uint32_t FState = 2463534242u;
};

const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                             "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo",
                             "sierra", "tango", "uniform", "victor", "whiskey", "xray", "yankee", "zulu"};

void AppendWords(QByteArray& AOut, TRandom& ARandom, int ACount)
{
  for (int I = 0; I < ACount; ++I)
  {
    if (I > 0)
      AOut += ' ';
    AOut += Words[ARandom.Below(26)];
  }
}

// A "_search" response with AHits hits whose sources mix strings (some with
// escapes and non-ASCII text), integers, decimals, big numbers, booleans,
// nulls, arrays and nested objects.
QByteArray MakeSearchResponse(int AHits)
{
  TRandom Random;
  QByteArray Out;
  Out.reserve(qsizetype(AHits) * 820);
  Out += R"({"took":1234,"timed_out":false,"_shards":{"total":5,"successful":5,"skipped":0,"failed":0},)";
  Out += R"("hits":{"total":{"value":)" + QByteArray::number(AHits) + R"(,"relation":"eq"},"max_score":1.0,"hits":[)";
  for (int I = 0; I < AHits; ++I)
  {
    if (I > 0)
      Out += ',';
    Out += R"({"_index":"logs-2024.05.)" + QByteArray::number(1 + I % 28) + R"(","_type":"_doc","_id":"doc-)" +
           QByteArray::number(I * 7919) + R"(","_score":1.0,"_source":{)";
    Out += R"("title":")";
    AppendWords(Out, Random, 3 + int(Random.Below(6)));
    Out += R"( \"quoted\" caf\u00e9 )" "\xc3\xa9\xe2\x82\xac" R"(","message":")";
    AppendWords(Out, Random, 20 + int(Random.Below(30)));
    Out += R"(\nsecond line\twith tab and a path C:\\temp\\file.txt","count":)" + QByteArray::number(Random.Below(1000000));
    Out += R"(,"price":)" + QByteArray::number(Random.Below(100000)) + '.' + QByteArray::number(10 + Random.Below(90));
    Out += R"(,"ratio":)" + QByteArray::number(Random.Below(1000)) + "e-3";
    Out += R"(,"big":12345678901234567890,"active":)" + QByteArray(Random.Below(2) ? "true" : "false");
    Out += R"(,"deleted_at":null,"@timestamp":"2024-05-)" + QByteArray::number(10 + I % 18) + "T12:" +
           QByteArray::number(10 + I % 50) + R"(:00.000Z","tags":[)";
    const int Tags = 1 + int(Random.Below(5));
    for (int T = 0; T < Tags; ++T)
    {
      if (T > 0)
        Out += ',';
      Out += '"';
      Out += Words[Random.Below(26)];
      Out += '"';
    }
    Out += R"(],"host":{"name":"web-)" + QByteArray::number(Random.Below(64)) + R"(","ip":"10.0.)" +
           QByteArray::number(Random.Below(256)) + '.' + QByteArray::number(Random.Below(256)) +
           R"(","os":{"family":"linux","version":"6.1"}},"metrics":[)";
    for (int M = 0; M < 8; ++M)
    {
      if (M > 0)
        Out += ',';
      Out += QByteArray::number(Random.Below(100000)) + '.' + QByteArray::number(Random.Below(10));
    }
    Out += "]}}";
  }
  Out += "]}}";
  return Out;
}

// The "_cat/indices?format=json" shape of a cluster with ACount indices.
QByteArray MakeIndexList(int ACount)
{
  TRandom Random;
  QByteArray Out;
  Out.reserve(ACount * 260);
  Out += '[';
  for (int I = 0; I < ACount; ++I)
  {
    if (I > 0)
      Out += ',';
    Out += R"({"health":"green","status":"open","index":"index-)" + QByteArray::number(I) + R"(","uuid":"u)" +
           QByteArray::number(Random.Next()) + QByteArray::number(I) + R"(","pri":"1","rep":"1","docs.count":")" +
           QByteArray::number(Random.Below(10000000)) + R"(","docs.deleted":"0","store.size":")" +
           QByteArray::number(Random.Below(1000)) + R"(.5kb","pri.store.size":")" + QByteArray::number(Random.Below(500)) +
           R"(.2kb"})";
  }
  Out += ']';
  return Out;
}

// A page of 10,000 log hits as a search of a logging cluster returns them,
// about 520 bytes a hit.
QByteArray MakeRealisticHits(int AHits)
{
  TRandom Random;
  QByteArray Out;
  Out.reserve(qsizetype(AHits) * 560);
  Out += R"({"took":37,"timed_out":false,"_shards":{"total":12,"successful":12,"skipped":0,"failed":0},)";
  Out += R"("hits":{"total":{"value":)" + QByteArray::number(AHits * 37) +
         R"(,"relation":"eq"},"max_score":1.0,"hits":[)";
  const char* const Levels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
  const char* const Methods[] = {"GET", "POST", "PUT", "DELETE"};
  for (int I = 0; I < AHits; ++I)
  {
    if (I > 0)
      Out += ',';
    Out += R"({"_index":"logs-2024.05.)" + QByteArray::number(10 + I % 3) + R"(","_type":"_doc","_id":")";
    for (int C = 0; C < 20; ++C)
      Out += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[Random.Below(64)];
    Out += R"(","_score":1.0,"_source":{"@timestamp":"2024-05-1)" + QByteArray::number(I % 3) + "T" +
           QByteArray::number(10 + I % 14) + ":" + QByteArray::number(10 + I % 50) + ":" +
           QByteArray::number(10 + I % 50) + "." + QByteArray::number(100 + I % 900) + R"(Z","host":{"name":"web-)" +
           QByteArray::number(Random.Below(64)) + R"(","ip":"10.0.)" + QByteArray::number(Random.Below(256)) + '.' +
           QByteArray::number(Random.Below(256)) + R"("},"service":"checkout","level":")" + Levels[Random.Below(4)] +
           R"(","message":")";
    AppendWords(Out, Random, 14 + int(Random.Below(8)));
    Out += R"(","http":{"method":")" + QByteArray(Methods[Random.Below(4)]) + R"(","status":)" +
           QByteArray::number(Random.Below(5) ? 200 : 500) + R"(,"path":"/api/v1/orders/)" +
           QByteArray::number(Random.Below(1000000)) + R"(","duration_ms":)" + QByteArray::number(Random.Below(2000)) +
           '.' + QByteArray::number(Random.Below(10)) + R"(},"user":{"id":"u-)" +
           QByteArray::number(Random.Below(100000)) +
           R"(","roles":["orders","reader"]},"tags":["prod","eu-west-1"]}})";
  }
  Out += "]}}";
  return Out;
}

const QByteArray& RealisticHits()
{
  static const QByteArray Text = MakeRealisticHits(10000);
  return Text;
}

const QByteArray& SearchResponse()
{
  static const QByteArray Text = MakeSearchResponse(40000);
  return Text;
}

const QByteArray& IndexList()
{
  static const QByteArray Text = MakeIndexList(100000);
  return Text;
}

void ParseWithTJsonValue(benchmark::State& AState, const QByteArray& AText)
{
  for (auto _ : AState)
  {
    TJsonValue Value = TJsonValue::Parse(AText);
    benchmark::DoNotOptimize(Value);
  }
  AState.SetBytesProcessed(std::int64_t(AState.iterations()) * AText.size());
  AState.counters["MB"] = double(AText.size()) / 1e6;
}

void ParseWithSimdjsonDom(benchmark::State& AState, const QByteArray& AText)
{
  const simdjson::padded_string Padded(AText.constData(), std::size_t(AText.size()));
  simdjson::dom::parser Parser;
  for (auto _ : AState)
  {
    simdjson::dom::element Root;
    if (Parser.parse(Padded).get(Root))
    {
      AState.SkipWithError("simdjson could not parse the document");
      break;
    }
    benchmark::DoNotOptimize(Root);
  }
  AState.SetBytesProcessed(std::int64_t(AState.iterations()) * AText.size());
  AState.counters["MB"] = double(AText.size()) / 1e6;
}

// As ParseWithTJsonValue, but the tree is freed outside the timed part: how
// much of the figure above is building and how much is freeing.
void BM_SearchResponse_TJsonValueParseWithoutFree(benchmark::State& AState)
{
  const QByteArray& Text = SearchResponse();
  for (auto _ : AState)
  {
    auto Value = std::make_unique<TJsonValue>(TJsonValue::Parse(Text));
    benchmark::DoNotOptimize(*Value);
    AState.PauseTiming();
    Value.reset();
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(std::int64_t(AState.iterations()) * Text.size());
}

void BM_SearchResponse_TJsonValueParse(benchmark::State& AState) { ParseWithTJsonValue(AState, SearchResponse()); }
void BM_SearchResponse_SimdjsonDom(benchmark::State& AState) { ParseWithSimdjsonDom(AState, SearchResponse()); }
void BM_IndexList_TJsonValueParse(benchmark::State& AState) { ParseWithTJsonValue(AState, IndexList()); }
void BM_IndexList_SimdjsonDom(benchmark::State& AState) { ParseWithSimdjsonDom(AState, IndexList()); }

// The same response handed over as a QString (the endpoint client's text):
// adds the conversion to UTF-8.
void BM_SearchResponse_TJsonValueParseQString(benchmark::State& AState)
{
  const QString Text = QString::fromUtf8(SearchResponse());
  for (auto _ : AState)
  {
    TJsonValue Value = TJsonValue::Parse(Text);
    benchmark::DoNotOptimize(Value);
  }
  AState.SetBytesProcessed(std::int64_t(AState.iterations()) * SearchResponse().size());
}

// Writing the parsed response back as compact JSON, and deep-copying it.
void BM_SearchResponse_ToJsonUtf8(benchmark::State& AState)
{
  const TJsonValue Value = TJsonValue::Parse(SearchResponse());
  std::int64_t Bytes = 0;
  for (auto _ : AState)
  {
    const QByteArray Text = Value.ToJsonUtf8();
    Bytes += Text.size();
    benchmark::DoNotOptimize(Text.constData());
  }
  AState.SetBytesProcessed(Bytes);
}

void BM_SearchResponse_DeepCopy(benchmark::State& AState)
{
  const TJsonValue Value = TJsonValue::Parse(SearchResponse());
  for (auto _ : AState)
  {
    TJsonValue Copy(Value);
    benchmark::DoNotOptimize(Copy);
  }
  AState.SetBytesProcessed(std::int64_t(AState.iterations()) * SearchResponse().size());
}

// The layer's parse beside simdjson's DOM parse of the same bytes; the
// parsed value is dropped inside the timed part, as a caller drops it.
void BM_SearchResponse_ParseBesideDom(benchmark::State& AState)
{
  const QByteArray& Text = SearchResponse();
  TDomParse Dom(Text);
  RunBesideBare(
      AState, Text.size(), [&] { benchmark::DoNotOptimize(TJsonValue::Parse(Text)); }, [&] { Dom(); });
}

void BM_IndexList_ParseBesideDom(benchmark::State& AState)
{
  const QByteArray& Text = IndexList();
  TDomParse Dom(Text);
  RunBesideBare(
      AState, Text.size(), [&] { benchmark::DoNotOptimize(TJsonValue::Parse(Text)); }, [&] { Dom(); });
}

// The search results model from the response text (as the endpoint client
// hands it over) beside a bare simdjson walk of the same bytes that reads
// what the model reads: each hit's index, type, id, score and document.
void BM_SearchResults10k_GetAllBesideWalk(benchmark::State& AState)
{
  const QByteArray& Bytes = RealisticHits();
  const QString Text = QString::fromUtf8(Bytes);
  TDomParse Dom(Bytes);
  RunBesideBare(
      AState, Bytes.size(),
      [&]
      {
        const auto Results = TElasticSearchResults::GetAll(Text);
        if (Results->Count() != 10000)
          throw std::runtime_error("wrong hit count");
        benchmark::DoNotOptimize(Results);
      },
      [&]
      {
        std::size_t Sum = 0;
        for (simdjson::dom::element Hit : Dom().at_key("hits").at_key("hits").get_array())
        {
          std::string_view Index, Type, Id;
          double Score = 0;
          simdjson::dom::object Source;
          const bool Missing = Hit.at_key("_index").get(Index) || Hit.at_key("_type").get(Type) ||
                               Hit.at_key("_id").get(Id) || Hit.at_key("_score").get(Score) ||
                               Hit.at_key("_source").get(Source);
          Sum += Missing + Index.size() + Type.size() + Id.size() + std::size_t(Score) + Source.size();
        }
        benchmark::DoNotOptimize(Sum);
      });
}

// The realistic page of 10,000 hits parsed again and again in one process,
// as the program parses every page it fetches, beside simdjson's DOM parse
// of the same bytes with its parser reused from one parse to the next.
void BM_RealisticHits_ParseBesideDom(benchmark::State& AState)
{
  const QByteArray& Text = RealisticHits();
  TDomParse Dom(Text);
  RunBesideBare(
      AState, Text.size(), [&] { benchmark::DoNotOptimize(TJsonValue::Parse(Text)); }, [&] { Dom(); });
}

// The same page read into the search results model as the program reads a
// fetched page (from its UTF-8 bytes), beside simdjson's DOM parse.
void BM_RealisticHits_GetAllBesideDom(benchmark::State& AState)
{
  const QByteArray& Text = RealisticHits();
  TDomParse Dom(Text);
  RunBesideBare(
      AState, Text.size(),
      [&]
      {
        const auto Results = TElasticSearchResults::GetAll(Text);
        if (Results->Count() != 10000)
          throw std::runtime_error("wrong hit count");
        benchmark::DoNotOptimize(Results);
      },
      [&] { Dom(); });
}

BENCHMARK(BM_RealisticHits_ParseBesideDom)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_RealisticHits_GetAllBesideDom)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_SearchResponse_ParseBesideDom)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_IndexList_ParseBesideDom)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_SearchResults10k_GetAllBesideWalk)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_SearchResponse_TJsonValueParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchResponse_SimdjsonDom)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchResponse_TJsonValueParseWithoutFree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchResponse_TJsonValueParseQString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexList_TJsonValueParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexList_SimdjsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchResponse_ToJsonUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchResponse_DeepCopy)->Unit(benchmark::kMillisecond);

// Peak memory of parsing one large search response, in a process of its own
// (VmHWM only grows): the response of AHits hits is made first, then parsed
// and its hits read; the figure is the growth of the peak over the resident
// memory with the response already held, beside the response's size.
int PeakOfParse(int AHits)
{
  const QByteArray Text = MakeSearchResponse(AHits);
  const qint64 Before = ProcessMemory("VmRSS");
  qsizetype Hits = 0;
  {
    const TJsonValue Value = TJsonValue::Parse(Text);
    if (const TJsonValue* List = Value.FindPath({u"hits", u"hits"}))
      Hits = List->Count();
  }
  const qint64 Peak = ProcessMemory("VmHWM");
  const double MiB = 1024.0 * 1024.0;
  std::printf("response %.1f MiB, %lld hits; VmRSS before parsing %.1f MiB, VmHWM %.1f MiB: parsing added %.2f x the "
              "response\n",
              double(Text.size()) / MiB, static_cast<long long>(Hits), double(Before) / MiB, double(Peak) / MiB,
              double(Peak - Before) / double(Text.size()));
  return 0;
}

}  // namespace

// bench_json --peak [hits]: the peak memory of one parse (see PeakOfParse);
// otherwise the benchmarks.
int main(int argc, char** argv)
{
  if (argc > 1 && std::strcmp(argv[1], "--peak") == 0)
    return PeakOfParse(argc > 2 ? std::atoi(argv[2]) : 600000);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
