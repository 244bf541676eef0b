// The test cluster held to what real nodes answered: every scenario the
// real-node suite recorded (tests/fixtures/real/es<major>/, see
// tests/real/Recording.h) is replayed in order against a fresh test cluster
// of that major version and release, and each answer is compared with the
// recorded one: the status, the headers that matter (Content-Type,
// X-Elastic-Product, the texts of the Warning headers, Allow), the JSON shape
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
#include <iostream>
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
      // identifiers and names made when the node or the index was made
      u"uuid"_qs, u"index_uuid"_qs, u"cluster_uuid"_qs, u"ephemeral_id"_qs, u"cluster_name"_qs,
      u"transport_address"_qs,
      // the build and the distribution
      u"build_hash"_qs, u"build_date"_qs, u"build_timestamp"_qs, u"build_type"_qs, u"build_flavor"_qs,
      u"lucene_version"_qs, u"minimum_wire_compatibility_version"_qs, u"minimum_index_compatibility_version"_qs,
      u"created"_qs,
      // times, scores and the order of operations
      u"took"_qs, u"_score"_qs, u"max_score"_qs, u"creation_date"_qs, u"timestamp"_qs, u"_seq_no"_qs,
      u"number_of_pending_tasks"_qs, u"task_max_waiting_in_queue_millis"_qs};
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
    else if (AReal.IsArray() && FNodeDocument)
    {
      // A node's lists (roles, paths, collectors) depend on its set-up: their elements' kind only.
      if (AReal.Count() > 0 && AStandIn.Count() > 0)
        Compare(AReal.At(0), AStandIn.At(0), APath + u"[0]"_qs, AVarying);
    }
    else if (AReal.IsArray() && APath == u"hits.hits")
    {
      // Hits of equal score come in the order of the shards they lie on,
      // which the stand-in does not follow: compared by index and id.
      const auto LSorted = [](const TJsonValue& AHits)
      {
        std::vector<const TJsonValue*> LHits;
        for (const TJsonValue& LHit : AHits.Elements())
          LHits.push_back(&LHit);
        std::stable_sort(LHits.begin(), LHits.end(), [](const TJsonValue* ALeft, const TJsonValue* ARight) {
          return std::pair(ALeft->MemberText(u"_index", QString()), ALeft->MemberText(u"_id", QString())) <
                 std::pair(ARight->MemberText(u"_index", QString()), ARight->MemberText(u"_id", QString()));
        });
        return LHits;
      };
      const auto LReal = LSorted(AReal);
      const auto LStandIn = LSorted(AStandIn);
      if (LReal.size() != LStandIn.size())
        Differences << QStringLiteral("%1: %2 hits on the real node, %3 on the stand-in").arg(APath).arg(LReal.size()).arg(LStandIn.size());
      // Of more hits than a page holds, which ones make the page depends on the shards too: their shape only.
      for (std::size_t I = 0; I < std::min(LReal.size(), LStandIn.size()); ++I)
        Compare(*LReal[I], *LStandIn[I], QStringLiteral("%1[%2]").arg(APath).arg(I), AVarying || PartialPage);
    }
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
    else if (!AVarying && !FNodeDocument && WithoutIds(AReal.Text()) != WithoutIds(AStandIn.Text()))
      Differences << QStringLiteral("%1: %2 on the real node, %3 on the stand-in")
                         .arg(Where(APath), AReal.ToJson(), AStandIn.ToJson());
  }

  QStringList Differences;
  // The real answer is one page of more hits than it holds.
  bool PartialPage = false;
  // The answer's members are the indices a request named (an alias of several, a pattern).
  bool KeyedByIndex = false;
  // Members of the document itself that the real node had of its own
  // (built-in templates and users): names the stand-in lacks are left out.
  bool NodeOwnsRootMembers = false;

private:
  static QString Where(const QString& APath) { return APath.isEmpty() ? QStringLiteral("(document)") : APath; }

  // Random identifiers (node ids, uuids: 20 to 22 characters of URL-safe
  // base64 with capitals and small letters) in a text, each made "<id>".
  static QString WithoutIds(QString AText)
  {
    static const QRegularExpression CId(QStringLiteral("(?<![A-Za-z0-9_-])(?=[A-Za-z0-9_-]*[A-Z])(?=[A-Za-z0-9_-]*[a-z])[A-Za-z0-9_-]{20,22}(?![A-Za-z0-9_-])"));
    return AText.replace(CId, QStringLiteral("<id>"));
  }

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
    QStringList LReal = Names(AReal);
    QStringList LStandIn = Names(AStandIn);
    // A user's metadata is a map the servers keep in no order of their own,
    // and so are the indices an answer to an index or alias is keyed by.
    if (APath == u"metadata" || APath.endsWith(u".metadata") || (APath.isEmpty() && KeyedByIndex))
    {
      LReal.sort();
      LStandIn.sort();
    }
    if (APath.isEmpty() && NodeOwnsRootMembers)
      LReal.removeIf([&LStandIn](const QString& AName) { return !LStandIn.contains(AName) && !AName.startsWith(u"corvantis-rt-"); });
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
  // The rows' words (names, states, flags) with the kind of each figure,
  // size and identifier in its place (KindOrWord), sorted: the rows come in
  // no fixed order.
  QStringList Words;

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
    LLayout.TrailingBlank =
        std::all_of(LLines.begin(), LLines.end(), [](const QString& ALine) { return ALine.endsWith(u' '); });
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
      QStringList LWords;
      for (const auto& [LStart, LEnd] : LSpans)
        LWords << KindOrWord(LLine.mid(LStart, LEnd - LStart));
      LLayout.Words << LWords.join(u' ');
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

  // A figure or an identifier stands as its kind ("<integer>", "<decimal>",
  // "<size>" with a unit, "<figure>" for others such as addresses, "<id>"):
  // their values vary, but a count given as "1.2kb" where the real node
  // gives "1234" is a difference. Any other token is a word.
  static QString KindOrWord(const QString& AToken)
  {
    static const QRegularExpression CInteger(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression CDecimal(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
    static const QRegularExpression CSize(QStringLiteral("^-?[0-9.]+[kmgtp]?b$"));
    static const QRegularExpression CFigure(QStringLiteral("^-?[0-9.]+$"));
    static const QRegularExpression CId(QStringLiteral("^(?=.*[A-Z])(?=.*[a-z])[A-Za-z0-9_-]{20,22}$"));
    if (CInteger.match(AToken).hasMatch())
      return QStringLiteral("<integer>");
    if (CDecimal.match(AToken).hasMatch())
      return QStringLiteral("<decimal>");
    if (CSize.match(AToken).hasMatch())
      return QStringLiteral("<size>");
    if (CFigure.match(AToken).hasMatch())
      return QStringLiteral("<figure>");
    if (CId.match(AToken).hasMatch())
      return QStringLiteral("<id>");
    return AToken;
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
    QStringList LRealWords = Words;
    QStringList LStandInWords = AStandIn.Words;
    LRealWords.sort();
    LStandInWords.sort();
    LCheck(LRealWords == LStandInWords, u"words of the rows"_qs, LRealWords.join(u" | "), LStandInWords.join(u" | "));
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

// Differences that come from how the real nodes here were set up, not from
// their version: reported, not failed. A difference matches when the
// recording is of that major version, the exchange's target holds Target
// and the difference's text holds Text. With Skip the request is not sent
// to the stand-in at all, so that what follows meets the state the real
// node had.
struct TUnmatched
{
  int Major;
  const char* Target;
  const char* Text;
  bool Skip;
  const char* Reason;
};
const TUnmatched CUnmatched[] = {
    {8, "/_delete_by_query", "", true,
     "the 8.x distribution run here (the integration-test zip) has no reindex module, which serves _delete_by_query; "
     "the stand-in answers as a full distribution does"},
    {1, "/_nodes", "nodes.<node>.os.", false,
     "the 1.x node here runs without its native system library, without which 1.x reports no memory, swap, cpu or "
     "load figures; the stand-in reports them as a 1.x node with the library does"},
    {6, "/_template/.", "", true, "x-pack's own templates of the 6.8 default distribution, which the stand-in does not have"},
};

const TUnmatched* Unmatched(const TRecordedScenario& AScenario, const QString& ATarget, const QString& ADifference)
{
  for (const TUnmatched& LCase : CUnmatched)
    if (LCase.Major == AScenario.Major && ATarget.contains(QLatin1String(LCase.Target)) &&
        ADifference.contains(QLatin1String(LCase.Text)))
      return &LCase;
  return nullptr;
}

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
  {
    LCluster.EnableSecurity(LScenario.AdminUser, CReplayPassword);
    // The user the node was set up with, as the node lists it.
    for (const TRecordedExchange& LExchange : LScenario.Exchanges)
    {
      const TJsonValue LUsers = LExchange.Target.endsWith(u"security/user") && LExchange.Status == 200
                                    ? TJsonValue::Parse(LExchange.Body)
                                    : TJsonValue::MakeObject();
      if (const TJsonValue* LAdmin = LUsers.Find(LScenario.AdminUser))
      {
          auto LGuard = LCluster.State().Lock();
          TTestUser LUser = *LCluster.State().FindUser(LScenario.AdminUser);
          const auto LText = [LAdmin](QStringView AName)
          {
            const TJsonValue* LValue = LAdmin->Find(AName);
            return LValue && LValue->IsString() ? LValue->Text() : QString();
          };
          LUser.FullName = LText(u"full_name");
          LUser.Email = LText(u"email");
          LCluster.State().AddUser(std::move(LUser));
      }
    }
  }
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

    if (const TUnmatched* LSkipped = Unmatched(LScenario, LTarget, QString()); LSkipped && LSkipped->Skip)
    {
      std::cout << "not replayed (" << LSkipped->Reason << "): exchange " << LNumber + 1 << ": " << LTarget.toStdString() << '\n';
      continue;
    }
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

    QStringList LDifferences;
    const auto LSame = [&LDifferences](const char* AWhat, const QString& AReal, const QString& AStandIn)
    {
      if (AReal != AStandIn)
        LDifferences << QStringLiteral("%1: \"%2\" on the real node, \"%3\" on the stand-in").arg(QLatin1String(AWhat), AReal, AStandIn);
    };
    LSame("status", QString::number(LExchange.Status), QString::number(LAnswer.status));
    LSame("Content-Type", LExchange.ContentType, QString::fromStdString(LAnswer.get_header_value("Content-Type")));
    LSame("X-Elastic-Product", LExchange.Product, QString::fromStdString(LAnswer.get_header_value("X-Elastic-Product")));
    QStringList LWarnings;
    for (std::size_t I = 0; I < LAnswer.get_header_value_count("Warning"); ++I)
      LWarnings << QString::fromStdString(LAnswer.get_header_value("Warning", I));
    LSame("Warning", WarningTexts(LExchange.Warnings).join(u" | "), WarningTexts(LWarnings).join(u" | "));
    LSame("Allow", LExchange.Allow, QString::fromStdString(LAnswer.get_header_value("Allow")));

    const QByteArray LBody = QByteArray::fromStdString(LAnswer.body);
    if (LExchange.Method == u"HEAD")
      ; // no body
    else if (LAnswer.status != LExchange.Status)
      LDifferences << QStringLiteral("body on the stand-in: %1").arg(QString::fromUtf8(LBody.left(500)));
    else if (LExchange.ContentType.startsWith(u"application/json"))
    {
      const TJsonValue LReal = TJsonValue::Parse(LExchange.Body);
      TJsonValue LStandIn;
      try
      {
        LStandIn = TJsonValue::Parse(LBody);
      }
      catch (const EError& AError)
      {
        LDifferences << QStringLiteral("the stand-in's answer is no JSON: %1").arg(AError.Message());
      }
      const bool LNodeDocument = LTarget.startsWith(u"/_nodes");
      TShapeComparer LComparer(LNodeDocument);
      LComparer.NodeOwnsRootMembers = LTarget == u"/_template" || LTarget.endsWith(u"security/user");
      LComparer.KeyedByIndex = LTarget.size() > 1 && LTarget[1] != u'_';
      if (const TJsonValue* LHits = LReal.Find(u"hits"); LHits && LHits->IsObject())
      {
        const TJsonValue* LTotal = LHits->Find(u"total");
        const TJsonValue* LValue = LTotal && LTotal->IsObject() ? LTotal->Find(u"value") : LTotal;
        const TJsonValue* LPage = LHits->Find(u"hits");
        LComparer.PartialPage = LValue && LPage && LValue->Text().toLongLong() > LPage->Count();
      }
      LComparer.Compare(LReal, LStandIn, QString());
      LDifferences << LComparer.Differences;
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
      LDifferences << TCatLayout::Of(QString::fromUtf8(LExchange.Body), LHeader)
                          .Against(TCatLayout::Of(QString::fromUtf8(LBody), LHeader));
    }
    else if (LBody != LExchange.Body)
      LDifferences << QStringLiteral("text: %1 on the real node, %2 on the stand-in")
                          .arg(QString::fromUtf8(LExchange.Body), QString::fromUtf8(LBody));
    const QString LExchangeName = QStringLiteral("exchange %1: %2 %3").arg(LNumber + 1).arg(LExchange.Method, LTarget);
    LDifferences.removeIf(
        [&](const QString& ADifference)
        {
          const TUnmatched* LKnown = Unmatched(LScenario, LTarget, ADifference);
          if (LKnown)
            std::cout << "not matched (" << LKnown->Reason << "): " << LExchangeName.toStdString() << ": "
                      << ADifference.left(200).toStdString() << '\n';
          return LKnown != nullptr;
        });
    EXPECT_TRUE(LDifferences.isEmpty()) << QStringLiteral("exchange %1: %2 %3\n  ")
                                               .arg(LNumber + 1)
                                               .arg(LExchange.Method, LTarget)
                                               .toStdString()
                                        << LDifferences.join(u"\n  ").toStdString();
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
  // Every version recorded so far, and the users of a node with security.
  for (const char* LMajor : {"es1/", "es2/", "es5/", "es6/", "es7/", "es8/", "es6/Users"})
    EXPECT_TRUE(std::any_of(LFiles.begin(), LFiles.end(), [LMajor](const std::string& AFile) { return AFile.rfind(LMajor, 0) == 0; }))
        << LMajor;
}
} // namespace
