// The test cluster held to what real nodes answered: every scenario the
// real-node suite recorded (tests/fixtures/real/es<major>/, see
// tests/real/Recording.h) is replayed in order against a fresh test cluster
// of that major version and release, and each answer is compared with the
// recorded one: the status, the headers that matter (Content-Type,
// X-Elastic-Product, the texts of the Warning headers), the JSON shape
// (member names in order, value types, and the values that do not vary from
// run to run) and the layout of the _cat tables.
//
// What varies between runs or between a real node and the stand-in is left
// out of the comparison: identifiers, times, sizes, scores, build facts, the
// node's own figures, and the system indices (names starting with ".") that
// real nodes hold.

#include "../real/Recording.h"

#include "TestCluster.h"
#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace
{
QString RecordingsFolder()
{
  return QStringLiteral(CORVANTIS_FIXTURES_DIR "/real");
}

// The recordings below the folder, as "es<major>/<scenario>.json", sorted.
std::vector<std::string> RecordingFiles()
{
  std::vector<std::string> LFiles;
  QDirIterator LIterator(RecordingsFolder(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
  while (LIterator.hasNext())
    LFiles.push_back(QDir(RecordingsFolder()).relativeFilePath(LIterator.next()).toStdString());
  std::sort(LFiles.begin(), LFiles.end());
  return LFiles;
}

const QString CReplayPassword = QStringLiteral("replay-pw-1");

// --- what varies --------------------------------------------------------------------

// Members whose values differ from run to run or between a real node and the
// stand-in, by name.
bool VaryingMember(QStringView AName)
{
  static const QSet<QString> CNames = {
      u"took"_qs,          u"_score"_qs,        u"max_score"_qs,     u"uuid"_qs,
      u"index_uuid"_qs,    u"cluster_uuid"_qs,  u"ephemeral_id"_qs,  u"build_hash"_qs,
      u"build_date"_qs,    u"build_timestamp"_qs, u"lucene_version"_qs, u"creation_date"_qs,
      u"minimum_wire_compatibility_version"_qs, u"minimum_index_compatibility_version"_qs,
      u"created"_qs,       u"transport_address"_qs, u"task_max_waiting_in_queue_millis"_qs,
      u"timestamp"_qs,     u"start_time_in_millis"_qs};
  return CNames.contains(AName.toString()) || AName.endsWith(u"_in_millis") || AName.endsWith(u"_in_bytes") ||
         AName.endsWith(u"_in_nanos");
}

QString KindName(const TJsonValue& AValue)
{
  switch (AValue.Kind())
  {
  case TJsonValue::TKind::Null:
    return QStringLiteral("null");
  case TJsonValue::TKind::Bool:
    return QStringLiteral("boolean");
  case TJsonValue::TKind::Number:
    return QStringLiteral("number");
  case TJsonValue::TKind::String:
    return QStringLiteral("string");
  case TJsonValue::TKind::Array:
    return QStringLiteral("array");
  case TJsonValue::TKind::Object:
    return QStringLiteral("object");
  }
  return QString();
}

// Compares two JSON documents; every difference is one line of Differences.
class TShapeComparer
{
public:
  // ANodeDocument: a node's information or statistics, whose figures all
  // vary and of which the stand-in sends the members the program reads: its
  // members must be among the real ones, in their order, with their types.
  explicit TShapeComparer(bool ANodeDocument) : FNodeDocument(ANodeDocument) {}

  void Compare(const TJsonValue& AReal, const TJsonValue& AStandIn, const QString& APath, bool AVarying = false)
  {
    if (AReal.Kind() != AStandIn.Kind())
    {
      Differences << QStringLiteral("%1: %2 on the real node, %3 on the stand-in")
                         .arg(Where(APath), KindName(AReal), KindName(AStandIn));
      return;
    }
    if (AReal.IsObject())
      CompareObjects(AReal, AStandIn, APath, AVarying);
    else if (AReal.IsArray())
    {
      if (AReal.Count() != AStandIn.Count())
        Differences << QStringLiteral("%1: %2 elements on the real node, %3 on the stand-in")
                           .arg(Where(APath))
                           .arg(AReal.Count())
                           .arg(AStandIn.Count());
      for (qsizetype I = 0; I < std::min(AReal.Count(), AStandIn.Count()); ++I)
        Compare(AReal.At(I), AStandIn.At(I), QStringLiteral("%1[%2]").arg(APath).arg(I), AVarying);
    }
    else if (!AVarying && !FNodeDocument && AReal.Text() != AStandIn.Text())
      Differences << QStringLiteral("%1: %2 on the real node, %3 on the stand-in")
                         .arg(Where(APath), AReal.ToJson(), AStandIn.ToJson());
  }

  QStringList Differences;

private:
  static QString Where(const QString& APath) { return APath.isEmpty() ? QStringLiteral("(document)") : APath; }

  // The members compared: without the system indices a real node holds.
  static QStringList Names(const TJsonValue& AObject)
  {
    QStringList LNames;
    for (const TJsonValue::TMember& LMember : AObject.Members())
      if (!LMember.first.startsWith(u'.'))
        LNames << LMember.first;
    return LNames;
  }

  void CompareObjects(const TJsonValue& AReal, const TJsonValue& AStandIn, const QString& APath, bool AVarying)
  {
    const QStringList LReal = Names(AReal);
    const QStringList LStandIn = Names(AStandIn);
    const QString LPrefix = APath.isEmpty() ? QString() : APath + u'.';
    // Nodes are keyed by their ids: compared by position.
    if (APath == u"nodes")
    {
      if (LReal.size() != LStandIn.size())
        Differences << QStringLiteral("nodes: %1 on the real node, %2 on the stand-in").arg(LReal.size()).arg(LStandIn.size());
      for (qsizetype I = 0; I < std::min(LReal.size(), LStandIn.size()); ++I)
        Compare(*AReal.Find(LReal[I]), *AStandIn.Find(LStandIn[I]), LPrefix + u"<node>"_qs, AVarying);
      return;
    }
    if (FNodeDocument)
    {
      // The stand-in's members in the real order, each with its real type.
      qsizetype LAt = 0;
      for (const QString& LName : LStandIn)
      {
        const qsizetype LFound = LReal.indexOf(LName, LAt);
        if (LFound < 0)
        {
          Differences << QStringLiteral("%1%2: %3").arg(LPrefix, LName,
                                                        LReal.contains(LName) ? u"out of the real node's order on the stand-in"_qs
                                                                              : u"on the stand-in only"_qs);
          continue;
        }
        LAt = LFound + 1;
        Compare(*AReal.Find(LName), *AStandIn.Find(LName), LPrefix + LName, true);
      }
      return;
    }
    if (LReal != LStandIn)
    {
      QStringList LMissing;
      QStringList LExtra;
      for (const QString& LName : LReal)
        if (!LStandIn.contains(LName))
          LMissing << LName;
      for (const QString& LName : LStandIn)
        if (!LReal.contains(LName))
          LExtra << LName;
      if (LMissing.isEmpty() && LExtra.isEmpty())
        Differences << QStringLiteral("%1: members in the order [%2] on the real node, [%3] on the stand-in")
                           .arg(Where(APath), LReal.join(u", "), LStandIn.join(u", "));
      else
        Differences << QStringLiteral("%1: members missing on the stand-in [%2], not on the real node [%3]")
                           .arg(Where(APath), LMissing.join(u", "), LExtra.join(u", "));
    }
    for (const QString& LName : LReal)
      if (const TJsonValue* LStandInValue = AStandIn.Find(LName))
        Compare(*AReal.Find(LName), *LStandInValue, LPrefix + LName, AVarying || VaryingMember(LName));
  }

  bool FNodeDocument;
};

// --- _cat tables ------------------------------------------------------------------------

// What a _cat table's layout is made of: its header titles, the width all
// lines share, whether lines end in a blank, and for every column whether
// it is aligned on the left or the right. The rows of system indices are left out.
struct TCatLayout
{
  QStringList Titles;
  bool EqualWidths = true;
  bool TrailingBlank = false;
  int Rows = 0;
  QList<int> TokenCounts;
  QString Alignment; // "l", "r" or "?" a column

  static TCatLayout Of(const QString& AText, bool AHeader)
  {
    TCatLayout LLayout;
    QStringList LLines = AText.split(u'\n', Qt::SkipEmptyParts);
    if (AHeader && !LLines.isEmpty())
      LLayout.Titles = LLines.takeFirst().split(u' ', Qt::SkipEmptyParts);
    static const QRegularExpression CSystemRow(QStringLiteral("(^| )\\.[^ ]"));
    LLines.erase(std::remove_if(LLines.begin(), LLines.end(), [](const QString& ALine) { return CSystemRow.match(ALine).hasMatch(); }),
                 LLines.end());
    LLayout.Rows = int(LLines.size());
    if (LLines.isEmpty())
      return LLayout;
    LLayout.TrailingBlank = LLines.first().endsWith(u' ');
    // Each token's first and last character position.
    std::vector<std::vector<std::pair<int, int>>> LTokens;
    for (const QString& LLine : LLines)
    {
      LLayout.EqualWidths = LLayout.EqualWidths && LLine.size() == LLines.first().size();
      std::vector<std::pair<int, int>> LSpans;
      for (int I = 0; I < LLine.size();)
      {
        if (LLine[I] == u' ')
        {
          ++I;
          continue;
        }
        const int LStart = I;
        while (I < LLine.size() && LLine[I] != u' ')
          ++I;
        LSpans.emplace_back(LStart, I);
      }
      LLayout.TokenCounts << int(LSpans.size());
      LTokens.push_back(std::move(LSpans));
    }
    // Alignment only where every row has every column.
    const std::size_t LColumns = LTokens.front().size();
    if (std::all_of(LTokens.begin(), LTokens.end(), [&](const auto& ASpans) { return ASpans.size() == LColumns; }))
      for (std::size_t C = 0; C < LColumns; ++C)
      {
        bool LLeft = true;
        bool LRight = true;
        for (const auto& LSpans : LTokens)
        {
          LLeft = LLeft && LSpans[C].first == LTokens.front()[C].first;
          LRight = LRight && LSpans[C].second == LTokens.front()[C].second;
        }
        LLayout.Alignment += LLeft == LRight ? u'?' : LLeft ? u'l' : u'r';
      }
    return LLayout;
  }

  // The differences to another layout (this one the real node's).
  QStringList Against(const TCatLayout& AStandIn) const
  {
    QStringList LDifferences;
    const auto LCheck = [&LDifferences](bool ASame, const QString& AWhat, const QString& AReal, const QString& AStandIn)
    {
      if (!ASame)
        LDifferences << QStringLiteral("_cat %1: %2 on the real node, %3 on the stand-in").arg(AWhat, AReal, AStandIn);
    };
    LCheck(Titles == AStandIn.Titles, u"titles"_qs, Titles.join(u' '), AStandIn.Titles.join(u' '));
    LCheck(Rows == AStandIn.Rows, u"rows"_qs, QString::number(Rows), QString::number(AStandIn.Rows));
    if (Rows != AStandIn.Rows || Rows == 0)
      return LDifferences;
    LCheck(EqualWidths == AStandIn.EqualWidths, u"lines of one width"_qs, QVariant(EqualWidths).toString(),
           QVariant(AStandIn.EqualWidths).toString());
    LCheck(TrailingBlank == AStandIn.TrailingBlank, u"trailing blank"_qs, QVariant(TrailingBlank).toString(),
           QVariant(AStandIn.TrailingBlank).toString());
    QList<int> LReal = TokenCounts;
    QList<int> LStandIn = AStandIn.TokenCounts;
    std::sort(LReal.begin(), LReal.end());
    std::sort(LStandIn.begin(), LStandIn.end());
    const auto LText = [](const QList<int>& AList)
    {
      QStringList LItems;
      for (int LItem : AList)
        LItems << QString::number(LItem);
      return LItems.join(u',');
    };
    LCheck(LReal == LStandIn, u"cells a row"_qs, LText(LReal), LText(LStandIn));
    // A column whose cells are all as wide cannot tell its alignment.
    bool LSameAlignment = Alignment.size() == AStandIn.Alignment.size();
    for (qsizetype C = 0; LSameAlignment && C < Alignment.size(); ++C)
      LSameAlignment = Alignment[C] == u'?' || AStandIn.Alignment[C] == u'?' || Alignment[C] == AStandIn.Alignment[C];
    LCheck(LSameAlignment, u"column alignment"_qs, Alignment, AStandIn.Alignment);
    return LDifferences;
  }
};

// The texts of Warning headers, without the agent that sent them
// ("299 Elasticsearch-8.17.0-<hash> \"<text>\"").
QStringList WarningTexts(const QStringList& AWarnings)
{
  static const QRegularExpression CQuoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
  QStringList LTexts;
  for (const QString& LWarning : AWarnings)
  {
    const QRegularExpressionMatch LMatch = CQuoted.match(LWarning);
    LTexts << (LMatch.hasMatch() ? LMatch.captured(1) : LWarning);
  }
  return LTexts;
}

// --- the replay ---------------------------------------------------------------------------

class RealAnswers : public testing::TestWithParam<std::string>
{
};

TEST_P(RealAnswers, StandInAnswersAsTheRealNode)
{
  const TRecordedScenario LScenario =
      TRecordedScenario::Load(RecordingsFolder() + u'/' + QString::fromStdString(GetParam()));
  ASSERT_FALSE(LScenario.Exchanges.empty());

  TTestCluster LCluster(LScenario.Major);
  {
    TTestClusterState& LState = LCluster.State();
    auto LGuard = LState.Lock();
    LState.VersionNumber = LScenario.Version;
    // The stand-in takes the real node's names, so that they compare as values.
    for (const TRecordedExchange& LExchange : LScenario.Exchanges)
      if (LExchange.Target == u"/" && LExchange.Status == 200)
      {
        const TJsonValue LRoot = TJsonValue::Parse(LExchange.Body);
        LState.ClusterName = LRoot.MemberText(u"cluster_name", LState.ClusterName);
        LState.Nodes.front().Name = LRoot.MemberText(u"name", LState.Nodes.front().Name);
        break;
      }
  }
  if (!LScenario.AdminUser.isEmpty())
    LCluster.EnableSecurity(LScenario.AdminUser, CReplayPassword);
  LCluster.Start();

  // Node ids seen in the real answers and the stand-in's ids in their place.
  std::vector<std::pair<QString, QString>> LNodeIds;
  httplib::Client LClient("127.0.0.1", LCluster.Port());
  for (std::size_t LNumber = 0; LNumber < LScenario.Exchanges.size(); ++LNumber)
  {
    const TRecordedExchange& LExchange = LScenario.Exchanges[LNumber];
    QString LTarget = LExchange.Target;
    for (const auto& [LReal, LStandIn] : LNodeIds)
      LTarget.replace(LReal, LStandIn);
    SCOPED_TRACE(QStringLiteral("exchange %1: %2 %3").arg(LNumber + 1).arg(LExchange.Method, LTarget).toStdString());

    httplib::Request LRequest;
    LRequest.method = LExchange.Method.toStdString();
    LRequest.path = LTarget.toStdString();
    if (!LExchange.RequestContentType.isEmpty())
      LRequest.headers.emplace("Content-Type", LExchange.RequestContentType.toStdString());
    if (!LExchange.Auth.isEmpty())
    {
      const QString LCredentials =
          LExchange.Auth == u"admin" ? LScenario.AdminUser + u':' + CReplayPassword : LExchange.Auth;
      LRequest.headers.emplace("Authorization", "Basic " + LCredentials.toUtf8().toBase64().toStdString());
    }
    LRequest.body = LExchange.RequestBody.toStdString();
    const httplib::Result LResult = LClient.send(LRequest);
    ASSERT_TRUE(LResult) << "the stand-in gave no answer";
    const httplib::Response& LAnswer = *LResult;

    EXPECT_EQ(LAnswer.status, LExchange.Status) << LAnswer.body;
    EXPECT_EQ(QString::fromStdString(LAnswer.get_header_value("Content-Type")), LExchange.ContentType);
    EXPECT_EQ(QString::fromStdString(LAnswer.get_header_value("X-Elastic-Product")), LExchange.Product);
    QStringList LWarnings;
    for (std::size_t I = 0; I < LAnswer.get_header_value_count("Warning"); ++I)
      LWarnings << QString::fromStdString(LAnswer.get_header_value("Warning", I));
    EXPECT_EQ(WarningTexts(LWarnings), WarningTexts(LExchange.Warnings));
    if (LAnswer.status != LExchange.Status || LExchange.Method == u"HEAD")
      continue;

    const QByteArray LBody = QByteArray::fromStdString(LAnswer.body);
    QStringList LDifferences;
    if (LExchange.ContentType.startsWith(u"application/json"))
    {
      const TJsonValue LReal = TJsonValue::Parse(LExchange.Body);
      TJsonValue LStandIn;
      try
      {
        LStandIn = TJsonValue::Parse(LBody);
      }
      catch (const EError& AError)
      {
        ADD_FAILURE() << "the stand-in's answer is no JSON: " << AError.what();
        continue;
      }
      const bool LNodeDocument = LTarget.startsWith(u"/_nodes");
      TShapeComparer LComparer(LNodeDocument);
      LComparer.Compare(LReal, LStandIn, QString());
      LDifferences = LComparer.Differences;
      if (LNodeDocument && LReal.Find(u"nodes") && LStandIn.Find(u"nodes") && LNodeIds.empty())
      {
        const auto LRealNodes = LReal.Find(u"nodes")->Members();
        const auto LStandInNodes = LStandIn.Find(u"nodes")->Members();
        for (std::size_t I = 0; I < std::min(LRealNodes.size(), LStandInNodes.size()); ++I)
          LNodeIds.emplace_back(LRealNodes[I].first, LStandInNodes[I].first);
      }
    }
    else if (LTarget.startsWith(u"/_cat/"))
    {
      const bool LHeader = QRegularExpression(QStringLiteral("[?&]v(=|&|$)")).match(LTarget).hasMatch();
      LDifferences = TCatLayout::Of(QString::fromUtf8(LExchange.Body), LHeader)
                         .Against(TCatLayout::Of(QString::fromUtf8(LBody), LHeader));
    }
    else if (LBody != LExchange.Body)
      LDifferences << QStringLiteral("text: %1 on the real node, %2 on the stand-in")
                          .arg(QString::fromUtf8(LExchange.Body), QString::fromUtf8(LBody));
    EXPECT_TRUE(LDifferences.isEmpty()) << LDifferences.join(u'\n').toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Recorded, RealAnswers, testing::ValuesIn(RecordingFiles()),
                         [](const testing::TestParamInfo<std::string>& AInfo)
                         {
                           std::string LName = AInfo.param.substr(0, AInfo.param.size() - 5);
                           std::replace_if(LName.begin(), LName.end(), [](char AChar) { return !std::isalnum(static_cast<unsigned char>(AChar)); }, '_');
                           return LName;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealAnswers);

// The recordings are part of the project: without them the stand-in would be held to nothing.
TEST(RealAnswersPresent, EveryRealVersionHasRecordings)
{
  const std::vector<std::string> LFiles = RecordingFiles();
  if (LFiles.empty())
  {
    if (FixturesRequired())
      FAIL() << "no recorded real answers in " << RecordingsFolder().toStdString() << " (required under CI)";
    GTEST_SKIP() << "no recorded real answers in " << RecordingsFolder().toStdString();
  }
  for (const char* LMajor : {"es7", "es8"})
    EXPECT_TRUE(std::any_of(LFiles.begin(), LFiles.end(), [LMajor](const std::string& AFile) { return AFile.rfind(LMajor, 0) == 0; }))
        << LMajor;
}
} // namespace
