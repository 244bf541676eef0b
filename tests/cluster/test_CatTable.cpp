// The "_cat" tables kept by column: read from the response's UTF-8 bytes,
// they hold row for row what the object lists read from the text hold, for
// our fixtures and every recorded table; texts that repeat are stored once.
#include "cluster/Alias.h"
#include "cluster/ElasticIndex.h"
#include "cluster/Shard.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <QDirIterator>

namespace
{
// The bytes as a response brings them; the list reads the text they decode to.
void ExpectSameIndices(const QByteArray& ABytes, int AMajorVersion)
{
  const auto LList = TElasticIndices::GetAll(QString::fromUtf8(ABytes), AMajorVersion);
  const TIndexTable LTable = TIndexTable::Parse(ABytes, AMajorVersion);
  ASSERT_EQ(LTable.Count(), LList->Count());
  for (int I = 0; I < LList->Count(); ++I)
  {
    SCOPED_TRACE(I);
    const TElasticIndex& LWant = *LList->Indices(I);
    const TElasticIndex LGot = LTable.Row(I);
    EXPECT_EQ(LGot.IndexName(), LWant.IndexName());
    EXPECT_EQ(LGot.Health(), LWant.Health());
    EXPECT_EQ(LGot.Status(), LWant.Status());
    EXPECT_EQ(LGot.UUID(), LWant.UUID());
    EXPECT_EQ(LGot.PRI(), LWant.PRI());
    EXPECT_EQ(LGot.Rep(), LWant.Rep());
    EXPECT_EQ(LGot.DocCount(), LWant.DocCount());
    EXPECT_EQ(LGot.DeletedDocCount(), LWant.DeletedDocCount());
    EXPECT_EQ(LGot.StoreSize(), LWant.StoreSize());
    EXPECT_EQ(LGot.PrimaryStoreSize(), LWant.PrimaryStoreSize());
    EXPECT_EQ(LTable.Find(LWant.IndexName()), I);
  }
}

void ExpectSameShards(const QByteArray& ABytes)
{
  const auto LList = TShardList::GetAll(QString::fromUtf8(ABytes));
  const TShardTable LTable = TShardTable::Parse(ABytes);
  ASSERT_EQ(LTable.Count(), LList->Count());
  for (int I = 0; I < LList->Count(); ++I)
  {
    SCOPED_TRACE(I);
    const TShard& LWant = *LList->Shards(I);
    const TShard LGot = LTable.Row(I);
    EXPECT_EQ(LGot.IndexName(), LWant.IndexName());
    EXPECT_EQ(LGot.ShardNumber(), LWant.ShardNumber());
    EXPECT_EQ(LGot.Primary(), LWant.Primary());
    EXPECT_EQ(LGot.State(), LWant.State());
    EXPECT_EQ(LGot.Documents(), LWant.Documents());
    EXPECT_EQ(LGot.Store(), LWant.Store());
    EXPECT_EQ(LGot.IP(), LWant.IP());
    EXPECT_EQ(LGot.Node(), LWant.Node());
  }
}

void ExpectSameAliases(const QByteArray& ABytes)
{
  const auto LList = TAliasList::GetAll(QString::fromUtf8(ABytes));
  const TAliasTable LTable = TAliasTable::Parse(ABytes);
  ASSERT_EQ(LTable.Count(), LList->Count());
  for (int I = 0; I < LList->Count(); ++I)
  {
    SCOPED_TRACE(I);
    const TAlias& LWant = *LList->Aliases(I);
    const TAlias LGot = LTable.Row(I);
    EXPECT_EQ(LTable.AliasName(I), LWant.AliasName());
    EXPECT_EQ(LGot.AliasName(), LWant.AliasName());
    EXPECT_EQ(LGot.Indices(), LWant.Indices());
    EXPECT_EQ(LGot.Filter(), LWant.Filter());
    EXPECT_EQ(LGot.RoutingIndex(), LWant.RoutingIndex());
    EXPECT_EQ(LGot.RoutingSearch(), LWant.RoutingSearch());
  }
}

// Every file below ADir (relative to AFolder) whose name starts with APrefix.
QStringList Files(const QString& AFolder, const QString& APrefix)
{
  QStringList LFiles;
  QDirIterator LIt(AFolder, {APrefix + QStringLiteral("*")}, QDir::Files, QDirIterator::Subdirectories);
  while (LIt.hasNext())
    LFiles.append(LIt.next());
  LFiles.sort();
  return LFiles;
}

// The major version of a fixture from its folder ("es7").
int MajorOf(const QString& APath)
{
  const qsizetype LAt = APath.lastIndexOf(QStringLiteral("/es"));
  return LAt < 0 ? 0 : APath.mid(LAt + 3, 1).toInt();
}
} // namespace

TEST(CatTable, IndexTableReadsWhatTheListReads)
{
  // Our fixtures, then lines of every kind: blanks and tabs, CR LF, a short
  // (closed) line, a wrong count, names out of order and outside ASCII.
  for (const QString& LPath : Files(QStringLiteral(CORVANTIS_FIXTURES_DIR), QStringLiteral("cat-indices")))
  {
    SCOPED_TRACE(LPath.toStdString());
    for (const int LMajor : {MajorOf(LPath), 8})
      ExpectSameIndices(ReadTextFile(LPath).toUtf8(), LMajor);
  }
  const QString LText = QStringLiteral(
      "green  open   beta \u00e9t\u00e9 u1 1 1 10 0 12.5kb 6.2kb\r\n"
      "yellow open   Alpha   u2 1 1 2147483648 0 1.2mb 600kb\n"
      "       close  zz-closed u3\n"
      "red    open   10 u4 1\n"
      "green  open   \U0001F4E6box u5 5 1 1 2 3gb 1gb\r"
      "green  open   alpha u6 1 1 7 0 230b 230b");
  for (const int LMajor : {1, 2, 5, 7, 8, 0, 3})
    ExpectSameIndices(LText.toUtf8(), LMajor);
  const TIndexTable LTable = TIndexTable::Parse(LText.toUtf8(), 7);
  QStringList LNames;
  for (int I = 0; I < LTable.Count(); ++I)
    LNames.append(LTable.IndexName(I));
  EXPECT_EQ(LNames, (QStringList{QStringLiteral("10"), QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                 QStringLiteral("zz-closed"), QStringLiteral("\U0001F4E6box")}));
  // One stored copy of each health and status text.
  EXPECT_EQ(LTable.HealthColumn().DistinctCount(), 4);
}

TEST(CatTable, ShardTableReadsWhatTheListReadsAndStoresRepeatsOnce)
{
  for (const QString& LPath : Files(QStringLiteral(CORVANTIS_FIXTURES_DIR), QStringLiteral("cat-shards")))
  {
    SCOPED_TRACE(LPath.toStdString());
    ExpectSameShards(ReadTextFile(LPath).toUtf8());
  }
  const QString LText = QStringLiteral(
      "logs 0 p STARTED 10 1.2kb 10.0.0.1 node one\n"
      "logs 0 r STARTED 10 1.2kb 10.0.0.2 n\u00f6de two \t\r\n"
      "logs 1 P RELOCATING 5 3mb 10.0.0.1 node one -> 10.0.0.2 abc n\u00f6de two\n"
      "logs 1 r UNASSIGNED\n"
      "short 0 p\n"
      "m\u00e9trics 0 x INITIALIZING 10.0.0.1 node one\n");
  ExpectSameShards(LText.toUtf8());
  const TShardTable LTable = TShardTable::Parse(LText.toUtf8());
  ASSERT_EQ(LTable.Count(), 5);
  EXPECT_EQ(LTable.IndexColumn().DistinctCount(), 2);
  EXPECT_EQ(LTable.StateColumn().DistinctCount(), 4);
  EXPECT_EQ(LTable.NodeColumn().DistinctCount(), 4); // with the empty node of the unassigned shard
  EXPECT_EQ(LTable.Node(1), QStringLiteral("n\u00f6de two"));
  // Equal texts share one stored copy.
  EXPECT_EQ(LTable.IndexName(0).constData(), LTable.IndexName(3).constData());
  EXPECT_EQ(LTable.IP(0).constData(), LTable.IP(4).constData());
}

// Tables recorded from real servers of 7.17 and 8.7, asked for exact bytes
// as the program asks: sizes are the bytes to the byte (the same tables
// without "bytes=b" show 7.8kb and 9.4kb), empty cells of unassigned shards
// and closed indices read as no figures.
TEST(CatTable, RealServersGiveExactBytes)
{
  struct TCase
  {
    int Major;
    const char* Version;
    qint64 Bytes;        // of the two primaries of "sizes-test"
    qint64 ArchiveDocs;  // the closed index's shard: 8.x keeps its statistics
    qint64 ArchiveBytes;
  };
  for (const TCase& LCase : {TCase{7, "7.17.29", 7993, 0, 0}, TCase{8, "8.7.1", 9650, 1, 3556}})
  {
    SCOPED_TRACE(LCase.Version);
    const QString LFolder = QStringLiteral(CORVANTIS_FIXTURES_DIR "/es%1/").arg(LCase.Major);
    const QByteArray LIndexText =
        ReadTextFile(LFolder + QStringLiteral("cat-indices-bytes-b-%1.txt").arg(QString::fromLatin1(LCase.Version))).toUtf8();
    const auto LIndices = TElasticIndices::GetAll(QString::fromUtf8(LIndexText), LCase.Major);
    ASSERT_EQ(LIndices->Count(), 2);
    EXPECT_EQ(LIndices->Indices(0)->Status(), u"close");
    EXPECT_EQ(LIndices->Indices(0)->StoreSize(), 0);
    EXPECT_EQ(LIndices->Indices(1)->IndexName(), u"sizes-test");
    EXPECT_EQ(LIndices->Indices(1)->StoreSize(), double(LCase.Bytes) / 1000);
    EXPECT_EQ(LIndices->Indices(1)->PrimaryStoreSize(), double(LCase.Bytes) / 1000);
    ExpectSameIndices(LIndexText, LCase.Major);

    const QByteArray LShardText =
        ReadTextFile(LFolder + QStringLiteral("cat-shards-bytes-b-%1.txt").arg(QString::fromLatin1(LCase.Version))).toUtf8();
    const TShardTable LShards = TShardTable::Parse(LShardText);
    ASSERT_EQ(LShards.Count(), 5);
    double LStored = 0;
    for (int I = 0; I < LShards.Count(); ++I)
    {
      SCOPED_TRACE(I);
      if (LShards.IndexName(I) == u"archive")
      {
        EXPECT_EQ(LShards.Documents(I), LCase.ArchiveDocs);
        EXPECT_EQ(LShards.Store(I), double(LCase.ArchiveBytes));
        EXPECT_EQ(LShards.IP(I), u"127.0.0.1");
      }
      else if (LShards.State(I) == u"UNASSIGNED")
      {
        EXPECT_EQ(LShards.Store(I), 0);
        EXPECT_TRUE(LShards.Node(I).isEmpty());
      }
      else
      {
        LStored += LShards.Store(I);
        EXPECT_EQ(LShards.Node(I), QStringLiteral("corvantis-%1").arg(LCase.Major));
      }
    }
    EXPECT_EQ(LStored, double(LCase.Bytes));
    ExpectSameShards(LShardText);
  }
}

TEST(CatTable, AliasTableReadsWhatTheListReads)
{
  for (const QString& LPath : Files(QStringLiteral(CORVANTIS_FIXTURES_DIR), QStringLiteral("cat-aliases")))
  {
    SCOPED_TRACE(LPath.toStdString());
    ExpectSameAliases(ReadTextFile(LPath).toUtf8());
  }
  // An alias over lines that are not next to each other, a "-" index, a
  // blank line, CR LF, names outside ASCII before the cut (positions are
  // characters, not bytes), a broken byte, and names whose order in UTF-16
  // differs from their order in UTF-8 (U+FF21 after a character above U+FFFF).
  const QByteArray LText = "alias     index  filter routing.index routing.search\r\n"
                           "b         x      -      -             -\n"
                           "a         x      {}     1             2\n"
                           "\n"
                           "b         y      *      9             9\r\n"
                           "\xc3\xa9t\xc3\xa9       z      -      -             -\n"
                           "\xef\xbc\xa1         w      -      -             -\n"
                           "\xf0\x9f\x93\xa6        v      -      -             -\n"
                           "a\xff        -      -      -             -\n"
                           "a         -      -      -             -\n";
  ExpectSameAliases(LText);
  const TAliasTable LTable = TAliasTable::Parse(LText);
  ASSERT_EQ(LTable.Count(), 6);
  EXPECT_EQ(LTable.Row(0).Indices(), QStringList{u"x"_qs});
  EXPECT_EQ(LTable.Row(2).Indices(), (QStringList{u"x"_qs, u"y"_qs}));
  EXPECT_EQ(LTable.Row(3).Indices(), QStringList{u"z"_qs});
  EXPECT_EQ(LTable.AliasName(4), QString::fromUtf8("\xf0\x9f\x93\xa6"));
  EXPECT_EQ(LTable.AliasName(5), QString::fromUtf8("\xef\xbc\xa1"));
  // A column that cuts a character above U+FFFF in two (its positions are
  // UTF-16 code units): the halves are kept as the list keeps them.
  ExpectSameAliases("a index filter routing.index routing.search\n"
                    "\xf0\x9f\x93\xa6" " i     -      -             -\n"
                    "\xf0\x9f\x93\xa7" " j     -      -             -\n");
  // A header outside ASCII, and no header at all.
  ExpectSameAliases("\xc3\xa9 alias index filter routing.index routing.search\n\xc3\xa9 b     x     -      -             -\n");
  EXPECT_EQ(TAliasTable::Parse("alias index filter routing.index routing.search\n").Count(), 0);
  EXPECT_THROW(TAliasTable::Parse(QByteArrayView()), EError);
}

TEST(CatTable, IndexNamesSortInTheOrderOfTheirUtf16CodeUnits)
{
  // Byte order puts a character above U+FFFF after U+FF21; UTF-16 puts it before.
  const QStringList LNames{u"b"_qs, QString::fromUtf8("\xef\xbc\xa1"), QString::fromUtf8("\xf0\x9f\x93\xa6"), u"a"_qs,
                           QString::fromUtf8("\xc3\xa9"), QString::fromUtf8("a\xf0\x9f\x93\xa6"),
                           QString::fromUtf8("a\xef\xbc\xa1")};
  QByteArray LText;
  for (const QString& LName : LNames)
    LText += "green open " + LName.toUtf8() + " u 1 1 1 0 1 1\n";
  const TIndexTable LTable = TIndexTable::Parse(LText, 7);
  QStringList LSorted = LNames;
  std::sort(LSorted.begin(), LSorted.end());
  ASSERT_EQ(LTable.Count(), LSorted.size());
  for (int I = 0; I < LTable.Count(); ++I)
  {
    EXPECT_EQ(LTable.IndexName(I), LSorted[I]);
    EXPECT_EQ(LTable.Find(LSorted[I]), I);
  }
  EXPECT_EQ(LTable.Find(u"c"), -1);
  EXPECT_EQ(LTable.Find(QString(QChar(0xD83D))), -1);
}

TEST(CatTable, MalformedUtf8IsReadAsTheTextReadsIt)
{
  // U+FEFF: at the start of the answer it is no part of the text (as when
  // the whole answer is decoded); at the start of a name it is a character of it.
  const QByteArray LBom = "\xef\xbb\xbf";
  ExpectSameIndices(LBom + "green open " + LBom + "a u 1 1 1 1 1 1\ngreen open b u 1 1 1 1 1 1\n", 7);
  EXPECT_EQ(TIndexTable::Parse(LBom + "green open " + LBom + "a u 1 1 1 1 1 1\n", 7).IndexName(0), u"\ufeffa");
  ExpectSameShards(LBom + "a 0 p STARTED 1 1 10.0.0.1 n\n" + LBom + "b 0 p STARTED 1 1 10.0.0.1 n\n");
  ExpectSameAliases(LBom + "alias index filter routing.index routing.search\n" + LBom +
                    "a    x     -      -             -\n");
  ExpectSameAliases(LBom + LBom);
  ExpectSameAliases(LBom + LBom + "alias index filter routing.index routing.search\nb    x     -      -             -\n");

  // Two different broken sequences both decode to one replacement character:
  // one stored text, as the text parser sees it.
  const QByteArray LBytes = QByteArray("a\xff 0 p STARTED 1 1b 10.0.0.1 n\n") + "a\xfe 0 p STARTED 1 1b 10.0.0.1 n\n";
  ExpectSameShards(LBytes);
  const TShardTable LTable = TShardTable::Parse(LBytes);
  ASSERT_EQ(LTable.Count(), 2);
  EXPECT_EQ(LTable.IndexName(0), QString::fromUtf8("a\xff"));
  EXPECT_EQ(LTable.IndexColumn().DistinctCount(), 1);
  ExpectSameIndices("green open b\xc3 u 1 1 1 1 1b 1b\ngreen open a\xe2\x82 u 1 1 1 1 1b 1b\n", 7);
}

TEST(CatTable, RecordedTablesReadAsTheListsReadThem)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const QString LFolder = QStringLiteral(CORVANTIS_SHARED_FIXTURES_DIR);
  for (const QString& LPath : Files(LFolder, QStringLiteral("cat-indices")))
  {
    SCOPED_TRACE(LPath.toStdString());
    ExpectSameIndices(ReadTextFile(LPath).toUtf8(), MajorOf(LPath));
  }
  for (const QString& LPath : Files(LFolder, QStringLiteral("cat-shards")))
  {
    SCOPED_TRACE(LPath.toStdString());
    ExpectSameShards(ReadTextFile(LPath).toUtf8());
  }
  for (const QString& LPath : Files(LFolder, QStringLiteral("cat-aliases")))
  {
    SCOPED_TRACE(LPath.toStdString());
    ExpectSameAliases(ReadTextFile(LPath).toUtf8());
  }
}

// The line scanner finds the tokens and lines that ForEachLine and
// Tokenize find, one at a time: on texts of every length from 0 to 300
// bytes (so that tokens, lines and the text's end fall on and across the
// scanner's 64-byte blocks), made of letters, blanks, tabs, control
// characters, bytes above 127 and every kind of line break, and on lines of
// more tokens than the scanner keeps.
TEST(CatTable, LineScannerSplitsAsTheLineAndTokenLoopsDo)
{
  const char LAlphabet[] = {'a', 'b', '7', ' ', ' ', '\t', '\n', '\r', '\x01', '\xc3', '\xa9', '\x7f'};
  std::uint32_t LState = 12345;
  auto LNext = [&LState]()
  {
    LState = LState * 1103515245u + 12345u;
    return LState >> 16;
  };
  for (int LLength = 0; LLength <= 300; ++LLength)
    for (int LRound = 0; LRound < 20; ++LRound)
    {
      QByteArray LText;
      for (int I = 0; I < LLength; ++I)
        LText += LAlphabet[LNext() % sizeof(LAlphabet)];
      if (LRound == 0)
        LText = QByteArray(LLength, 'x'); // one token to the very end
      if (LRound == 1)
        for (int I = 1; I < LLength; I += 2)
          LText[I] = ' '; // a token every other byte: many per line
      SCOPED_TRACE(testing::Message() << LLength << " " << LRound);

      std::vector<std::vector<QByteArrayView>> LWantTokens;
      std::vector<QByteArrayView> LWantLines;
      std::vector<QByteArrayView> LTokens;
      CatText::ForEachLine(QByteArrayView(LText),
                           [&](QByteArrayView ALine)
                           {
                             CatText::Tokenize(ALine, LTokens);
                             if (LTokens.empty())
                               return;
                             LWantTokens.push_back(LTokens);
                             LWantLines.push_back(QByteArrayView(LTokens.front().data(), ALine.data() + ALine.size()));
                           });
      CatText::TLineScanner LScanner{QByteArrayView(LText)};
      std::size_t LLine = 0;
      while (LScanner.Next())
      {
        ASSERT_LT(LLine, LWantTokens.size());
        const std::vector<QByteArrayView>& LWant = LWantTokens[LLine];
        ASSERT_EQ(std::size_t(LScanner.Count()), LWant.size());
        for (std::size_t I = 0; I < std::min<std::size_t>(LWant.size(), CatText::TLineScanner::MaxTokens); ++I)
        {
          EXPECT_EQ(LScanner.Token(I).data(), LWant[I].data());
          EXPECT_EQ(LScanner.Token(I).size(), LWant[I].size());
        }
        EXPECT_EQ(LScanner.Line().data(), LWantLines[LLine].data());
        EXPECT_EQ(LScanner.Line().size(), LWantLines[LLine].size());
        ++LLine;
      }
      EXPECT_EQ(LLine, LWantTokens.size());
      EXPECT_FALSE(LScanner.Next());
    }
}

TEST(CatTable, FiguresReadAsDecimalIntegersOfTheirWidth)
{
  const struct
  {
    const char* Text;
    int Int32;
    qint64 Int64;
  } LCases[] = {{"0", 0, 0},
                {"007", 7, 7},
                {"+5", 5, 5},
                {"-12", -12, -12},
                {"2147483647", 2147483647, 2147483647LL},
                {"2147483648", 0, 2147483648LL},
                {"-2147483648", -2147483647 - 1, -2147483648LL},
                {"9223372036854775807", 0, 9223372036854775807LL},
                {"9223372036854775808", 0, 0},
                {"-9223372036854775808", 0, -9223372036854775807LL - 1},
                {"99999999999999999999999", 0, 0},
                {"", 0, 0},
                {"-", 0, 0},
                {"5x", 0, 0},
                {"1.5", 0, 0},
                {"\xd9\xa3", 0, 0}}; // an Arabic-Indic digit
  for (const auto& LCase : LCases)
  {
    SCOPED_TRACE(LCase.Text);
    const QByteArrayView LBytes(LCase.Text);
    const QString LText = QString::fromUtf8(LCase.Text);
    EXPECT_EQ(CatText::ToInt32(LBytes), LCase.Int32);
    EXPECT_EQ(CatText::ToInt32(QStringView(LText)), LCase.Int32);
    EXPECT_EQ(CatText::ToInt64(LBytes), LCase.Int64);
    EXPECT_EQ(CatText::ToInt64(QStringView(LText)), LCase.Int64);
  }
}
