#include "cluster/ElasticSearchResults.h"

#include "Common/Exceptions.h"
#include "Common/FileLogger.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

#include <mutex>

namespace
{
// Takes the process's logger for the time of a test and collects its error lines.
class TLogCapture
{
public:
  TLogCapture()
  {
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(2, [this](const QString& ALine) {
      std::lock_guard<std::mutex> LGuard(FMutex);
      FLines << ALine;
    });
  }
  ~TLogCapture() { TFileLogger::CloseLog(); }

  // Every error line logged so far; closing the logger hands on what is queued.
  QStringList Lines()
  {
    TFileLogger::CloseLog();
    std::lock_guard<std::mutex> LGuard(FMutex);
    return FLines;
  }

private:
  std::mutex FMutex;
  QStringList FLines;
};

QStringList Properties(const TDocument& ADocument)
{
  QStringList LPairs;
  for (int LIndex = 0; LIndex < ADocument.Count(); ++LIndex)
    LPairs << ADocument.Properties(LIndex)->PropertyName() + u'=' + ADocument.Properties(LIndex)->PropertyValue();
  return LPairs;
}

TEST(ElasticSearchResults, TotalAsNumberBeforeVersion7)
{
  TLogCapture LLog;
  const auto LResults = TElasticSearchResults::GetAll(ReadFixture(QStringLiteral("es2/search-total-number.json")));
  EXPECT_EQ(LResults->Took(), 3);
  EXPECT_EQ(LResults->Hits(), 3000000000LL);
  ASSERT_EQ(LResults->Count(), 2);
  const TElasticSearchResult* LFirst = LResults->SearchResults(0);
  EXPECT_EQ(LFirst->IndexName(), u"gb");
  EXPECT_EQ(LFirst->TypeName(), u"tweet");
  EXPECT_EQ(LFirst->ID(), u"1");
  EXPECT_DOUBLE_EQ(LFirst->Score(), 1.0);
  EXPECT_TRUE(LFirst->HasSource());
  // A hit without "_source" shows its stored fields, each an array.
  const TElasticSearchResult* LSecond = LResults->SearchResults(1);
  EXPECT_FALSE(LSecond->HasSource());
  EXPECT_EQ(Properties(*LSecond->GetDocument()), (QStringList{u"name=[\"John Smith\"]"_qs, u"date=[\"2014-09-14\"]"_qs}));
  EXPECT_TRUE(LLog.Lines().isEmpty());
}

TEST(ElasticSearchResults, TotalAsObjectFromVersion7)
{
  const auto LResults = TElasticSearchResults::GetAll(ReadFixture(QStringLiteral("es7/search-total-object.json")));
  EXPECT_EQ(LResults->Took(), 12);
  EXPECT_EQ(LResults->Hits(), 10000);
  EXPECT_TRUE(LResults->HitsLowerBound()); // "relation": "gte": at least that many
  ASSERT_EQ(LResults->Count(), 2);
  EXPECT_EQ(LResults->SearchResults(0)->Score(), 0);  // "_score": null
  EXPECT_DOUBLE_EQ(LResults->SearchResults(1)->Score(), 0.25);
  // Neither "_source" nor "fields": no source and an empty document.
  EXPECT_FALSE(LResults->SearchResults(1)->HasSource());
  EXPECT_EQ(LResults->SearchResults(1)->GetDocument()->Count(), 0);
}

struct TTotalCase
{
  const char* Hits;
  qint64 Expected;
  bool LowerBound = false;
};

void PrintTo(const TTotalCase& ACase, std::ostream* AStream)
{
  *AStream << ACase.Hits;
}

class ElasticSearchTotal : public testing::TestWithParam<TTotalCase>
{
};

TEST_P(ElasticSearchTotal, ReadsTheTotalInEachForm)
{
  const QString LText = QStringLiteral(R"({"took":1,"hits":%1})").arg(QString::fromUtf8(GetParam().Hits));
  const auto LResults = TElasticSearchResults::GetAll(LText);
  EXPECT_EQ(LResults->Hits(), GetParam().Expected);
  EXPECT_EQ(LResults->HitsLowerBound(), GetParam().LowerBound);
  EXPECT_EQ(LResults->Took(), 1);
  // A copy keeps what the total means.
  EXPECT_EQ(TElasticSearchResults(LResults.get()).HitsLowerBound(), GetParam().LowerBound);
}

INSTANTIATE_TEST_SUITE_P(Forms, ElasticSearchTotal,
                         testing::Values(TTotalCase{R"({"total":2})", 2}, TTotalCase{R"({"total":{"value":7,"relation":"eq"}})", 7},
                                         TTotalCase{R"({"total":{"value":2147483648,"relation":"gte"}})", 2147483648LL, true},
                                         TTotalCase{R"({"total":{"relation":"eq"}})", 0}, TTotalCase{R"({"total":"12"})", 0},
                                         TTotalCase{R"({"total":1.5})", 0},
                                         // Not tracked ("track_total_hits": false): no total, the hits still count.
                                         TTotalCase{R"({"hits":[]})", 0}));

TEST(ElasticSearchResults, UntrackedTotalStillListsTheHits)
{
  TLogCapture LLog;
  const QString LText = ReadFixture(QStringLiteral("es8/search-untracked-total.json"));
  // Read from the text, and from the UTF-8 bytes as they come from the server.
  for (const auto& LResults : {TElasticSearchResults::GetAll(LText), TElasticSearchResults::GetAll(LText.toUtf8())})
  {
    EXPECT_EQ(LResults->Hits(), 0);
    ASSERT_EQ(LResults->Count(), 1);
    EXPECT_TRUE(LResults->SearchResults(0)->TypeName().isEmpty());  // version 8 hits carry no "_type"
    EXPECT_EQ(Properties(*LResults->SearchResults(0)->GetDocument()), QStringList{u"message=caf\u00e9 \"quoted\""_qs});
  }
  EXPECT_TRUE(LLog.Lines().isEmpty());
}

TEST(ElasticSearchResults, DocumentValuesAreTheTextsAsWritten)
{
  const auto LResults = TElasticSearchResults::GetAll(ReadFixture(QStringLiteral("es2/search-total-number.json")));
  const auto LDocument = LResults->SearchResults(0)->GetDocument();
  EXPECT_EQ(Properties(*LDocument), (QStringList{u"name=Mary Jones"_qs, u"price=1.50"_qs, u"tags=[\"a\",\"b\"]"_qs,
                                                 u"user={\"id\":7}"_qs, u"path=a/b"_qs, u"deleted=null"_qs}));
  const auto LLarge = TElasticSearchResults::GetAll(ReadFixture(QStringLiteral("es7/search-total-object.json")));
  EXPECT_EQ(Properties(*LLarge->SearchResults(0)->GetDocument()),
            (QStringList{u"amount=12345678901234567890"_qs, u"ratio=1.50e3"_qs, u"ok=true"_qs}));
}

TEST(ElasticSearchResults, TextThatIsNotAJsonObjectRaisesAndLogsNothing)
{
  TLogCapture LLog;
  EXPECT_THROW(TElasticSearchResults::GetAll(QStringLiteral("<html>")), EError);
  EXPECT_THROW(TElasticSearchResults::GetAll(QStringLiteral("[1,2]")), EError);
  EXPECT_THROW(TElasticSearchResults::GetAll(QString()), EError);
  EXPECT_THROW(TElasticSearchResults::GetAll(QByteArray("<html>")), EError);
  EXPECT_THROW(TElasticSearchResults::GetAll(QByteArray("{\"took\":1,\"hits\":\xff}")), EError);  // not UTF-8
  EXPECT_TRUE(LLog.Lines().isEmpty());
}

// A response that lacks what the reading needs is read as far as it goes,
// with one error line in the log.
struct TPartialCase
{
  const char* Name;
  const char* Text;
  qint64 Took;
  qint64 Hits;
  int Count;
};

void PrintTo(const TPartialCase& ACase, std::ostream* AStream)
{
  *AStream << ACase.Name;
}

class ElasticSearchPartial : public testing::TestWithParam<TPartialCase>
{
};

TEST_P(ElasticSearchPartial, LogsOneErrorAndKeepsWhatWasRead)
{
  TLogCapture LLog;
  const auto LResults = TElasticSearchResults::GetAll(QString::fromUtf8(GetParam().Text));
  EXPECT_EQ(LResults->Took(), GetParam().Took);
  EXPECT_EQ(LResults->Hits(), GetParam().Hits);
  EXPECT_EQ(LResults->Count(), GetParam().Count);
  const QStringList LLines = LLog.Lines();
  ASSERT_EQ(LLines.size(), 1);
  EXPECT_TRUE(LLines[0].contains(u" ERROR - Error getting hits: ")) << LLines[0].toStdString();
  EXPECT_TRUE(LLines[0].contains(u". JSON: {")) << LLines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ElasticSearchPartial,
    testing::Values(
        TPartialCase{"NoTook", R"({"hits":{"total":2,"hits":[{"_index":"a"}]}})", 0, 0, 0},
        TPartialCase{"NoHits", R"({"took":5})", 5, 0, 0},
        TPartialCase{"ThirdHitWithoutIndex", R"({"took":5,"hits":{"total":3,"hits":[{"_index":"a"},{"_index":"b"},{"_id":"3"}]}})", 5, 3, 2},
        TPartialCase{"HitsNotAnArray", R"({"took":5,"hits":{"total":3,"hits":{}}})", 5, 3, 0},
        TPartialCase{"SourceNotAnObject", R"({"took":5,"hits":{"total":1,"hits":[{"_index":"a","_source":"x"}]}})", 5, 1, 0},
        TPartialCase{"HitNotAnObject", R"({"took":5,"hits":{"total":1,"hits":[1]}})", 5, 1, 0}),
    [](const testing::TestParamInfo<TPartialCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(ElasticSearchResults, NoHitsArrayIsAnEmptyListWithoutALogLine)
{
  TLogCapture LLog;
  const auto LResults = TElasticSearchResults::GetAll(QStringLiteral(R"({"took":4,"hits":{"total":0}})"));
  EXPECT_EQ(LResults->Count(), 0);
  EXPECT_EQ(LResults->Took(), 4);
  EXPECT_TRUE(LLog.Lines().isEmpty());
}

// A page of large documents must not copy megabytes of user data into the log.
TEST(ElasticSearchResults, LogsABoundedExcerptOfTheResponse)
{
  TLogCapture LLog;
  const QString LBig(3 * 1024 * 1024, u'x');
  const QString LText =
      QStringLiteral(R"({"took":5,"hits":{"total":2,"hits":[{"_index":"a","_source":{"blob":"%1"}},{"_id":"no index"}]}})").arg(LBig);
  const auto LResults = TElasticSearchResults::GetAll(LText);
  EXPECT_EQ(LResults->Count(), 1);
  const QStringList LLines = LLog.Lines();
  ASSERT_EQ(LLines.size(), 1);
  EXPECT_LT(LLines[0].size(), 2 * TElasticSearchResults::LogExcerptLength);
  EXPECT_TRUE(LLines[0].contains(u"JSON: {\"took\":5,\"hits\":{\"total\":2,"));
  EXPECT_TRUE(LLines[0].endsWith(QStringLiteral("... (%1 characters in all)").arg(LText.size()))) << LLines[0].right(80).toStdString();
}

TEST(ElasticSearchResults, CopiesAreIndependent)
{
  auto LResults = TElasticSearchResults::GetAll(ReadFixture(QStringLiteral("es2/search-total-number.json")));
  TElasticSearchResults LCopy(LResults.get());
  auto LDocument = LResults->SearchResults(0)->GetDocument();
  auto LSecondDocument = LResults->SearchResults(0)->GetDocument();
  LDocument->Properties(0)->SetPropertyValue(QStringLiteral("changed"));
  LDocument.reset();
  EXPECT_EQ(LSecondDocument->Properties(0)->PropertyValue(), u"Mary Jones");
  const TDocument LDocumentCopy(LSecondDocument.get());
  LSecondDocument->ClearProperties();
  EXPECT_EQ(LDocumentCopy.Count(), 6);

  TJsonValue LChanged = LResults->SearchResults(0)->Result();
  LChanged.Set(QStringLiteral("name"), TJsonValue::MakeString(QStringLiteral("other")));
  LResults->SearchResults(0)->SetResult(LChanged);
  LResults->SetSearchResults(1, std::make_unique<TElasticSearchResult>());
  LResults.reset();

  EXPECT_EQ(LCopy.Took(), 3);
  EXPECT_EQ(LCopy.Hits(), 3000000000LL);
  ASSERT_EQ(LCopy.Count(), 2);
  EXPECT_EQ(LCopy.SearchResults(0)->Result().MemberText(u"name"), QStringLiteral("Mary Jones"));
  EXPECT_FALSE(LCopy.SearchResults(1)->HasSource());
  EXPECT_THROW(LCopy.SearchResults(2), EArgumentOutOfRange);
  EXPECT_THROW(LCopy.SetSearchResults(-1, nullptr), EArgumentOutOfRange);

  const TElasticSearchResult LDefault(nullptr);
  EXPECT_TRUE(LDefault.HasSource());
  EXPECT_TRUE(LDefault.Result().IsObject());
  EXPECT_EQ(LDefault.Result().Count(), 0);
  const TDocument LDefaultDocument(nullptr);
  EXPECT_TRUE(LDefaultDocument.HasSource());
  EXPECT_THROW(LDefaultDocument.Properties(0), EArgumentOutOfRange);
  LCopy.Clear();
  EXPECT_EQ(LCopy.Count(), 0);
}
}  // namespace
