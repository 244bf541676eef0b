// Parse throughput of the documents behind the nodes and cluster health
// windows at the scale the program must handle: node statistics and node
// information of 200 nodes, and the shard-level health of 250,000 shards
// (100,000 indices of two or three shards each), plus the deep copy the
// health window's grid keeps.

#include "bench/BenchBeside.h"
#include "cluster/ElasticHealth.h"
#include "cluster/ElasticNode.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace
{
// Large JSON texts are generated in memory and handed to the list classes' GetAll functions, whose
// run time is measured. The append helpers write one node each, NodesDocument wraps them into a
// full answer, and the shard health text is built in one go. These big texts are function-local
// statics, so the first benchmark that asks for one pays for building it, before its timed loop
// starts. Some benchmarks time only the parse or the copy and free the result with the clock
// paused, while others include the freeing or run simdjson on the same bytes for comparison. The
// count constants steer both the generated text and most of the checks on the parsed result.
constexpr int CNodeCount = 200;
// Even-numbered indices get two shards and odd ones three, so 100,000 indices give 50,000 * 2 +
// 50,000 * 3 = 250,000 shards. That total is written out as a literal in BM_ShardHealth250k and in
// the document's header, so changing this constant means changing those too.
constexpr int CIndexCount = 100000;

QString NodeId(int ANode)
{
  // Pads the number with zeros to three digits, so node 7 becomes "N007odeIdXq0wZ2cVbN3aB". Ids
  // stay distinct and equally long for node numbers 0 to 999, which matters because they serve as
  // the keys of the "nodes" object.
  return QStringLiteral("N%1odeIdXq0wZ2cVbN3aB").arg(ANode, 3, 10, QLatin1Char('0'));
}

// One node's statistics in the 7.x shape with the sections the parser skips
// (indices, JVM, thread pools, transport, breakers), about 6 KB pretty-printed.
void AppendNodeStats(QString& AOut, int ANode)
{
  // Needs 64 bits, as four trillion does not fit an int. Adding the node number gives each node a
  // different disk size, for example 4000000000007 for node 7.
  const qint64 LTotal = 4000000000000LL + ANode;
  AOut += QStringLiteral(R"J(    "%1" : {
      "timestamp" : 1733000500000,
      "name" : "data-node-%2",
      "transport_address" : "10.2.%3.%4:9300",
      "host" : "10.2.%3.%4",
      "ip" : "10.2.%3.%4:9300",
      "roles" : [ "data_content", "data_hot", "ingest" ],
      "attributes" : { "ml.machine_memory" : "67108864000", "xpack.installed" : "true" },
      "indices" : {
        "docs" : { "count" : 123456789, "deleted" : 1234 },
        "store" : { "size_in_bytes" : 987654321098, "reserved_in_bytes" : 0 },
        "indexing" : { "index_total" : 55555555, "index_time_in_millis" : 4444444, "index_current" : 0, "index_failed" : 0, "delete_total" : 10, "delete_time_in_millis" : 1, "delete_current" : 0, "noop_update_total" : 0, "is_throttled" : false, "throttle_time_in_millis" : 0 },
        "get" : { "total" : 1, "time_in_millis" : 0, "exists_total" : 1, "exists_time_in_millis" : 0, "missing_total" : 0, "missing_time_in_millis" : 0, "current" : 0 },
        "search" : { "open_contexts" : 0, "query_total" : 9999999, "query_time_in_millis" : 8888888, "query_current" : 0, "fetch_total" : 7777777, "fetch_time_in_millis" : 666666, "fetch_current" : 0, "scroll_total" : 0, "scroll_time_in_millis" : 0, "scroll_current" : 0, "suggest_total" : 0, "suggest_time_in_millis" : 0, "suggest_current" : 0 },
        "merges" : { "current" : 0, "current_docs" : 0, "current_size_in_bytes" : 0, "total" : 12345, "total_time_in_millis" : 234567, "total_docs" : 34567890, "total_size_in_bytes" : 456789012345 },
        "refresh" : { "total" : 123456, "total_time_in_millis" : 234567, "listeners" : 0 },
        "flush" : { "total" : 1234, "periodic" : 12, "total_time_in_millis" : 23456 },
        "query_cache" : { "memory_size_in_bytes" : 12345678, "total_count" : 1234567, "hit_count" : 123456, "miss_count" : 1111111, "cache_size" : 123, "cache_count" : 456, "evictions" : 0 },
        "fielddata" : { "memory_size_in_bytes" : 0, "evictions" : 0 },
        "segments" : { "count" : 789, "memory_in_bytes" : 12345678, "terms_memory_in_bytes" : 1234567, "stored_fields_memory_in_bytes" : 123456, "doc_values_memory_in_bytes" : 12345, "max_unsafe_auto_id_timestamp" : -1, "file_sizes" : { } },
        "translog" : { "operations" : 0, "size_in_bytes" : 55, "uncommitted_operations" : 0, "uncommitted_size_in_bytes" : 55, "earliest_last_modified_age" : 0 }
      },
      "os" : {
        "timestamp" : 1733000500001,
        "cpu" : { "percent" : %5, "load_average" : { "1m" : 4.25, "5m" : 3.5, "15m" : 2.75 } },
        "mem" : { "total_in_bytes" : 67108864000, "free_in_bytes" : 25165824000, "used_in_bytes" : 41943040000, "free_percent" : 37, "used_percent" : 63 },
        "swap" : { "total_in_bytes" : 0, "free_in_bytes" : 0, "used_in_bytes" : 0 },
        "cgroup" : { "cpuacct" : { "control_group" : "/", "usage_nanos" : 52445263941 }, "cpu" : { "control_group" : "/", "cfs_period_micros" : 100000, "cfs_quota_micros" : -1, "stat" : { "number_of_elapsed_periods" : 0, "number_of_times_throttled" : 0, "time_throttled_nanos" : 0 } }, "memory" : { "control_group" : "/", "limit_in_bytes" : "9223372036854771712", "usage_in_bytes" : "41943040000" } }
      },
      "process" : { "timestamp" : 1733000500001, "open_file_descriptors" : 1234, "max_file_descriptors" : 65535, "cpu" : { "percent" : 12, "total_in_millis" : 123456789 }, "mem" : { "total_virtual_in_bytes" : 123456789012 } },
      "jvm" : {
        "timestamp" : 1733000500001,
        "uptime_in_millis" : 123456789,
        "mem" : { "heap_used_in_bytes" : 17179869184, "heap_used_percent" : 50, "heap_committed_in_bytes" : 34359738368, "heap_max_in_bytes" : 34359738368, "non_heap_used_in_bytes" : 234567890, "non_heap_committed_in_bytes" : 256789012,
          "pools" : { "young" : { "used_in_bytes" : 1234567890, "max_in_bytes" : 0, "peak_used_in_bytes" : 2345678901, "peak_max_in_bytes" : 0 }, "old" : { "used_in_bytes" : 12345678901, "max_in_bytes" : 34359738368, "peak_used_in_bytes" : 23456789012, "peak_max_in_bytes" : 34359738368 }, "survivor" : { "used_in_bytes" : 12345678, "max_in_bytes" : 0, "peak_used_in_bytes" : 23456789, "peak_max_in_bytes" : 0 } } },
        "threads" : { "count" : 123, "peak_count" : 234 },
        "gc" : { "collectors" : { "young" : { "collection_count" : 12345, "collection_time_in_millis" : 234567 }, "old" : { "collection_count" : 0, "collection_time_in_millis" : 0 } } },
        "buffer_pools" : { "mapped" : { "count" : 1234, "used_in_bytes" : 123456789012, "total_capacity_in_bytes" : 123456789012 }, "direct" : { "count" : 123, "used_in_bytes" : 12345678, "total_capacity_in_bytes" : 12345678 } }
      },
      "thread_pool" : {
        "analyze" : { "threads" : 0, "queue" : 0, "active" : 0, "rejected" : 0, "largest" : 0, "completed" : 0 },
        "fetch_shard_started" : { "threads" : 0, "queue" : 0, "active" : 0, "rejected" : 0, "largest" : 0, "completed" : 0 },
        "generic" : { "threads" : 12, "queue" : 0, "active" : 0, "rejected" : 0, "largest" : 12, "completed" : 123456 },
        "get" : { "threads" : 8, "queue" : 0, "active" : 0, "rejected" : 0, "largest" : 8, "completed" : 1234 },
        "management" : { "threads" : 5, "queue" : 0, "active" : 1, "rejected" : 0, "largest" : 5, "completed" : 234567 },
        "search" : { "threads" : 49, "queue" : 0, "active" : 0, "rejected" : 0, "largest" : 49, "completed" : 9999999 },
        "write" : { "threads" : 32, "queue" : 0, "active" : 0, "rejected" : 0, "largest" : 32, "completed" : 5555555 }
      },
      "fs" : {
        "timestamp" : 1733000500002,
        "total" : { "total_in_bytes" : %6, "free_in_bytes" : 2000000000000, "available_in_bytes" : 1800000000000 },
        "data" : [ { "path" : "/var/lib/elasticsearch/nodes/0", "mount" : "/ (/dev/nvme0n1p1)", "type" : "ext4", "total_in_bytes" : %6, "free_in_bytes" : 2000000000000, "available_in_bytes" : 1800000000000 } ],
        "io_stats" : { "total" : { "operations" : 123456789, "read_operations" : 12345678, "write_operations" : 111111111, "read_kilobytes" : 1234567890, "write_kilobytes" : 2345678901 } }
      },
      "transport" : { "server_open" : 123, "rx_count" : 123456789, "rx_size_in_bytes" : 123456789012, "tx_count" : 123456789, "tx_size_in_bytes" : 123456789012 },
      "http" : { "current_open" : 12, "total_opened" : 12345 },
      "breakers" : { "request" : { "limit_size_in_bytes" : 20615843020, "limit_size" : "19.1gb", "estimated_size_in_bytes" : 0, "estimated_size" : "0b", "overhead" : 1.0, "tripped" : 0 }, "parent" : { "limit_size_in_bytes" : 32641751449, "limit_size" : "30.3gb", "estimated_size_in_bytes" : 18253611008, "estimated_size" : "17gb", "overhead" : 1.0, "tripped" : 0 } }
    })J")
              .arg(NodeId(ANode))
              .arg(ANode)
              .arg(ANode / 250)
              .arg(ANode % 250)
              .arg(ANode % 100)
              .arg(LTotal);
}

// One node's information in the 7.x shape, with settings, plugins and thread pools.
void AppendNodeInfo(QString& AOut, int ANode)
{
  // Uses the same ids, names and addresses as AppendNodeStats, so both documents describe the same
  // nodes. Marker %3 also forms the rack name. It is ANode / 250, which is 0 for the 200 nodes
  // here, so they all share the rack "r0".
  AOut += QStringLiteral(R"J(    "%1" : {
      "name" : "data-node-%2", "transport_address" : "10.2.%3.%4:9300", "host" : "10.2.%3.%4", "ip" : "10.2.%3.%4",
      "version" : "7.17.27", "build_flavor" : "default", "build_type" : "tar", "build_hash" : "0f88dde84795b30ca0d2c0c4796643ec5938aeb5",
      "total_indexing_buffer" : 3435973836, "roles" : [ "data_content", "data_hot", "ingest" ],
      "attributes" : { "ml.machine_memory" : "67108864000", "xpack.installed" : "true", "rack" : "r%3" },
      "settings" : { "cluster" : { "name" : "prod-eu" }, "node" : { "name" : "data-node-%2", "attr" : { "rack" : "r%3" } },
        "path" : { "logs" : "/var/log/elasticsearch", "home" : "/usr/share/elasticsearch", "data" : [ "/data/1", "/data/2" ] },
        "discovery" : { "seed_hosts" : [ "10.2.0.1", "10.2.0.2", "10.2.0.3" ] }, "http" : { "port" : "9200" }, "transport" : { "port" : "9300" } },
      "os" : { "refresh_interval_in_millis" : 1000, "name" : "Linux", "pretty_name" : "Ubuntu 22.04", "arch" : "amd64", "version" : "5.15.0-91-generic", "available_processors" : 32, "allocated_processors" : 32 },
      "process" : { "refresh_interval_in_millis" : 1000, "id" : 4711, "mlockall" : true },
      "jvm" : { "pid" : 4711, "version" : "21.0.5", "vm_name" : "OpenJDK 64-Bit Server VM", "vm_version" : "21.0.5+11-LTS", "vm_vendor" : "Oracle Corporation",
        "bundled_jdk" : true, "using_bundled_jdk" : true, "start_time_in_millis" : 1733000000000,
        "mem" : { "heap_init_in_bytes" : 34359738368, "heap_max_in_bytes" : 34359738368, "non_heap_init_in_bytes" : 7667712, "non_heap_max_in_bytes" : 0, "direct_max_in_bytes" : 0 },
        "gc_collectors" : [ "G1 Young Generation", "G1 Concurrent GC", "G1 Old Generation" ],
        "memory_pools" : [ "CodeHeap 'non-nmethods'", "Metaspace", "CodeHeap 'profiled nmethods'", "Compressed Class Space", "G1 Eden Space", "G1 Old Gen", "G1 Survivor Space", "CodeHeap 'non-profiled nmethods'" ],
        "using_compressed_ordinary_object_pointers" : "true", "input_arguments" : [ "-Xshare:auto", "-Des.networkaddress.cache.ttl=60", "-XX:+UseG1GC", "-Xms32g", "-Xmx32g" ] },
      "thread_pool" : { "search" : { "type" : "fixed_auto_queue_size", "size" : 49, "queue_size" : 1000 }, "write" : { "type" : "fixed", "size" : 32, "queue_size" : 10000 }, "get" : { "type" : "fixed", "size" : 32, "queue_size" : 1000 } },
      "transport" : { "bound_address" : [ "0.0.0.0:9300" ], "publish_address" : "10.2.%3.%4:9300", "profiles" : { } },
      "http" : { "bound_address" : [ "0.0.0.0:9200" ], "publish_address" : "10.2.%3.%4:9200", "max_content_length_in_bytes" : 104857600 },
      "plugins" : [ ], "modules" : [ { "name" : "aggs-matrix-stats", "version" : "7.17.27", "elasticsearch_version" : "7.17.27", "java_version" : "1.8", "description" : "Adds aggregations whose input are a list of numeric fields and output includes a matrix.", "classname" : "org.elasticsearch.search.aggregations.matrix.MatrixAggregationPlugin", "extended_plugins" : [ ], "has_native_controller" : false, "licensed" : false, "type" : "isolated" } ],
      "ingest" : { "processors" : [ { "type" : "append" }, { "type" : "set" }, { "type" : "rename" } ] }
    })J")
              .arg(NodeId(ANode))
              .arg(ANode)
              .arg(ANode / 250)
              .arg(ANode % 250);
}

// AAppendNode is called with the text and a node number and must append exactly one "id" : { ... }
// member, without a comma or line break after it. The separators and the enclosing braces are
// added here.
template <class F> QString NodesDocument(F AAppendNode)
{
  QString LText;
  // Reserves 1.8 million UTF-16 units, about 3.6 MB, so that appending rarely or never has to move
  // the text. It is only a size hint: longer node entries would still fit, at the cost of a
  // reallocation.
  LText.reserve(CNodeCount * 9000);
  // A single arg() fills both %1 markers, so "total" and "successful" are both 200.
  LText += QStringLiteral("{\n  \"_nodes\" : { \"total\" : %1, \"successful\" : %1, \"failed\" : 0 },\n"
                          "  \"cluster_name\" : \"prod-eu\",\n  \"nodes\" : {\n")
               .arg(CNodeCount);
  for (int I = 0; I < CNodeCount; ++I)
  {
    // The comma goes before each entry except the first, because JSON allows none after the last.
    if (I > 0)
      LText += QStringLiteral(",\n");
    AAppendNode(LText, I);
  }
  // Closes the "nodes" object and then the root object that the header opened.
  LText += QStringLiteral("\n  }\n}\n");
  return LText;
}

const QString& NodeStatsDocument()
{
  // Built on the first call and kept until the process ends. The benchmark library may call a
  // benchmark function several times while it looks for a suitable iteration count, and the static
  // keeps those calls from generating the text again.
  static const QString CText = NodesDocument(AppendNodeStats);
  return CText;
}

const QString& NodeInfoDocument()
{
  // Kept apart from the statistics text, so a run filtered to one kind of document does not build
  // the other.
  static const QString CText = NodesDocument(AppendNodeInfo);
  return CText;
}

// "_cluster/health?level=shards" of 100,000 indices with two or three
// primaries each (250,000 shard entries), pretty-printed as the server does.
const QString& ShardHealthDocument()
{
  // The lambda is called on the spot, which lets the text be put together step by step and still
  // end up in a const static that is initialized once.
  static const QString CText = []
  {
    QString LText;
    // The figure counts UTF-16 units, so this sets aside about 180 MB in one allocation. Without
    // it the string would be moved repeatedly while it grows, with the old and the new buffer both
    // held during each move.
    LText.reserve(90 * 1000 * 1000);
    // The totals in this header are fixed text and are not summed up from the loop below, so they
    // do not follow a change to the generated indices.
    LText += QStringLiteral(R"J({
  "cluster_name" : "prod-eu",
  "status" : "yellow",
  "timed_out" : false,
  "number_of_nodes" : 200,
  "number_of_data_nodes" : 180,
  "active_primary_shards" : 250000,
  "active_shards" : 499000,
  "relocating_shards" : 0,
  "initializing_shards" : 0,
  "unassigned_shards" : 1000,
  "delayed_unassigned_shards" : 0,
  "number_of_pending_tasks" : 0,
  "number_of_in_flight_fetch" : 0,
  "task_max_waiting_in_queue_millis" : 0,
  "active_shards_percent_as_number" : 99.8,
  "indices" : {
)J");
    for (int I = 0; I < CIndexCount; ++I)
    {
      const int LShards = (I % 2 == 0) ? 2 : 3;
      // Picks indices 0, 250, 500 and so on, 400 in all. Multiples of 250 are even, so a yellow
      // index has two shards under the rule above.
      const bool LYellow = I % 250 == 0;
      const QString LStatus = LYellow ? QStringLiteral("yellow") : QStringLiteral("green");
      if (I > 0)
        LText += QStringLiteral(",\n");
      // With one replica each shard has two copies. Index 250 is "logs-000250" with two shards,
      // three active copies and one unassigned, while index 251 has three shards, six active
      // copies and none unassigned. Six digits are enough to keep names equally long up to index
      // 999,999.
      LText += QStringLiteral(R"J(    "logs-%1" : {
      "status" : "%2",
      "number_of_shards" : %3,
      "number_of_replicas" : 1,
      "active_primary_shards" : %3,
      "active_shards" : %4,
      "relocating_shards" : 0,
      "initializing_shards" : 0,
      "unassigned_shards" : %5,
      "shards" : {
)J")
                   .arg(I, 6, 10, QLatin1Char('0'))
                   .arg(LStatus)
                   .arg(LShards)
                   .arg(LYellow ? 2 * LShards - 1 : 2 * LShards)
                   .arg(LYellow ? 1 : 0);
      for (int S = 0; S < LShards; ++S)
      {
        // Only shard 0 of a yellow index lacks a copy, which matches the single unassigned copy in
        // the index's own figures: for index 250 the shards add up to 1 + 2 = 3 active.
        const bool LShardYellow = LYellow && S == 0;
        // The primary is active even in a yellow shard, since yellow means that a replica is
        // missing. Such a shard therefore has one active and one unassigned copy.
        LText += QStringLiteral(R"J(        "%1" : {
          "status" : "%2",
          "primary_active" : true,
          "active_shards" : %3,
          "relocating_shards" : 0,
          "initializing_shards" : 0,
          "unassigned_shards" : %4
        })J")
                     .arg(S)
                     .arg(LShardYellow ? QStringLiteral("yellow") : QStringLiteral("green"))
                     .arg(LShardYellow ? 1 : 2)
                     .arg(LShardYellow ? 1 : 0);
        // Here the separator follows the entry, so the last shard has to be told apart: it gets a
        // bare line break, as a comma before the closing brace would make the JSON invalid.
        LText += (S + 1 < LShards) ? QStringLiteral(",\n") : QStringLiteral("\n");
      }
      // Closes the "shards" object and then the index. The comma to the next index is written at
      // the start of the next round.
      LText += QStringLiteral("      }\n    }");
    }
    LText += QStringLiteral("\n  }\n}\n");
    return LText;
  }();
  return CText;
}

// Call this after the timed loop: iterations() then holds the full count, and the conversion of
// the whole text stays out of the measured time. Sizes are taken in UTF-8, so throughput refers to
// the bytes a server would send and not to the two-byte units of a QString. The cast makes the
// multiplication 64-bit.
void SetBytes(benchmark::State& AState, const QString& AText)
{
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * AText.toUtf8().size());
}

void BM_NodeStats200(benchmark::State& AState)
{
  const QString& LText = NodeStatsDocument();
  for (auto _ : AState)
  {
    auto LList = TNodeStatsList::GetAll(LText, 7);
    // A parser that dropped nodes would look faster than it is, so a wrong count is reported as an
    // error instead of passing as a good figure.
    if (LList->Count() != CNodeCount)
      AState.SkipWithError("wrong node count");
    // Keeps the compiler from treating the parsed list as unused and removing work. The list goes
    // out of scope at the end of the iteration, so freeing it counts in the figure, unlike in
    // BM_ShardHealth250k.
    benchmark::DoNotOptimize(LList);
  }
  SetBytes(AState, LText);
  AState.counters["nodes"] = CNodeCount;
}
// The unit only affects how the time is printed. With no iteration count given, the library
// chooses one itself.
BENCHMARK(BM_NodeStats200)->Unit(benchmark::kMillisecond);

// The nodes window asks for one node's statistics at a time.
void BM_NodeStatsOneNode(benchmark::State& AState)
{
  // The header is written out here because NodesDocument is tied to CNodeCount nodes, while this
  // answer has to say 1.
  QString LText = QStringLiteral("{\n  \"_nodes\" : { \"total\" : 1, \"successful\" : 1, \"failed\" : 0 },\n"
                                 "  \"cluster_name\" : \"prod-eu\",\n  \"nodes\" : {\n");
  // The 7 is the node number, giving "data-node-7" at 10.2.0.7.
  AppendNodeStats(LText, 7);
  LText += QStringLiteral("\n  }\n}\n");
  for (auto _ : AState)
  {
    auto LList = TNodeStatsList::GetAll(LText, 7);
    benchmark::DoNotOptimize(LList);
  }
  SetBytes(AState, LText);
}
BENCHMARK(BM_NodeStatsOneNode)->Unit(benchmark::kMicrosecond);

// Follows the pattern of BM_NodeStats200 with the node information text and its own list class, so
// the two figures can be set side by side for the same 200 nodes.
void BM_NodeInfo200(benchmark::State& AState)
{
  const QString& LText = NodeInfoDocument();
  for (auto _ : AState)
  {
    auto LList = TElasticNodeList::GetAll(LText, 7);
    if (LList->Count() != CNodeCount)
      AState.SkipWithError("wrong node count");
    benchmark::DoNotOptimize(LList);
  }
  SetBytes(AState, LText);
  AState.counters["nodes"] = CNodeCount;
}
BENCHMARK(BM_NodeInfo200)->Unit(benchmark::kMillisecond);

void BM_ShardHealth250k(benchmark::State& AState)
{
  const QString& LText = ShardHealthDocument();
  // Declared outside the loop because the counters after it report the value from the last
  // iteration.
  qsizetype LShards = 0;
  for (auto _ : AState)
  {
    auto LList = TElasticIndexHealthList::GetAll(LText);
    // The clock stops right after GetAll, so neither walking 100,000 indices for the check nor
    // freeing the list is counted.
    AState.PauseTiming();
    // Starts from zero in each iteration. Otherwise the second one would reach 500,000 and fail
    // the check.
    LShards = 0;
    // Adds up the shards of each index and does not stop at the number of indices, so the check
    // also notices nested shard entries that were lost.
    for (qsizetype I = 0; I < LList->Count(); ++I)
      LShards += LList->Indices(I)->Shards()->Count();
    if (LShards != 250000)
      AState.SkipWithError("wrong shard count");
    // The explicit reset has to come before ResumeTiming. Left to the closing brace, the list
    // would be destroyed with the clock running again.
    LList.reset(); // freeing is not part of the parse
    AState.ResumeTiming();
  }
  SetBytes(AState, LText);
  AState.counters["shards"] = static_cast<double>(LShards);
  // LShards is the count of one iteration. This flag makes the library multiply it by the number
  // of iterations and divide by the measured time, so five iterations in 2 seconds would show
  // 625,000 shards per second.
  AState.counters["shards/s"] =
      benchmark::Counter(static_cast<double>(LShards), benchmark::Counter::kIsIterationInvariantRate);
}
// A fixed count of five spares the trial runs the library would otherwise need to settle on a
// count, which are slow with a document of this size.
BENCHMARK(BM_ShardHealth250k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShardHealth250kFromUtf8(benchmark::State& AState)
{
  // Converted before the loop, so the conversion is not timed. The document is the same as in
  // BM_ShardHealth250k, and the difference between the two figures shows what the form of the
  // input costs.
  const QByteArray LUtf8 = ShardHealthDocument().toUtf8();
  for (auto _ : AState)
  {
    auto LList = TElasticIndexHealthList::GetAll(LUtf8);
    AState.PauseTiming();
    LList.reset();
    AState.ResumeTiming();
  }
  // The size is already known in UTF-8 here. It equals what SetBytes would compute, so the
  // throughput can be compared directly with the QString variant.
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * LUtf8.size());
}
BENCHMARK(BM_ShardHealth250kFromUtf8)->Unit(benchmark::kMillisecond)->Iterations(5);

// The health window's grid source keeps a deep copy of the list.
void BM_ShardHealth250kCopy(benchmark::State& AState)
{
  // Parsed once, ahead of the loop, and used as the source of each copy, so it must stay alive and
  // unchanged until the last iteration.
  const auto LList = TElasticIndexHealthList::GetAll(ShardHealthDocument());
  for (auto _ : AState)
  {
    // The constructor is given a plain pointer and LList remains the owner of the source. Only
    // this construction is timed, since the copy is freed while the clock is paused.
    auto LCopy = std::make_unique<TElasticIndexHealthList>(LList.get());
    AState.PauseTiming();
    LCopy.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_ShardHealth250kCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two large documents beside simdjson's DOM parse of the same bytes (the
// list is freed inside the timed part, as the window frees it on Refresh).
template <class TGetAll>
void GetAllBesideDom(benchmark::State& AState, const QString& AText, qsizetype ACount, TGetAll AGetAll)
{
  // The UTF-8 bytes serve the simdjson side and the byte count, while AGetAll receives the
  // QString. Being declared before LDom, they also outlive it.
  const QByteArray LUtf8 = AText.toUtf8();
  TDomParse LDom(LUtf8);
  // Both lambdas capture by reference and run within this call, the measured code first and the
  // bare simdjson parse second.
  RunBesideBare(
      AState, LUtf8.size(),
      [&]
      {
        // The returned list is a temporary that dies at the end of this condition, which puts its
        // freeing inside the measured lambda. ACount is compared with the top-level entries only.
        // A mismatch throws, which leaves the measurement at once.
        if (AGetAll(AText)->Count() != ACount)
          throw std::runtime_error("wrong count");
      },
      [&] { LDom(); });
}

void BM_ShardHealth250kBesideDom(benchmark::State& AState)
{
  // The expected count is the 100,000 indices, not their 250,000 shards, because Count() of this
  // list gives the indices.
  GetAllBesideDom(AState, ShardHealthDocument(), CIndexCount,
                  [](const QString& AText) { return TElasticIndexHealthList::GetAll(AText); });
}
// With manual time the library reports the time handed to it for each iteration instead of reading
// its own clock, which would cover both sides together.
BENCHMARK(BM_ShardHealth250kBesideDom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_NodeStats200BesideDom(benchmark::State& AState)
{
  // The lambda fixes GetAll's second argument, so the template can call it with the text alone, as
  // it does for the health list.
  GetAllBesideDom(AState, NodeStatsDocument(), CNodeCount,
                  [](const QString& AText) { return TNodeStatsList::GetAll(AText, 7); });
}
// Sets a minimum measuring time of two seconds instead of a fixed count, as this document is far
// smaller than the shard health text.
BENCHMARK(BM_NodeStats200BesideDom)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_ClusterHealth(benchmark::State& AState)
{
  // Carries the same cluster totals as the shard health header, but without "indices" and without
  // line breaks. Adjacent literals are joined with nothing in between, so each piece has to end
  // with its own comma.
  const QString LText = QStringLiteral(
      R"({"cluster_name":"prod-eu","status":"yellow","timed_out":false,"number_of_nodes":200,"number_of_data_nodes":180,)"
      R"("active_primary_shards":250000,"active_shards":499000,"relocating_shards":0,"initializing_shards":0,)"
      R"("unassigned_shards":1000,"delayed_unassigned_shards":0,"number_of_pending_tasks":0,"number_of_in_flight_fetch":0,)"
      R"("task_max_waiting_in_queue_millis":0,"active_shards_percent_as_number":99.8})");
  for (auto _ : AState)
  {
    auto LList = TElasticHealthList::GetAll(LText, 7);
    benchmark::DoNotOptimize(LList);
  }
}
BENCHMARK(BM_ClusterHealth)->Unit(benchmark::kMicrosecond);
} // namespace

// Supplies main, so it has to stand outside the anonymous namespace. The BENCHMARK lines register
// themselves before main starts, and a document is built only when a benchmark that needs it runs,
// so filtering to the node benchmarks avoids the large shard health text.
BENCHMARK_MAIN();
