// The test cluster serving a large state: the time from sending a request to
// the last byte of the answer, for the tables and documents the program
// reads of a cluster of 100,000 indices, 250,000 shard copies, 200 nodes and
// 10,000 aliases (each on two indices), and the time to load that state.
// The CPU column is the process's CPU time (the server's threads and the
// client's), which a loaded machine disturbs less than the wall time.
// Run by hand:  build/bench/bench_testcluster

#include "TestCluster.h"
#include "cluster/ElasticIndex.h"
#include "cluster/Shard.h"

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <memory>
#include <string>

namespace
{
// One started cluster of major version 8 (as 8.17) with the large state, shared by the benchmarks.
TTestCluster& LargeCluster()
{
  static std::unique_ptr<TTestCluster> LCluster = []
  {
    auto LResult = std::make_unique<TTestCluster>(8);
    LResult->State().LoadScaleData();
    LResult->Start();
    return LResult;
  }();
  return *LCluster;
}

void Serve(benchmark::State& AState, const std::string& ATarget)
{
  TTestCluster& LCluster = LargeCluster();
  httplib::Client LClient("127.0.0.1", LCluster.Port());
  LClient.set_read_timeout(60, 0);
  std::size_t LBytes = 0;
  for (auto _ : AState)
  {
    const httplib::Result LResult = LClient.Get(ATarget);
    if (!LResult || LResult->status != 200)
    {
      AState.SkipWithError("no answer");
      return;
    }
    LBytes = LResult->body.size();
    benchmark::DoNotOptimize(LResult->body.data());
  }
  AState.counters["bytes"] = double(LBytes);
  AState.SetBytesProcessed(qint64(AState.iterations()) * qint64(LBytes));
}

void BM_LoadScaleData(benchmark::State& AState)
{
  for (auto _ : AState)
  {
    TTestClusterState LState;
    LState.LoadScaleData();
    benchmark::DoNotOptimize(LState.Indices);
  }
}
BENCHMARK(BM_LoadScaleData)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

void BM_ServeCatShards(benchmark::State& AState)
{
  Serve(AState, "/_cat/shards");
}
BENCHMARK(BM_ServeCatShards)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_ServeCatShardsAsTheProgramAsks(benchmark::State& AState)
{
  Serve(AState, "/" + TShardList::CatResource().toStdString());
}
BENCHMARK(BM_ServeCatShardsAsTheProgramAsks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_ServeCatShardsJson(benchmark::State& AState)
{
  Serve(AState, "/_cat/shards?format=json");
}
BENCHMARK(BM_ServeCatShardsJson)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_ServeCatIndices(benchmark::State& AState)
{
  Serve(AState, "/" + TElasticIndices::CatResource(8).toStdString());
}
BENCHMARK(BM_ServeCatIndices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_ServeCatAliases(benchmark::State& AState)
{
  Serve(AState, "/_cat/aliases?v");
}
BENCHMARK(BM_ServeCatAliases)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_ServeHealthOfShards(benchmark::State& AState)
{
  Serve(AState, "/_cluster/health?level=shards");
}
BENCHMARK(BM_ServeHealthOfShards)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
} // namespace

BENCHMARK_MAIN();
