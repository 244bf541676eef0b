// The bounded text history: its moves, the bound and duplicate rule, the
// stored text (every entry reads back exactly) and its settings value; and
// the request history, which stores an entry exactly or, when it carries a
// secret, not at all.
#include "ui/tools/History.h"

#include "Common/Exceptions.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestHistory : public QObject
{
  Q_OBJECT

private:
  std::unique_ptr<QTemporaryDir> FSettingsDir;

  static QStringList Entries(const THistory& AHistory)
  {
    // Read every entry through the moves an owner uses.
    THistory LCopy;
    LCopy.LoadFromText(AHistory.SaveToText());
    QStringList LResult;
    if (LCopy.MoveFirst())
      do
        LResult << LCopy.Current();
      while (LCopy.MoveNext());
    return LResult;
  }

  // Every entry of a history as an owner steps through it.
  template <typename THistoryKind>
  static QStringList Stepped(THistoryKind& AHistory)
  {
    QStringList LResult;
    if (AHistory.MoveFirst())
      do
        LResult << AHistory.Current();
      while (AHistory.MoveNext());
    return LResult;
  }

  static QString TextOf(const QStringList& AEntries)
  {
    THistory LHistory;
    for (const QString& LEntry : AEntries)
      LHistory.Add(LEntry);
    return LHistory.SaveToText();
  }

  static QString StoredText(const QString& AFormKey)
  {
    return QSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis")).value(AFormKey + QStringLiteral("/History")).toString();
  }

  static THistory Filled(int ACount)
  {
    THistory LHistory;
    for (int I = 0; I < ACount; ++I)
      LHistory.Add(QStringLiteral("e%1").arg(I));
    return LHistory;
  }

private Q_SLOTS:
  // Every test gets its own empty settings store, never the user's.
  void init()
  {
    FSettingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FSettingsDir->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettingsDir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FSettingsDir->path());
  }

  void cleanup() { FSettingsDir.reset(); }

  void NewHistoryIsEmpty()
  {
    THistory LHistory;
    QCOMPARE(LHistory.Count(), 0);
    QCOMPARE(LHistory.Limit(), 100);
    QVERIFY(!LHistory.MoveLast());
    QVERIFY(!LHistory.MoveFirst());
    QVERIFY(!LHistory.MoveNext());
    QVERIFY(!LHistory.MovePrevious());
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.Current());
    QCOMPARE(LHistory.SaveToText(), QString());

    QVERIFY(LHistory.SaveToRegKey(QStringLiteral("QueryForm")));
    QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    QVERIFY(!LSettings.contains(QStringLiteral("QueryForm/History")));
  }

  void MovesFollowTheTable()
  {
    THistory LHistory = Filled(3);  // e0 e1 e2, no current entry yet
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.Current());
    QVERIFY(!LHistory.MovePrevious());
    QVERIFY(LHistory.MoveNext());  // from -1 to the oldest
    QCOMPARE(LHistory.Current(), QStringLiteral("e0"));
    QVERIFY(!LHistory.MovePrevious());
    QVERIFY(LHistory.MoveFirst());  // true also when already there
    QVERIFY(LHistory.MoveLast());
    QCOMPARE(LHistory.Current(), QStringLiteral("e2"));
    QVERIFY(!LHistory.MoveLast());
    QVERIFY(!LHistory.MoveNext());
    QVERIFY(LHistory.MovePrevious());
    QCOMPARE(LHistory.Current(), QStringLiteral("e1"));
  }

  void AddKeepsEntriesUniqueAndBounded()
  {
    THistory LHistory = Filled(3);
    LHistory.Add(QStringLiteral("e0"));
    QCOMPARE(Entries(LHistory), (QStringList{"e1", "e2", "e0"}));
    LHistory.Add(QStringLiteral("E0"));  // case-sensitive: a new entry
    QCOMPARE(LHistory.Count(), 4);

    THistory LFull = Filled(100);
    LFull.Add(QStringLiteral("new"));
    QCOMPARE(LFull.Count(), 100);
    const QStringList LEntries = Entries(LFull);
    QCOMPARE(LEntries.first(), QStringLiteral("e1"));
    QCOMPARE(LEntries.last(), QStringLiteral("new"));

    // The empty text is an entry like any other.
    THistory LEmpty;
    LEmpty.Add(QString());
    QCOMPARE(LEmpty.Count(), 1);
    QCOMPARE(LEmpty.SaveToText(), QStringLiteral("\"\""));
    QCOMPARE(Entries(LEmpty), QStringList{QString()});
  }

  // The current position keeps naming the same entry while Add removes a
  // duplicate or the oldest entry in front of it.
  void CurrentFollowsItsEntry_data()
  {
    QTest::addColumn<int>("Count");
    QTest::addColumn<int>("StepsBack");  // from the newest entry
    QTest::addColumn<QString>("Added");
    QTest::addColumn<QString>("Expected");

    QTest::newRow("oldest dropped for the bound") << 100 << 98 << "new" << "e1";
    QTest::newRow("bound, current further on") << 100 << 10 << "new" << "e89";
    QTest::newRow("duplicate in front removed") << 5 << 1 << "e0" << "e3";
    QTest::newRow("duplicate behind removed") << 5 << 3 << "e4" << "e1";
    QTest::newRow("current entry added again") << 5 << 2 << "e2" << "e2";
    QTest::newRow("current is the newest") << 5 << 0 << "new" << "e4";
    QTest::newRow("current oldest entry dropped") << 100 << 99 << "new" << "e1";
  }

  void CurrentFollowsItsEntry()
  {
    QFETCH(int, Count);
    QFETCH(int, StepsBack);
    QFETCH(QString, Added);
    QFETCH(QString, Expected);

    THistory LHistory = Filled(Count);
    QVERIFY(LHistory.MoveLast());
    for (int I = 0; I < StepsBack; ++I)
      QVERIFY(LHistory.MovePrevious());
    LHistory.Add(Added);
    QCOMPARE(LHistory.Current(), Expected);
  }

  void AddWithoutCurrentLeavesNone()
  {
    THistory LHistory = Filled(100);
    LHistory.Add(QStringLiteral("new"));
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.Current());
    QVERIFY(LHistory.MoveLast());
    QCOMPARE(LHistory.Current(), QStringLiteral("new"));
  }

  // Any text, whatever it holds, reads back unchanged, alone and among others.
  void TextRoundTrip_data()
  {
    QTest::addColumn<QString>("Entry");
    QTest::newRow("plain") << QStringLiteral("logs/_search");
    QTest::newRow("delimiter") << QStringLiteral("a|b||c|");
    QTest::newRow("leading delimiter") << QStringLiteral("|x");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" \"\"");
    QTest::newRow("leading quote") << QStringLiteral("\"open");
    QTest::newRow("json body") << QStringLiteral("{\r\n  \"query\": { \"match\": { \"a\": \"x|y\" } }\r\n}");
    QTest::newRow("escape sequence itself") << QStringLiteral("a\\0x7Cb");
    QTest::newRow("escape and delimiter") << QStringLiteral("\\0x7C|\\0x7C");
    QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\ \\\\ \\\"");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\r");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("  ");
    QTest::newRow("blank line break") << QStringLiteral(" \r\n\t");
    QTest::newRow("console separator") << QStringLiteral("logs/_doc\x04{\"a\":\"|\"}");
    QTest::newRow("separator alone") << QStringLiteral("\x04");
    // Beyond Latin-1, and a character outside the BMP (a surrogate pair).
    QTest::newRow("non-latin") << QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
    QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
  }

  void TextRoundTrip()
  {
    QFETCH(QString, Entry);

    THistory LAlone;
    LAlone.Add(Entry);
    THistory LRead;
    LRead.LoadFromText(LAlone.SaveToText());
    QCOMPARE(LRead.Count(), 1);
    QVERIFY(LRead.MoveLast());
    QCOMPARE(LRead.Current(), Entry);

    THistory LAmong;
    LAmong.Add(QStringLiteral("before"));
    LAmong.Add(Entry);
    LAmong.Add(QStringLiteral("after"));
    QCOMPARE(Entries(LAmong), (QStringList{"before", Entry, "after"}));
  }

  // The stored form: entries joined with "|", a "|" inside an entry written
  // as "\0x7C", an entry holding a double quote quoted with its quotes
  // doubled; a backslash that would start an escape is itself escaped.
  void TextLayout_data()
  {
    QTest::addColumn<QStringList>("Entries");
    QTest::addColumn<QString>("Stored");
    QTest::newRow("plain and blanks") << QStringList{"a b", "c"} << "a b|c";
    QTest::newRow("json body") << QStringList{"{\"q\":1}"} << "\"{\"\"q\"\":1}\"";
    QTest::newRow("delimiter") << QStringList{"x|y", "|"} << "x\\0x7Cy|\\0x7C";
    QTest::newRow("delimiter and quote") << QStringList{"\"a|b\""} << "\"\"\"a\\0x7Cb\"\"\"";
    QTest::newRow("escape text itself") << QStringList{"a\\0x7Cb"} << "a\\0x5C0x7Cb";
    QTest::newRow("other backslashes") << QStringList{"C:\\0x41\\n"} << "C:\\0x41\\n";
    QTest::newRow("one empty entry") << QStringList{""} << "\"\"";
    QTest::newRow("one blank entry") << QStringList{" "} << "\" \"";
    QTest::newRow("empty among others") << QStringList{"a", ""} << "a|";
  }

  void TextLayout()
  {
    QFETCH(QStringList, Entries);
    QFETCH(QString, Stored);
    THistory LHistory;
    for (const QString& LEntry : Entries)
      LHistory.Add(LEntry);
    QCOMPARE(LHistory.SaveToText(), Stored);
  }

  // Stored texts read back with their "|": in the escaped form, and in the
  // quoted form that earlier versions wrote.
  void StoredFormsRead_data()
  {
    QTest::addColumn<QString>("Stored");
    QTest::addColumn<QStringList>("Entries");
    QTest::newRow("escaped delimiter") << "a\\0x7Cb|\\0x7C|c" << QStringList{"a|b", "|", "c"};
    QTest::newRow("escaped in quotes") << "\"{\"\"a\"\":\"\"x\\0x7Cy\"\"}\"" << QStringList{"{\"a\":\"x|y\"}"};
    QTest::newRow("earlier quoted form") << "\"x|y\"|\"{\"\"a\"\":\"\"|\"\"}\"|z" << QStringList{"x|y", "{\"a\":\"|\"}", "z"};
    QTest::newRow("escaped backslash") << "\\0x5C0x7C|\\0x5C" << QStringList{"\\0x7C", "\\"};
    QTest::newRow("lone backslash") << "a\\b\\0x7" << QStringList{"a\\b\\0x7"};
  }

  void StoredFormsRead()
  {
    QFETCH(QString, Stored);
    QFETCH(QStringList, Entries);
    THistory LHistory;
    LHistory.LoadFromText(Stored);
    QCOMPARE(this->Entries(LHistory), Entries);
  }

  void LoadFromTextTakesEntriesAsTheyAre()
  {
    THistory LHistory;
    LHistory.Add(QStringLiteral("old"));
    QVERIFY(LHistory.MoveLast());

    LHistory.LoadFromText(QStringLiteral("a|\"b|c\"|a|"));
    QCOMPARE(LHistory.Count(), 4);  // no duplicate check; a trailing "|" adds an empty entry
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.Current());
    QVERIFY(!LHistory.MovePrevious());
    QVERIFY(LHistory.MoveNext());
    QCOMPARE(LHistory.Current(), QStringLiteral("a"));
    QCOMPARE(Entries(LHistory), (QStringList{"a", "b|c", "a", QString()}));

    LHistory.LoadFromText(QStringLiteral(" \r\n"));
    QCOMPARE(LHistory.Count(), 0);

    // An unterminated quote runs to the end; text after a closing quote stays in its entry.
    LHistory.LoadFromText(QStringLiteral("\"ab\"cd|\"ef|gh"));
    QCOMPARE(Entries(LHistory), (QStringList{"abcd", "ef|gh"}));
  }

  void LoadedTextOverTheBoundLoadsWhole()
  {
    QStringList LParts;
    for (int I = 0; I < 120; ++I)
      LParts << QStringLiteral("e%1").arg(I);
    THistory LHistory;
    LHistory.LoadFromText(LParts.join(QLatin1Char('|')));
    QCOMPARE(LHistory.Count(), 120);
    LHistory.Add(QStringLiteral("new"));  // only a count of exactly Limit drops the oldest
    QCOMPARE(LHistory.Count(), 121);
  }

  void IndexedAccessChecksRange()
  {
    struct TAccess : THistory
    {
      using THistory::GetListItem;
      using THistory::SetListItem;
    };
    TAccess LHistory;
    LHistory.Add(QStringLiteral("a"));
    QCOMPARE(LHistory.GetListItem(0), QStringLiteral("a"));
    LHistory.SetListItem(0, QStringLiteral("b"));
    QCOMPARE(LHistory.GetListItem(0), QStringLiteral("b"));
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.GetListItem(1));
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.GetListItem(-1));
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.SetListItem(1, QString()));
  }

  // Stored under the owner's group as the value "History"; every text survives
  // the settings file, and the two owners keep separate histories.
  void SettingsRoundTrip()
  {
    const QStringList LTexts{QStringLiteral("{\r\n  \"query\": { \"match_all\": {} }\r\n}"),
                             QStringLiteral("a|b \\0x7C \"c\""), QString(), QStringLiteral(" "),
                             QStringLiteral("_cat/indices\x04"), QStringLiteral("x=1, y=2; #z"),
                             QStringLiteral("@@at"), QStringLiteral(u"\u20ac \u65e5\u672c \U0001F600")};
    THistory LQuery;
    for (const QString& LText : LTexts)
      LQuery.Add(LText);
    QVERIFY(LQuery.SaveToRegKey(QStringLiteral("QueryForm")));
    THistory LConsole;
    LConsole.Add(QStringLiteral("GET"));
    QVERIFY(LConsole.SaveToRegKey(QStringLiteral("ConsoleForm")));

    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      QCOMPARE(LSettings.value(QStringLiteral("QueryForm/History")).toString(), LQuery.SaveToText());
      QCOMPARE(LSettings.value(QStringLiteral("ConsoleForm/History")).toString(), QStringLiteral("GET"));
    }

    THistory LRead;
    LRead.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Entries(LRead), LTexts);
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LRead.Current());
  }

  void SettingsMissingOrBlankLeaveTheList()
  {
    THistory LHistory;
    LHistory.Add(QStringLiteral("kept"));
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));  // nothing stored yet
    QCOMPARE(LHistory.Count(), 1);

    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      LSettings.setValue(QStringLiteral("QueryForm/History"), QStringLiteral("  "));
    }
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Entries(LHistory), QStringList{QStringLiteral("kept")});

    // A history with no entries writes nothing over a stored one.
    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      LSettings.setValue(QStringLiteral("QueryForm/History"), QStringLiteral("stored"));
    }
    QVERIFY(THistory().SaveToRegKey(QStringLiteral("QueryForm")));
    THistory LRead;
    LRead.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Entries(LRead), QStringList{QStringLiteral("stored")});
  }
  // ---- secrets ----------------------------------------------------------------

  // An entry is stored exactly as typed, or not at all: one that carries a
  // secret value stays in memory, in its place among the others, also for a
  // history loaded later in the run on the same settings, and is never
  // written. Look-alikes (a field named "password", an aggregation
  // "by_token") are stored exactly.
  void EntriesStoredExactlyOrNotAtAll()
  {
    const QString E = QStringLiteral("\x04");
    const QString Mapping =
      QStringLiteral(R"({"mappings":{"properties":{"password":{"type":"keyword","index":false},"tokens":{"type":"keyword"}}}})");
    const QStringList Typed{"logs" + E + Mapping, QStringLiteral("_x?%70assword=Zq-enc") + E,
                            "logs/_search" + E + QStringLiteral(R"({"aggs":{"by_token":{"terms":{"field":"token"}}}})"),
                            "_security/user/x" + E + QStringLiteral(R"({"password":"Zq-body"})"), QStringLiteral("_cat/indices") + E};
    const QStringList Stored{Typed[0], Typed[2], Typed[4]};
    TRequestHistory LHistory;
    for (const QString& LEntry : Typed)
      LHistory.Add(LEntry);
    QVERIFY(LHistory.SaveToRegKey(QStringLiteral("ConsoleForm")));

    THistory LRead;
    LRead.LoadFromRegKey(QStringLiteral("ConsoleForm"));
    QCOMPARE(Entries(LRead), Stored);
    QVERIFY(!StoredText(QStringLiteral("ConsoleForm")).contains(QStringLiteral("Zq-")));

    // This run: every entry as typed, in its place, in this history and in one loaded later.
    QCOMPARE(Stepped(LHistory), Typed);
    TRequestHistory LLater;
    LLater.LoadFromRegKey(QStringLiteral("ConsoleForm"));
    QCOMPARE(Stepped(LLater), Typed);
    // The other owner's history sees nothing of them.
    TRequestHistory LQuery;
    LQuery.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(LQuery.Count(), 0);
  }

  // A history stored before is read as it is: entries that carry a secret
  // are left out, and the settings are written at once without them; the
  // others, an entry emptied by an earlier version among them, are not
  // changed. Also when the secret is the first or the only entry: a history
  // left with no entry is removed from the settings.
  void StoredSecretsLeftOutAsLoaded_data()
  {
    QTest::addColumn<QStringList>("Stored");
    QTest::addColumn<QStringList>("Kept");
    const QString E = QStringLiteral("\x04");
    const QString Secret1 = "_cat/indices?token=t1" + E;
    const QString Secret2 = "_security/user/x" + E + QStringLiteral(R"({"pwd":"p1"})");
    const QString Emptied = "_security/user/x" + E + QStringLiteral(R"({"pwd":""})");
    const QString Plain = QStringLiteral(R"({"analysis":{"tokenizer":"standard"}})");
    const QString Mapping = QStringLiteral(R"({"mappings":{"properties":{"password":{"type":"keyword"}}}})");
    QTest::newRow("among others") << QStringList{Plain, Secret1, Emptied, Secret2, Mapping}
                                  << QStringList{Plain, Emptied, Mapping};
    QTest::newRow("first entry") << QStringList{Secret2, Plain, Emptied} << QStringList{Plain, Emptied};
    QTest::newRow("only entry") << QStringList{Secret1} << QStringList{};
    QTest::newRow("every entry") << QStringList{Secret1, Secret2} << QStringList{};
  }

  void StoredSecretsLeftOutAsLoaded()
  {
    QFETCH(QStringList, Stored);
    QFETCH(QStringList, Kept);
    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      LSettings.setValue(QStringLiteral("QueryForm/History"), TextOf(Stored));
    }
    TRequestHistory LLoaded;
    LLoaded.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Stepped(LLoaded), Kept);
    QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    if (Kept.isEmpty())
      QVERIFY(!LSettings.contains(QStringLiteral("QueryForm/History")));
    else
      QCOMPARE(LSettings.value(QStringLiteral("QueryForm/History")).toString(), TextOf(Kept));
  }

  // Nothing to leave out: the stored text is not written again (duplicates
  // and the form of earlier versions stay as they were).
  void StoredHistoryWithoutSecretsUntouched()
  {
    const QString LText = QStringLiteral("b|\"x|y\"|b");
    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      LSettings.setValue(QStringLiteral("ConsoleForm/History"), LText);
    }
    TRequestHistory LLoaded;
    LLoaded.LoadFromRegKey(QStringLiteral("ConsoleForm"));
    QCOMPARE(Stepped(LLoaded), (QStringList{"b", "x|y", "b"}));
    QCOMPARE(StoredText(QStringLiteral("ConsoleForm")), LText);
  }

  // When every entry of the list carries a secret (the bound dropped the
  // others), nothing older stays stored; the run still has them.
  void ListOfSecretsOnlyRemovesTheStoredValue()
  {
    THistory LOld;
    LOld.Add(QStringLiteral("{\"size\":1}"));
    QVERIFY(LOld.SaveToRegKey(QStringLiteral("QueryForm")));
    TRequestHistory LHistory;
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    LHistory.SetLimit(2);
    const QStringList LSecrets{QStringLiteral("{\"password\":\"a\"}"), QStringLiteral("{\"password\":\"b\"}")};
    for (const QString& LEntry : LSecrets)
      LHistory.Add(LEntry);
    QVERIFY(LHistory.SaveToRegKey(QStringLiteral("QueryForm")));
    QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    QVERIFY(!LSettings.contains(QStringLiteral("QueryForm/History")));
    TRequestHistory LLater;
    LLater.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Stepped(LLater), LSecrets);
  }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_History.moc"
