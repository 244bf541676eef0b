// Node information ("_nodes"): one parser per major version, the version
// rules (roles, paths, fields some versions do not read), 64-bit figures,
// failures and copies.

#include "cluster/ElasticNode.h"

#include "Common/Exceptions.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace
{
// A sentinel of its own is needed because 0 is a real expectation: the major 2 rows expect a valid
// date at the epoch, while -1 asks for an invalid one.
constexpr qint64 CNoTime = -1; // the node's start time was not in the document
// Expected for a path the document leaves out where the OS default applies; other rows expect an
// empty text instead, so the two cases must not be mixed up.
const char* const CDefaultPath = "Default. OS Dependent";

// The rows below fill this struct by position, so the field order is part of the table. Swapping
// two neighbours of the same type, such as HeapInit and HeapMax, still compiles and shows up only
// as failed comparisons.
struct TNodeExpect
{
  const char* NodeID;
  const char* NodeName;
  const char* TransportAddress;
  const char* Host;
  const char* IPAddress;
  const char* Version;
  const char* Build;
  const char* HttpAddress;
  // 64 bits wide because the major 5 row expects 3221225472, above the 32-bit signed limit of
  // 2147483647.
  qint64 TotalIndexingBuffer;
  // Holds the node's roles as text: "[master]" or "[]" for majors 1 and 2, the JSON array text
  // such as ["master","data"] from major 5 on.
  const char* Attributes;
  const char* HomePath;
  const char* ConfigPath;
  const char* DataPath;
  const char* LogPath;
  const char* OSName;
  const char* OSArchitecture;
  const char* OSVersion;
  int AvailableProcessors;
  int AllocatedProcessors;
  int PID;
  const char* JVMVersion;
  const char* VMName;
  const char* VMVersion;
  const char* VMVendor;
  // Milliseconds since the epoch in UTC, or CNoTime when the date must be invalid.
  qint64 StartTime;
  qint64 HeapInit;
  qint64 HeapMax;
  qint64 NonHeapInit;
  qint64 NonHeapMax;
  qint64 DirectMax;
};

// Compares one parsed node with its row. The checks are non-fatal, so one run reports all
// differing fields of a node. OS() and JVM() are dereferenced without a test, which relies on a
// node always having both objects.
void ExpectNode(const TElasticNode& ANode, const TNodeExpect& AExpect)
{
  // QString treats a null and an empty text as equal, so an expected "" accepts either.
  auto S = [](const char* AText) { return QString::fromUtf8(AText); };
  EXPECT_EQ(ANode.NodeID(), S(AExpect.NodeID));
  EXPECT_EQ(ANode.NodeName(), S(AExpect.NodeName));
  EXPECT_EQ(ANode.TransportAddress(), S(AExpect.TransportAddress));
  EXPECT_EQ(ANode.Host(), S(AExpect.Host));
  EXPECT_EQ(ANode.IPAddress(), S(AExpect.IPAddress));
  EXPECT_EQ(ANode.Version(), S(AExpect.Version));
  EXPECT_EQ(ANode.Build(), S(AExpect.Build));
  EXPECT_EQ(ANode.HttpAddress(), S(AExpect.HttpAddress));
  EXPECT_EQ(ANode.TotalIndexingBuffer(), AExpect.TotalIndexingBuffer);
  EXPECT_EQ(ANode.Attributes(), S(AExpect.Attributes));
  EXPECT_EQ(ANode.HomePath(), S(AExpect.HomePath));
  EXPECT_EQ(ANode.ConfigPath(), S(AExpect.ConfigPath));
  EXPECT_EQ(ANode.DataPath(), S(AExpect.DataPath));
  EXPECT_EQ(ANode.LogPath(), S(AExpect.LogPath));
  EXPECT_EQ(ANode.OS()->Name(), S(AExpect.OSName));
  EXPECT_EQ(ANode.OS()->Architecture(), S(AExpect.OSArchitecture));
  EXPECT_EQ(ANode.OS()->Version(), S(AExpect.OSVersion));
  EXPECT_EQ(ANode.OS()->AvailableProcessors(), AExpect.AvailableProcessors);
  EXPECT_EQ(ANode.OS()->AllocatedProcessors(), AExpect.AllocatedProcessors);
  EXPECT_EQ(ANode.JVM()->PID(), AExpect.PID);
  EXPECT_EQ(ANode.JVM()->Version(), S(AExpect.JVMVersion));
  EXPECT_EQ(ANode.JVM()->VMName(), S(AExpect.VMName));
  EXPECT_EQ(ANode.JVM()->VMVersion(), S(AExpect.VMVersion));
  EXPECT_EQ(ANode.JVM()->VMVendor(), S(AExpect.VMVendor));
  // An invalid date has no meaningful millisecond value, so for the sentinel just the validity is
  // tested. An expected 0 takes the other branch and is compared as the epoch.
  if (AExpect.StartTime == CNoTime)
  {
    EXPECT_FALSE(ANode.JVM()->StartTime().isValid());
  }
  else
  {
    EXPECT_EQ(ANode.JVM()->StartTime().toMSecsSinceEpoch(), AExpect.StartTime);
    // The millisecond count is the same whatever the time zone, so a date built in local time
    // would pass the line above; the time specification needs its own check.
    EXPECT_EQ(ANode.JVM()->StartTime().timeSpec(), Qt::UTC);
  }
  EXPECT_EQ(ANode.JVM()->MemHeapInitBytes(), AExpect.HeapInit);
  EXPECT_EQ(ANode.JVM()->MemHeapMaxBytes(), AExpect.HeapMax);
  EXPECT_EQ(ANode.JVM()->MemNonHeapInitBytes(), AExpect.NonHeapInit);
  EXPECT_EQ(ANode.JVM()->MemNonHeapMaxBytes(), AExpect.NonHeapMax);
  EXPECT_EQ(ANode.JVM()->MemDirectMaxBytes(), AExpect.DirectMax);
  // TNodeExpect has no field for collectors; the list must be empty for all fixtures, whatever
  // their version.
  EXPECT_TRUE(ANode.JVM()->GarbageCollectors().isEmpty());
}

// One fixture with the version to parse it as. Nodes are compared by index, so they must stand in
// the order in which the list returns them.
struct TNodesCase
{
  const char* Fixture;
  // Used twice: it is handed to GetAll to choose the parser, and it is compared with the major
  // version each parsed node reports.
  int MajorVersion;
  const char* ClusterName;
  std::vector<TNodeExpect> Nodes;
};

// One row per accepted major version. Zeros and empty texts are expectations too: they state what
// a node reads when a member is absent or not read for that version. Byte counts such as
// 4294967296, which is 2 to the power of 32, would not survive a 32-bit step on the way.
const TNodesCase CNodesCases[] = {
    // Major 1: attributes.master gives the roles, only the processor count of
    // the OS is read, no indexing buffer; escaped slashes read plain.
    {"es1/nodes.json",
     1,
     "logs-1x",
     {{"Ab1CdE2fGh3IjK4lMn5OpQ",
       "alpha",
       "inet[/10.0.0.1:9300]",
       "es-a",
       "10.0.0.1",
       "1.7.6",
       "c730b59",
       "inet[/10.0.0.1:9200]",
       0,
       "[master]",
       "/usr/share/elasticsearch",
       "/etc/elasticsearch",
       "/data/es",
       "/var/log/elasticsearch",
       "",
       "",
       "",
       8,
       0,
       2117,
       "1.8.0_131",
       "OpenJDK 64-Bit Server VM",
       "25.131-b11",
       "Oracle Corporation",
       1498820000123,
       268435456,
       4294967296,
       24313856,
       224395264,
       4294967296},
      {"Zy9XwV8uTs7RqP6oNm5LkJ",
       "beta",
       "inet[/10.0.0.2:9300]",
       "es-b",
       "10.0.0.2",
       "1.7.6",
       "c730b59",
       "inet[/10.0.0.2:9200]",
       0,
       "[]",
       "",
       "",
       "",
       "",
       "",
       "",
       "",
       0,
       0,
       0,
       "",
       "",
       "",
       "",
       CNoTime,
       0,
       0,
       0,
       0,
       0}}},
    // Major 2: the whole OS; paths without a presence test (absent ones empty);
    // a start time of 0 or of no number gives the epoch.
    {"es2/nodes.json",
     2,
     "shop-2x",
     {{"Gm7hQ2sLTaeR1pXw0bYc8A",
       "gamma",
       "192.168.1.20:9300",
       "shop-es-1",
       "192.168.1.20",
       "2.4.6",
       "5376dca",
       "192.168.1.20:9200",
       0,
       "[master]",
       "/opt/es",
       "",
       "",
       "/opt/es/logs",
       "Linux",
       "amd64",
       "4.9.0-8-amd64",
       2,
       2,
       881,
       "1.8.0_181",
       "OpenJDK 64-Bit Server VM",
       "25.181-b13",
       "Oracle Corporation",
       0,
       1073741824,
       1038876672,
       2555904,
       0,
       1038876672},
      {"Dl4tA9kPQf2mZ0xJc7vN1w",
       "delta",
       "192.168.1.21:9300",
       "shop-es-2",
       "192.168.1.21",
       "2.4.6",
       "5376dca",
       "192.168.1.21:9200",
       0,
       "[]",
       "",
       "",
       "",
       "",
       "Linux",
       "amd64",
       "4.9.0-8-amd64",
       4,
       3,
       882,
       "",
       "",
       "",
       "",
       0,
       0,
       0,
       0,
       0,
       0}}},
    // Majors 5 to 8: roles as JSON text, build_hash, no HTTP address, an
    // indexing buffer above 2 GB, paths with the OS default for absent ones and
    // an array path as its JSON text.
    {"es5/nodes.json",
     5,
     "search-5x",
     {{"eP5ilonXRb2n4Hk7Yq1T0g",
       "epsilon",
       "10.1.0.5:9300",
       "10.1.0.5",
       "10.1.0.5",
       "5.6.16",
       "3a740d1",
       "",
       3221225472,
       R"(["master","data"])",
       "/usr/share/elasticsearch",
       CDefaultPath,
       R"(["/data/1","/data/2"])",
       CDefaultPath,
       "Linux",
       "amd64",
       "4.15.0-45-generic",
       16,
       8,
       1,
       "1.8.0_192",
       "OpenJDK 64-Bit Server VM",
       "25.192-b12",
       "Oracle Corporation",
       1550000000000,
       32212254720,
       32212254720,
       2555904,
       0,
       32212254720},
      {"Ze7aWqG0T3y8Ux2Lm6Ko4p",
       "zeta",
       "10.1.0.6:9300",
       "10.1.0.6",
       "10.1.0.6",
       "5.6.16",
       "3a740d1",
       "",
       214748364,
       "[]",
       "/es",
       "/es/config",
       "/es/data",
       "/es/logs",
       "Linux",
       "amd64",
       "4.15.0-45-generic",
       2,
       2,
       77,
       "1.8.0_192",
       "",
       "",
       "",
       CNoTime,
       0,
       0,
       0,
       0,
       0}}},
    // "settings" without "path": all four paths stay empty.
    {"es6/nodes.json",
     6,
     "metrics-6x",
     {{"tH3taN0dE5xYz6AbCdEfGh",
       "theta",
       "172.17.0.3:9300",
       "172.17.0.3",
       "172.17.0.3",
       "6.8.23",
       "4f67856",
       "",
       53687091,
       R"(["data","ingest"])",
       "",
       "",
       "",
       "",
       "Linux",
       "amd64",
       "5.10.0",
       6,
       6,
       1,
       "12.0.2",
       "OpenJDK 64-Bit Server VM",
       "12.0.2+10",
       "Oracle Corporation",
       1600000000000,
       536870912,
       519438336,
       7667712,
       0,
       519438336}}},
    {"es7/nodes.json",
     7,
     "prod-eu",
     {{"Io7aNodeRk1Xq0wZ2cVbN3",
       "rack 1/iota",
       "10.2.0.7:9300",
       "es-iota",
       "10.2.0.7",
       "7.17.27",
       "0f88dde84795b30ca0d2c0c4796643ec5938aeb5",
       "",
       3435973836,
       R"(["data_content","data_hot","master"])",
       CDefaultPath,
       CDefaultPath,
       CDefaultPath,
       "/var/log/elasticsearch",
       "Linux",
       "amd64",
       "5.15.0-91-generic",
       32,
       32,
       4711,
       "21.0.5",
       "OpenJDK 64-Bit Server VM",
       "21.0.5+11-LTS",
       "Oracle Corporation",
       1733000000000,
       34359738368,
       34359738368,
       7667712,
       0,
       0},
      {"Ka9pPaNodeTt5Uu6Vv7Ww8",
       "iota",
       "10.2.0.8:9300",
       "es-kappa",
       "10.2.0.8",
       "7.17.27",
       "0f88dde84795b30ca0d2c0c4796643ec5938aeb5",
       "",
       107374182,
       R"(["ingest"])",
       "",
       "",
       "",
       "",
       "",
       "",
       "",
       0,
       0,
       0,
       "",
       "",
       "",
       "",
       CNoTime,
       0,
       0,
       0,
       0,
       0}}},
    {"es8/nodes.json",
     8,
     "es-8",
     {{"La8mBdANoDeQq1Rr2Ss3Tt",
       "lambda",
       "127.0.0.1:9300",
       "127.0.0.1",
       "127.0.0.1",
       "8.17.0",
       "2b6a7fed44faa321997703718f07ee0420804b41",
       "",
       858993459,
       R"(["data","master","ml"])",
       "",
       "",
       "",
       "",
       "Linux",
       "aarch64",
       "6.10.14-linuxkit",
       10,
       10,
       93,
       "23",
       "OpenJDK 64-Bit Server VM",
       "23+37-2369",
       "Oracle Corporation",
       1734000000000,
       8589934592,
       8589934592,
       7667712,
       0,
       0}}},
};

class ElasticNodeVersions : public testing::TestWithParam<TNodesCase>
{
};

TEST_P(ElasticNodeVersions, ReadsTheNodesOfItsVersion)
{
  const TNodesCase& LCase = GetParam();
  const auto LList = TElasticNodeList::GetAll(ReadFixture(QString::fromUtf8(LCase.Fixture)), LCase.MajorVersion);
  EXPECT_EQ(LList->ClusterName(), QString::fromUtf8(LCase.ClusterName));
  // Fatal on purpose: the loop runs to the list's count and indexes the expected vector with it,
  // so a longer list would read past the vector's end.
  ASSERT_EQ(LList->Count(), static_cast<qsizetype>(LCase.Nodes.size()));
  for (qsizetype I = 0; I < LList->Count(); ++I)
  {
    // ExpectNode reports the same source lines for all nodes, so the ID is added to its failures
    // to tell which node differs.
    SCOPED_TRACE(LCase.Nodes[static_cast<std::size_t>(I)].NodeID);
    ExpectNode(*LList->Nodes(I), LCase.Nodes[static_cast<std::size_t>(I)]);
    EXPECT_EQ(LList->Nodes(I)->MajorVersion(), LCase.MajorVersion);
  }
}

// The last argument builds the test name from the case. GoogleTest requires these names to be
// unique and made of letters, digits and underscores, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(Fixtures, ElasticNodeVersions, testing::ValuesIn(CNodesCases), TFixtureCaseName());

// The values lie below, between and above the accepted majors 1, 2 and 5 to 8. The text is not
// JSON, so an error about the version shows that the version was checked first.
TEST(ElasticNode, UnknownMajorVersionsAreRefusedBeforeTheTextIsRead)
{
  for (int LVersion : {0, 3, 4, 9, 10, -1})
  {
    try
    {
      TElasticNodeList::GetAll(QStringLiteral("not even json"), LVersion);
      // Reached only if GetAll returns normally. The failure is non-fatal, so the remaining
      // versions are still tried.
      ADD_FAILURE() << "no exception for " << LVersion;
    }
    catch (const EError& E)
    {
      // A parse error would be an EError as well, so the type alone proves nothing; the message
      // tells them apart, for example "Invalid version: -1".
      EXPECT_EQ(E.Message(), QStringLiteral("Invalid version: %1").arg(LVersion));
    }
  }
}

// The major version is the number before the first dot. "10.0" gives 10, so more than one digit is
// read; "7" has no dot and gives 0, as do texts with no number before the dot.
TEST(ElasticNode, MajorVersionOfTheVersionText)
{
  const std::pair<const char*, int> LCases[] = {
      {"7.17.3", 7}, {"5.0.0-alpha2", 5}, {"10.0", 10}, {"", 0}, {"7", 0}, {"x.1", 0}, {".1", 0},
  };
  for (const auto& [LText, LMajor] : LCases)
  {
    TElasticNode LNode;
    LNode.SetVersion(QString::fromUtf8(LText));
    EXPECT_EQ(LNode.MajorVersion(), LMajor) << LText;
  }
}

// The value counts as true in any letter case and also as a JSON boolean, but "yes" does not. A
// node without the attribute, or without attributes at all, has no roles and reads "[]".
TEST(ElasticNode, MasterAttributeOfMajorsOneAndTwo)
{
  const std::pair<const char*, const char*> LCases[] = {
      {R"("attributes":{"master":"true"})", "[master]"},
      {R"("attributes":{"master":"TRUE"})", "[master]"},
      {R"("attributes":{"master":true})", "[master]"},
      {R"("attributes":{"master":"false"})", "[]"},
      {R"("attributes":{"master":"yes"})", "[]"},
      {R"("attributes":{"data":"true"})", "[]"},
      {R"("name":"n")", "[]"},
  };
  for (int LVersion : {1, 2})
  {
    for (const auto& [LMember, LExpected] : LCases)
    {
      // The member is placed inside a single node; the last case becomes
      // {"nodes":{"id":{"name":"n"}}}.
      const QString LText = QStringLiteral(R"({"nodes":{"id":{%1}}})").arg(QString::fromUtf8(LMember));
      const auto LList = TElasticNodeList::GetAll(LText, LVersion);
      EXPECT_EQ(LList->Nodes(0)->Attributes(), QString::fromUtf8(LExpected)) << LMember;
    }
  }
}

// An empty "nodes" object is a valid answer, unlike a missing one, which MalformedDocumentsFail
// expects to throw.
TEST(ElasticNode, EmptyNodesGiveAnEmptyListWithTheClusterName)
{
  for (int LVersion : {1, 2, 5, 6, 7, 8})
  {
    const auto LList = TElasticNodeList::GetAll(QStringLiteral(R"({"cluster_name":"c1","nodes":{}})"), LVersion);
    EXPECT_EQ(LList->ClusterName(), QStringLiteral("c1"));
    EXPECT_EQ(LList->Count(), 0);
  }
}

// A member of the wrong JSON type makes the whole read fail instead of being taken as absent. The
// cases go from the document's root down to "mem" and "path".
TEST(ElasticNode, MalformedDocumentsFail)
{
  struct TCase
  {
    int MajorVersion;
    const char* Text;
  };
  // The version picks the parser, so majors 1 and 2 get cases of their own. The last one shows
  // that an explicit null for "mem" is refused rather than treated as a missing member.
  const TCase LCases[] = {
      {7, "not json"},
      {7, "[]"},
      {7, R"({"cluster_name":"c"})"},
      {7, R"({"nodes":[]})"},
      {7, R"({"nodes":{"a":"node"}})"},
      {7, R"({"nodes":{"a":{"jvm":[]}}})"},
      {7, R"({"nodes":{"a":{"jvm":{"mem":5}}}})"},
      {7, R"({"nodes":{"a":{"settings":{"path":"/x"}}}})"},
      {8, R"({"nodes":{"a":{"os":"linux"}}})"},
      {2, R"({"nodes":{"a":{"settings":"x"}}})"},
      {1, R"({"nodes":{"a":{"attributes":"master"}}})"},
      {1, R"({"nodes":{"a":{"jvm":{"mem":null}}}})"},
  };
  for (const TCase& LCase : LCases)
  {
    EXPECT_THROW(TElasticNodeList::GetAll(QString::fromUtf8(LCase.Text), LCase.MajorVersion), EError) << LCase.Text;
  }
}

// Unlike a wrong structure, a bad number does not throw: it reads 0 and the rest of the node is
// kept. Numbers written as strings are converted when they fit.
TEST(ElasticNode, NumbersThatDoNotConvertReadZero)
{
  const auto LList = TElasticNodeList::GetAll(
      QStringLiteral(R"({"nodes":{"a":{"total_indexing_buffer":"lots","os":{"available_processors":4294967296,
       "allocated_processors":2.0},"jvm":{"pid":"12","mem":{"heap_max_in_bytes":"9223372036854775807",
       "heap_init_in_bytes":9223372036854775808}}}}})"),
      7);
  // The list owns the node, so this pointer is good only as long as LList lives.
  const TElasticNode* LNode = LList->Nodes(0);
  EXPECT_EQ(LNode->TotalIndexingBuffer(), 0);
  // 4294967296 does not fit an int, so the count reads 0.
  EXPECT_EQ(LNode->OS()->AvailableProcessors(), 0);
  // 2.0 is written with a fraction and is not taken as the integer 2.
  EXPECT_EQ(LNode->OS()->AllocatedProcessors(), 0);
  EXPECT_EQ(LNode->JVM()->PID(), 12);
  // The largest qint64 value, given as a string, comes through exactly; the initial heap is one
  // higher, no longer fits and reads 0.
  EXPECT_EQ(LNode->JVM()->MemHeapMaxBytes(), Q_INT64_C(9223372036854775807));
  EXPECT_EQ(LNode->JVM()->MemHeapInitBytes(), 0);
}

// Both copies are made before the source is changed, and they are examined after it is destroyed,
// so a shared OS, JVM or node object would show up as a changed value or an access to freed
// memory.
TEST(ElasticNode, CopiesShareNothingWithTheirSource)
{
  auto LList = TElasticNodeList::GetAll(ReadFixture(QStringLiteral("es7/nodes.json")), 7);
  const TElasticNode LCopy(LList->Nodes(0));
  const TElasticNodeList LListCopy(LList.get());
  LList->Nodes(0)->OS()->SetName(QStringLiteral("changed"));
  LList->Nodes(0)->JVM()->SetMemHeapMaxBytes(1);
  // Replaces the whole OS object after its name was changed, which covers a copy that kept the old
  // pointer as well as one that saw the edit.
  LList->Nodes(0)->SetOS(std::make_unique<TNodeOSInfo>());
  LList.reset();

  EXPECT_EQ(LCopy.OS()->Name(), QStringLiteral("Linux"));
  // Still the fixture's 32 GiB (32 * 1073741824), although the source was set to 1.
  EXPECT_EQ(LCopy.JVM()->MemHeapMaxBytes(), 34359738368);
  EXPECT_EQ(LCopy.NodeID(), QStringLiteral("Io7aNodeRk1Xq0wZ2cVbN3"));
  EXPECT_EQ(LListCopy.ClusterName(), QStringLiteral("prod-eu"));
  // Fatal because the next lines index both nodes.
  ASSERT_EQ(LListCopy.Count(), 2);
  EXPECT_EQ(LListCopy.Nodes(0)->OS()->Name(), QStringLiteral("Linux"));
  EXPECT_EQ(LListCopy.Nodes(1)->NodeName(), QStringLiteral("iota"));

  // Copying from a null pointer gives a default node that still owns an OS and a JVM object, so
  // callers can use them without a test.
  const TElasticNode LEmpty(nullptr);
  ASSERT_NE(LEmpty.OS(), nullptr);
  ASSERT_NE(LEmpty.JVM(), nullptr);
  EXPECT_FALSE(LEmpty.JVM()->StartTime().isValid());
  // With two nodes the valid indexes are 0 and 1; the count itself is the first one refused.
  EXPECT_THROW(LListCopy.Nodes(2), EArgumentOutOfRange);
}

TEST(ElasticNode, ListOperations)
{
  TElasticNodeList LList;
  auto LNode = std::make_unique<TElasticNode>();
  LNode->SetNodeName(QStringLiteral("one"));
  // Ownership moves into the list and LNode is null afterwards, so the replacement below needs a
  // node of its own.
  LList.Add(std::move(LNode));
  auto LOther = std::make_unique<TElasticNode>();
  LOther->SetNodeName(QStringLiteral("two"));
  // Replaces the node at an existing index and does not append: the count stays 1, which is why
  // index 1 throws below.
  LList.SetNodes(0, std::move(LOther));
  EXPECT_EQ(LList.Nodes(0)->NodeName(), QStringLiteral("two"));
  EXPECT_THROW(LList.SetNodes(1, std::make_unique<TElasticNode>()), EArgumentOutOfRange);
  // Refusing null here keeps the rule that JVM() can be dereferenced unchecked, as ExpectNode
  // does.
  EXPECT_THROW(LList.Nodes(0)->SetJVM(nullptr), EError);
  LList.Clear();
  EXPECT_EQ(LList.Count(), 0);
}
} // namespace
