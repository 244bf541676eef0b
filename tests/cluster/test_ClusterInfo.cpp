/*
 * Checks TClusterInfo and the TVersion it holds against the JSON root document a server sends.
 * Text from a fixture or a literal goes in through FromJsonString or SetAsJsonString, the getters
 * are compared with figures written out here, and in several tests the text from AsJsonString is
 * parsed again. Base URL, user name and password sit in the same object but are set through their
 * own setters, and the tests hold them apart from the JSON in both directions. Further tests cover
 * refused texts, values of unexpected JSON types and deep copies. The last test walks the recorded
 * documents and relies on ExpectFigures, as the first one does.
 */
#include "cluster/ClusterInfo.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the global
// namespace beside QString; inside the unnamed namespace below, failure messages would not use it.
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// What a root document says, as read off the file by hand.
struct TRootFigures
{
  // Path relative to the fixture folder. The conformance test also uses it as a lookup key, so it
  // must keep the form folder, slash, file name.
  const char* File;
  const char* Name;
  const char* ClusterName;
  const char* ClusterUUID;
  const char* Number;
  // Compared with MajorVersion(), which is worked out from the number text and is no member of the
  // document.
  int Major;
  // Flavor and type are empty in the rows for versions 1 to 5 and filled from version 6 on.
  const char* Flavor;
  const char* Type;
  const char* Hash;
  // Compared as plain text, so the number of fraction digits must survive: three for 5.6.16, six
  // for 6.8.23, nine for 8.13.4.
  const char* Date;
  const char* Lucene;
};

// Expects an object that was just parsed: once a connection setter has been called on it, the last
// three checks fail. It uses EXPECT throughout, so one wrong figure does not hide the others.
void ExpectFigures(const TClusterInfo& AInfo, const TRootFigures& AFigures)
{
  EXPECT_EQ(AInfo.Name(), QString::fromUtf8(AFigures.Name));
  EXPECT_EQ(AInfo.ClusterName(), QString::fromUtf8(AFigures.ClusterName));
  EXPECT_EQ(AInfo.ClusterUUID(), QString::fromUtf8(AFigures.ClusterUUID));
  // The version object is reached through a pointer from AInfo, so this reference is good for as
  // long as AInfo lives.
  const TVersion& Version = *AInfo.VersionInfo();
  EXPECT_EQ(Version.BuildNumber(), QString::fromUtf8(AFigures.Number));
  EXPECT_EQ(Version.MajorVersion(), AFigures.Major);
  EXPECT_EQ(Version.BuildFlavor(), QString::fromUtf8(AFigures.Flavor));
  EXPECT_EQ(Version.BuildType(), QString::fromUtf8(AFigures.Type));
  EXPECT_EQ(Version.BuildHash(), QString::fromUtf8(AFigures.Hash));
  EXPECT_EQ(Version.BuildDate(), QString::fromUtf8(AFigures.Date));
  // TRootFigures has no column for this flag, so a snapshot build cannot be added to the tables
  // without adding one.
  EXPECT_FALSE(Version.BuildSnapshot());
  EXPECT_EQ(Version.LuceneVersion(), QString::fromUtf8(AFigures.Lucene));
  // Nothing of the connection comes from the document.
  EXPECT_TRUE(AInfo.BaseURL().isEmpty());
  EXPECT_TRUE(AInfo.UserName().isEmpty());
  EXPECT_TRUE(AInfo.Password().isEmpty());
}

// One root document per major version. Versions 1 and 2 send
// "build_timestamp" rather than "build_date", so their date stays empty;
// version 1 sends no cluster_uuid.
TEST(ClusterInfo, ReadsTheRootDocumentOfEveryMajorVersion)
{
  // The rows are filled by position. Nearly every column is a C string, so two swapped values
  // would still compile and show up just as failed comparisons.
  const TRootFigures Cases[] = {
    {"es1/root-1.7.6.json", "Black Knight", "logs-legacy", "", "1.7.6", 1, "", "",
     "c730b59357f8ebc555286794dcd90b3411f517c9", "", "4.10.4"},
    {"es2/root-2.4.6.json", "Nightcrawler", "search-2x", "Qd7n2Wk1TbO0yVfS4xL3pA", "2.4.6", 2, "", "",
     "5376dca9f70f3abef96a77f4bb22720ace8240fd", "", "5.5.4"},
    {"es5/root-5.6.16.json", "x8Jq2Lm", "metrics", "r4ZkP0vDQ3ma8bT1nYw7cA", "5.6.16", 5, "", "", "3a740d1",
     "2019-03-13T15:33:36.565Z", "6.6.1"},
    {"es6/root-6.8.23.json", "es6-node-1", "catalogue", "Fh2qW9sXRuC5k1J0pLmN8g", "6.8.23", 6, "oss", "tar", "4f67856",
     "2022-01-06T21:30:50.087716Z", "7.7.3"},
    {"es7/root-7.10.2.json", "node-7a", "orders", "7bV3mQpYS0e2xK9hLr1tZw", "7.10.2", 7, "oss", "rpm",
     "747e1cc71def077253878a59143c1f785afa92b9", "2021-01-13T00:42:12.435326Z", "8.7.0"},
    {"es8/root-8.13.4.json", "es8-hot-0", "observability", "kQ1wE8rT5yUi3oP7aS9dFg", "8.13.4", 8, "default", "tar",
     "da95df118650b55a500dcc181889ac35c6d8da7c", "2024-05-06T22:04:45.107454559Z", "9.10.0"},
  };
  for (const TRootFigures& Case : Cases)
  {
    // Adds the file name to each failure below, including those raised inside ExpectFigures.
    SCOPED_TRACE(Case.File);
    const QString Text = ReadFixture(Case.File);
    // An empty text would make the parser raise, so this reports an unread fixture as such. ASSERT
    // leaves the test at once, and the remaining rows are not run.
    ASSERT_FALSE(Text.isEmpty());
    const std::unique_ptr<TClusterInfo> Info = TClusterInfo::FromJsonString(Text);
    ASSERT_NE(Info, nullptr);
    ExpectFigures(*Info, Case);
  }
}

// The connection fields are filled before writing, so the exact comparison also proves that they
// add nothing to the text.
TEST(ClusterInfo, AsJsonStringWritesTheMembersInOrder)
{
  std::unique_ptr<TClusterInfo> Info = TClusterInfo::FromJsonString(ReadFixture("es7/root-7.10.2.json"));
  Info->SetBaseURL(QStringLiteral("https://es7.example:9200"));
  Info->SetUserName(QStringLiteral("elastic"));
  Info->SetPassword(QStringLiteral("s3cr3t-pa55"));
  // The adjacent raw strings join into one text without blanks. Since the whole text is compared,
  // a changed member order or added spacing in the writer fails here.
  const QString Expected = QStringLiteral(
    R"({"name":"node-7a","cluster_name":"orders","cluster_uuid":"7bV3mQpYS0e2xK9hLr1tZw",)"
    R"("version":{"number":"7.10.2","build_flavor":"oss","build_type":"rpm",)"
    R"("build_hash":"747e1cc71def077253878a59143c1f785afa92b9","build_date":"2021-01-13T00:42:12.435326Z",)"
    R"("build_snapshot":false,"lucene_version":"8.7.0"}})");
  EXPECT_EQ(Info->AsJsonString(), Expected);
  // Cuts the nested object out of the expected text: from {"number" to the end leaves two closing
  // braces, and chopped(1) drops the outer one. TVersion must therefore write by itself exactly
  // what TClusterInfo embeds.
  EXPECT_EQ(Info->VersionInfo()->AsJsonString(), Expected.mid(Expected.indexOf(QStringLiteral("{\"number\""))).chopped(1));
  // The credentials and the base URL never reach the JSON.
  EXPECT_FALSE(Info->AsJsonString().contains(QStringLiteral("s3cr3t")));
  // This works because no figure of the fixture contains the word; a cluster named "elasticsearch"
  // would make it fail.
  EXPECT_FALSE(Info->AsJsonString().contains(QStringLiteral("elastic")));
  EXPECT_FALSE(Info->AsJsonString().contains(QStringLiteral("example")));

  // Written and read back: the same figures.
  const std::unique_ptr<TClusterInfo> Back = TClusterInfo::FromJsonString(Info->AsJsonString());
  EXPECT_EQ(Back->AsJsonString(), Expected);

  // Names with characters that need escapes survive the round trip.
  Info->SetName(QStringLiteral("node \"\u00e4\" \\ 1\n"));
  // JSON does not allow a raw quote, backslash or line feed inside a string, so the writer has to
  // escape all three and the parser has to undo it.
  EXPECT_EQ(TClusterInfo::FromJsonString(Info->AsJsonString())->Name(), Info->Name());
}

// Only the JSON value false and the text "false" in the letter cases listed clear the flag. Null,
// 0, "no" and the empty string all set it.
TEST(ClusterInfo, BuildSnapshotIsFalseOnlyForFalse)
{
  struct TCase
  {
    // JSON source put into the document as it stands: the inner quotes make "\"False\"" a JSON
    // string, while "false" is a boolean.
    const char* Json;
    bool Expected;
  };
  const TCase Cases[] = {
    {"true", true}, {"false", false}, {"\"False\"", false}, {"\"FALSE\"", false}, {"null", true},
    {"\"true\"", true}, {"\"no\"", true}, {"0", true}, {"\"\"", true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Json);
    // Both start values are tried so that a skipped assignment is noticed: for null the flag must
    // turn from false to true, not merely keep its value.
    for (bool Before : {false, true})
    {
      TVersion Version;
      Version.SetBuildSnapshot(Before);
      Version.SetAsJsonString(QStringLiteral("{\"build_snapshot\":%1}").arg(QString::fromUtf8(Case.Json)));
      EXPECT_EQ(Version.BuildSnapshot(), Case.Expected);
    }
  }
  // An absent member leaves the flag as it was.
  TVersion Version;
  // True differs from the default of false, so a reset caused by the missing member would be seen.
  Version.SetBuildSnapshot(true);
  Version.SetAsJsonString(QStringLiteral(R"({"number":"7.1.0"})"));
  EXPECT_TRUE(Version.BuildSnapshot());
  EXPECT_EQ(TClusterInfo::FromJsonString(QStringLiteral("{}"))->VersionInfo()->BuildSnapshot(), false);
  // Written as a JSON boolean.
  EXPECT_TRUE(Version.AsJsonString().contains(QStringLiteral("\"build_snapshot\":true,")));
}

TEST(ClusterInfo, MajorVersionIsTheIntegerBeforeTheFirstDot)
{
  struct TCase
  {
    const char* Number;
    int Major;
  };
  // The text before the first dot must be an integer as a whole: "7a.1" gives 0, ".5" has nothing
  // before the dot, and 99999999999 does not fit a 32-bit int. What follows the first dot does not
  // matter, so "5..1" gives 5 and "8.0.0-rc2" gives 8. A result of 0 thus covers both a missing
  // and an unreadable number.
  const TCase Cases[] = {
    {"7.17.3", 7}, {"1.7.6", 1}, {"10.0.0", 10}, {"8.0.0-rc2", 8}, {"6.0.0-beta1", 6}, {"8", 0}, {"", 0},
    {"x.1", 0}, {".5", 0}, {"7a.1", 0}, {"99999999999.1", 0}, {"5..1", 5},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Number);
    TVersion Version;
    // Setting the number is enough; the major version follows from it with no separate step.
    Version.SetBuildNumber(QString::fromUtf8(Case.Number));
    EXPECT_EQ(Version.MajorVersion(), Case.Major);
  }
  // A bare integer sent as a JSON number is read as its digits: no dot, major 0.
  EXPECT_EQ(TClusterInfo::FromJsonString(QStringLiteral(R"({"version":{"number":7}})"))->VersionInfo()->MajorVersion(), 0);
  EXPECT_EQ(TClusterInfo::FromJsonString(QStringLiteral(R"({"version":{"number":7.5}})"))->VersionInfo()->MajorVersion(), 7);
}

TEST(ClusterInfo, AbsentMembersLeaveFieldsAsTheyWere)
{
  // An unknown member is ignored, and a document without "version" is accepted, in contrast to one
  // whose "version" is not an object.
  const std::unique_ptr<TClusterInfo> Empty = TClusterInfo::FromJsonString(QStringLiteral(R"({"tagline":"You Know, for Search"})"));
  EXPECT_TRUE(Empty->Name().isEmpty());
  EXPECT_TRUE(Empty->ClusterUUID().isEmpty());
  EXPECT_EQ(Empty->VersionInfo()->MajorVersion(), 0);
  // Empty fields are written out too, so the text has the same seven members whether or not they
  // were read.
  EXPECT_EQ(Empty->VersionInfo()->AsJsonString(),
            QStringLiteral(R"({"number":"","build_flavor":"","build_type":"","build_hash":"","build_date":"","build_snapshot":false,"lucene_version":""})"));

  TClusterInfo Info;
  Info.SetBaseURL(QStringLiteral("http://127.0.0.1:9200"));
  Info.SetUserName(QStringLiteral("admin"));
  Info.SetPassword(QStringLiteral("pw"));
  Info.SetName(QStringLiteral("old-name"));
  Info.SetClusterUUID(QStringLiteral("old-uuid"));
  Info.VersionInfo()->SetBuildHash(QStringLiteral("old-hash"));
  // Of the fields filled above, none is named here in a way that may change it: "password" and
  // "user_name" look like connection fields but must be passed over.
  Info.SetAsJsonString(QStringLiteral(R"({"cluster_name":"new","version":{"number":"6.8.0"},"password":"x","user_name":"y"})"));
  EXPECT_EQ(Info.Name(), QStringLiteral("old-name"));
  EXPECT_EQ(Info.ClusterName(), QStringLiteral("new"));
  EXPECT_EQ(Info.ClusterUUID(), QStringLiteral("old-uuid"));
  EXPECT_EQ(Info.VersionInfo()->BuildNumber(), QStringLiteral("6.8.0"));
  // The nested object is updated member by member and not replaced, so a hash set earlier outlives
  // a "version" that holds just a number.
  EXPECT_EQ(Info.VersionInfo()->BuildHash(), QStringLiteral("old-hash"));
  EXPECT_EQ(Info.BaseURL(), QStringLiteral("http://127.0.0.1:9200"));
  EXPECT_EQ(Info.UserName(), QStringLiteral("admin"));
  EXPECT_EQ(Info.Password(), QStringLiteral("pw"));

  // Members that are not strings are read as their text value.
  const std::unique_ptr<TClusterInfo> Odd =
    TClusterInfo::FromJsonString(QStringLiteral(R"({"name":12,"cluster_name":null,"cluster_uuid":{"a":[1, 2]}})"));
  EXPECT_EQ(Odd->Name(), QStringLiteral("12"));
  // A JSON null becomes the four-letter text "null", not an empty string, so an emptiness check
  // does not detect it.
  EXPECT_EQ(Odd->ClusterName(), QStringLiteral("null"));
  // A nested value is kept as compact JSON, which is why the blank in [1, 2] is gone.
  EXPECT_EQ(Odd->ClusterUUID(), QStringLiteral(R"({"a":[1,2]})"));
}

TEST(ClusterInfo, FromJsonStringNeverSetsConnectionFields)
{
  // Each connection field is offered under its property name and in JSON style, so neither
  // spelling may be picked up.
  const std::unique_ptr<TClusterInfo> Info = TClusterInfo::FromJsonString(QStringLiteral(
    R"({"name":"n","BaseURL":"http://evil:9200","base_url":"x","UserName":"u","user_name":"u","Password":"p","password":"p"})"));
  EXPECT_TRUE(Info->BaseURL().isEmpty());
  EXPECT_TRUE(Info->UserName().isEmpty());
  EXPECT_TRUE(Info->Password().isEmpty());
  // Shows that the document was really read, so the empty fields above are not the result of a
  // parse that did nothing.
  EXPECT_EQ(Info->Name(), QStringLiteral("n"));
}

TEST(ClusterInfo, TextsThatAreNotRootDocumentsRaise)
{
  // The texts fall into four groups: no JSON at all, valid JSON that is not an object, an object
  // cut short or followed by more text, and a "version" that is present but not an object.
  const char* Cases[] = {
    "", "not json", "[1,2]", "\"text\"", "42", "null", "{\"name\":\"x\"", "{\"name\":\"x\"} trailing",
    R"({"name":"x","version":"7.1.0"})", R"({"version":null})", R"({"version":[]})", R"({"version":7})",
  };
  for (const char* Text : Cases)
  {
    SCOPED_TRACE(Text);
    // EXPECT_THROW catches by reference, so an exception of a class derived from EError passes as
    // well.
    EXPECT_THROW((void)TClusterInfo::FromJsonString(QString::fromUtf8(Text)), EError);
  }
  // A failed assignment changes nothing.
  TClusterInfo Info;
  Info.SetName(QStringLiteral("kept"));
  // "name" stands before the bad "version" in the text and still must not be taken over, so the
  // version has to be checked before the first field is assigned.
  EXPECT_THROW(Info.SetAsJsonString(QStringLiteral(R"({"name":"changed","version":"7.1.0"})")), EInvalidCast);
  EXPECT_EQ(Info.Name(), QStringLiteral("kept"));
  TVersion Version;
  // The exception type depends on the way in: a text that is not an object raises EJsonParseError
  // here, while an already parsed array given to FromJsonObject raises EInvalidCast.
  EXPECT_THROW(Version.SetAsJsonString(QStringLiteral("[]")), EJsonParseError);
  EXPECT_THROW(Version.FromJsonObject(TJsonValue::MakeArray()), EInvalidCast);
}

TEST(ClusterInfo, CopiesShareNothing)
{
  // A null source is allowed and gives the defaults, including a version object of its own.
  const TClusterInfo Defaults(nullptr);
  EXPECT_TRUE(Defaults.Name().isEmpty());
  ASSERT_NE(Defaults.VersionInfo(), nullptr);
  EXPECT_TRUE(Defaults.VersionInfo()->BuildNumber().isEmpty());
  EXPECT_FALSE(Defaults.VersionInfo()->BuildSnapshot());

  auto Source = TClusterInfo::FromJsonString(ReadFixture("es8/root-8.13.4.json"));
  Source->SetBaseURL(QStringLiteral("https://127.0.0.1:9201"));
  Source->SetUserName(QStringLiteral("elastic"));
  Source->SetPassword(QStringLiteral("changeme"));
  // Set away from its default, so that a copy constructor leaving out the flag would be caught.
  Source->VersionInfo()->SetBuildSnapshot(true);
  const QString SourceJson = Source->AsJsonString();

  auto Copy = std::make_unique<TClusterInfo>(Source.get());
  EXPECT_NE(Copy->VersionInfo(), Source->VersionInfo());
  EXPECT_EQ(Copy->AsJsonString(), SourceJson);
  // The JSON comparison above cannot cover the connection fields, since they are not written
  // there, so they are compared one by one.
  EXPECT_EQ(Copy->BaseURL(), QStringLiteral("https://127.0.0.1:9201"));
  EXPECT_EQ(Copy->UserName(), QStringLiteral("elastic"));
  EXPECT_EQ(Copy->Password(), QStringLiteral("changeme"));

  // Changes one field in the nested object and one in the outer object; the source's text, saved
  // before the copy was made, must stay the same.
  Copy->VersionInfo()->SetBuildNumber(QStringLiteral("1.0.0"));
  Copy->SetName(QStringLiteral("other"));
  EXPECT_EQ(Source->AsJsonString(), SourceJson);

  // The copy's version object outlives the source.
  Source.reset();
  EXPECT_EQ(Copy->VersionInfo()->BuildNumber(), QStringLiteral("1.0.0"));
  EXPECT_EQ(Copy->VersionInfo()->LuceneVersion(), QStringLiteral("9.10.0"));
  EXPECT_TRUE(Copy->VersionInfo()->BuildSnapshot());

  // TVersion is also copied from a pointer. Resetting Copy destroys the object behind that
  // pointer, so the checks below hold only if the values were copied.
  TVersion VersionCopy(Copy->VersionInfo());
  Copy.reset();
  EXPECT_EQ(VersionCopy.BuildNumber(), QStringLiteral("1.0.0"));
  EXPECT_EQ(VersionCopy.BuildFlavor(), QStringLiteral("default"));
  EXPECT_EQ(VersionCopy.BuildDate(), QStringLiteral("2024-05-06T22:04:45.107454559Z"));
}

// The recorded root documents of real servers, when they lie beside the repository.
TEST(ClusterInfoConformance, RecordedRootDocuments)
{
  SKIP_WITHOUT_SHARED_FIXTURES();
  const QDir Shared(QStringLiteral(CORVANTIS_SHARED_FIXTURES_DIR));

  // Figures for some of the recorded files; a file without a row here still gets the general
  // checks in the loop below.
  const TRootFigures Known[] = {
    {"es1/root-1.4.2.json", "Warlock", "elasticsearch", "", "1.4.2", 1, "", "", "927caff6f05403e936c20bf4529f144f0c89fd8c",
     "", "4.10.2"},
    {"es2/root-2.4.5.json", "Mys-Tech", "elasticsearch", "3qps7bcWTqyzV49ApmPVfw", "2.4.5", 2, "", "",
     "c849dd13904f53e63e88efc33b2ceeda0b6a1276", "", "5.5.4"},
    {"es5/root-5.4.2.json", "gOHPUga", "elasticsearch", "kbqi7yhQT-WlPdGL2m0xJg", "5.4.2", 5, "", "", "929b078",
     "2017-06-15T02:29:28.122Z", "6.5.1"},
    {"es5/root-5.5.0.json", "v5", "elasticsearch", "1ENUnFlUQcmF6qko-PjpHw", "5.5.0", 5, "", "", "260387d",
     "2017-06-30T23:16:05.735Z", "6.6.0"},
    {"es7/root-7.13.1.json", "e0630cfd8e1e", "docker-cluster", "aCMrCY1VQpqJ6U4Sw_xdiw", "7.13.1", 7, "default", "docker",
     "9a7758028e4ea59bcab41c12004603c5a7dd84a9", "2021-05-28T17:40:59.346932922Z", "8.8.2"},
    {"es7/root-7.17.27.json", "7578f3af8dbd", "docker-cluster", "55HKJ5A5RZaD2PX1_hWyRg", "7.17.27", 7, "default",
     "docker", "0f88dde84795b30ca0d2c0c4796643ec5938aeb5", "2025-01-09T14:09:01.578835424Z", "8.11.3"},
    {"es8/root-8.17.0.json", "57c2b8a99fd1", "elasticsearch", "4YdVKChiR_iSpN56RF5irA", "8.17.0", 8, "default", "docker",
     "2b6a7fed44faa321997703718f07ee0420804b41", "2024-12-11T12:08:05.663969764Z", "9.12.0"},
  };
  // The map stores pointers into Known, which is declared earlier in the same scope and so
  // outlives it.
  std::map<QString, const TRootFigures*> ByFile;
  for (const TRootFigures& Figures : Known)
    ByFile[QString::fromUtf8(Figures.File)] = &Figures;

  int Checked = 0;
  for (const QString& Folder : Shared.entryList({QStringLiteral("es*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
  {
    // Drops the "es" and reads the rest: "es7" gives 7. A folder whose rest is no integer gives 0
    // and fails the comparison with any document that has a proper version number.
    const int FolderMajor = Folder.mid(2).toInt();
    const QDir Dir(Shared.filePath(Folder));
    for (const QString& FileName : Dir.entryList({QStringLiteral("root*.json")}, QDir::Files, QDir::Name))
    {
      // Built with a plain slash to match the File texts that serve as keys in ByFile.
      const QString Relative = Folder + QLatin1Char('/') + FileName;
      SCOPED_TRACE(Relative.toStdString());
      const std::unique_ptr<TClusterInfo> Info = TClusterInfo::FromJsonString(ReadSharedFixture(Relative));
      // Every root document belongs to the major version of its folder.
      EXPECT_EQ(Info->VersionInfo()->MajorVersion(), FolderMajor);
      EXPECT_FALSE(Info->ClusterName().isEmpty());
      const auto Found = ByFile.find(Relative);
      if (Found != ByFile.end())
        ExpectFigures(*Info, *Found->second);
      // Written and read back, the figures stay.
      EXPECT_EQ(TClusterInfo::FromJsonString(Info->AsJsonString())->AsJsonString(), Info->AsJsonString());
      ++Checked;
    }
  }
  // Without this the test would pass when the folder exists but the loops match no files. The cast
  // avoids comparing a signed with an unsigned number.
  EXPECT_GE(Checked, int(std::size(Known)));
}

}  // namespace
