// The bounded text history: its moves, the bound and duplicate rule, the
// stored text (every entry reads back exactly) and its settings value.
#include "ui/tools/History.h"

#include "Common/Exceptions.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Checks the history one test slot at a time, mostly by filling a list with Add or LoadFromText
// and then moving through it. Qt Test calls init and cleanup around each slot and each data row,
// so rows share no settings. The slots whose names end in _data supply the rows that the slot of
// the same name fetches. Plain THistory writes and reads entries as they stand, so the later tests
// also use it to see exactly what TRequestHistory stored.
class TestHistory : public QObject
{
  Q_OBJECT

private:
  // Holds the directory both settings formats point to. It lives for one test or data row, because
  // destroying the object deletes the directory with its files.
  std::unique_ptr<QTemporaryDir> FSettingsDir;

  // Works on a copy made through the stored text, so the caller's current position does not change
  // and a const history can be listed. It therefore relies on the text round trip that
  // TextRoundTrip checks. An empty history gives an empty list, because MoveFirst then returns
  // false and the loop is not entered.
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

  // The entries are distinct, so up to the limit of 100 the count equals ACount and entry number N
  // reads "eN". No move is made, so the result has no current entry.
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
    // Both formats are redirected before a test creates a QSettings object, since setPath does not
    // affect objects that already exist.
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
    // An empty history gives the empty text, which must stay distinct from the two quotes written
    // for a history with one empty entry.
    QCOMPARE(LHistory.SaveToText(), QString());

    // Saving nothing counts as success, yet no value is created under the group.
    QVERIFY(LHistory.SaveToRegKey(QStringLiteral("QueryForm")));
    QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    QVERIFY(!LSettings.contains(QStringLiteral("QueryForm/History")));
  }

  // Follows one history through its moves. Each check depends on the position the previous lines
  // left, so their order matters.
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
    // Unlike MoveFirst, MoveLast returns false when the position is already there. A false result
    // therefore does not prove that the history is empty.
    QVERIFY(!LHistory.MoveLast());
    QVERIFY(!LHistory.MoveNext());
    // The two failed moves before this left the position on e2, so one step back reaches e1.
    QVERIFY(LHistory.MovePrevious());
    QCOMPARE(LHistory.Current(), QStringLiteral("e1"));
  }

  void AddKeepsEntriesUniqueAndBounded()
  {
    THistory LHistory = Filled(3);
    // Adding a known text moves it to the newest place instead of storing it twice: e0 e1 e2
    // becomes e1 e2 e0, and the count stays 3.
    LHistory.Add(QStringLiteral("e0"));
    QCOMPARE(Entries(LHistory), (QStringList{"e1", "e2", "e0"}));
    LHistory.Add(QStringLiteral("E0"));  // case-sensitive: a new entry
    QCOMPARE(LHistory.Count(), 4);

    THistory LFull = Filled(100);
    // The list is at its limit, so the new entry pushes out e0 and the oldest is then e1.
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

    // 98 steps back from e99 is e1 at index 1. Dropping e0 moves it to index 0, so the position
    // must go down by one to keep naming e1.
    QTest::newRow("oldest dropped for the bound") << 100 << 98 << "new" << "e1";
    QTest::newRow("bound, current further on") << 100 << 10 << "new" << "e89";
    // One step back from e4 is e3 at index 3. Removing e0 in front of it shifts it to index 2.
    QTest::newRow("duplicate in front removed") << 5 << 1 << "e0" << "e3";
    // Three steps back is e1. The removed e4 lies behind it, so the index must not change.
    QTest::newRow("duplicate behind removed") << 5 << 3 << "e4" << "e1";
    // The current entry e2 is itself removed and appended again, and the position follows it from
    // index 2 to the end, index 4.
    QTest::newRow("current entry added again") << 5 << 2 << "e2" << "e2";
    // Adding does not select the new entry: the position stays on e4 although "new" is now the
    // newest.
    QTest::newRow("current is the newest") << 5 << 0 << "new" << "e4";
    // The current entry e0 is the one dropped, so there is nothing left to follow. The position
    // stays at index 0, which now holds e1.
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

  // The list is full, so Add also drops the oldest entry. The shift that this causes must not be
  // applied when there is no current position, and MoveLast must still work afterwards.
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
    // The typed text already looks like an escaped delimiter. Without escaping its backslash it
    // would read back as "a|b".
    QTest::newRow("escape sequence itself") << QStringLiteral("a\\0x7Cb");
    QTest::newRow("escape and delimiter") << QStringLiteral("\\0x7C|\\0x7C");
    QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\ \\\\ \\\"");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\r");
    // An empty or blank entry is hardest when alone, because it is then the whole stored text, and
    // a blank text loads as no entries at all.
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("  ");
    QTest::newRow("blank line break") << QStringLiteral(" \r\n\t");
    QTest::newRow("console separator") << QStringLiteral("logs/_doc\x04{\"a\":\"|\"}");
    QTest::newRow("separator alone") << QStringLiteral("\x04");
    QTest::newRow("non-latin") << QStringLiteral("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
    QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
  }

  void TextRoundTrip()
  {
    QFETCH(QString, Entry);

    // The entry is tried alone first, where it makes up the entire stored text, and then between
    // two others, where a wrongly handled delimiter or quote would also change its neighbours.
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
    // Escaping alone is enough for a delimiter. Quotes are added only when the entry needs them
    // for another reason, such as the double quotes in the next row.
    QTest::newRow("delimiter") << QStringList{"x|y", "|"} << "x\\0x7Cy|\\0x7C";
    // Both rules apply at once: the outer quotes enclose the entry, each of its own quotes is
    // doubled, and the delimiter inside is still escaped.
    QTest::newRow("delimiter and quote") << QStringList{"\"a|b\""} << "\"\"\"a\\0x7Cb\"\"\"";
    // Only the backslash is replaced, by "\0x5C", and the following "0x7C" stays as it is. Reading
    // turns the escape back into a backslash and so restores the typed text.
    QTest::newRow("escape text itself") << QStringList{"a\\0x7Cb"} << "a\\0x5C0x7Cb";
    // "\0x41" and "\n" are not escapes of this format, so their backslashes are written unchanged.
    QTest::newRow("other backslashes") << QStringList{"C:\\0x41\\n"} << "C:\\0x41\\n";
    QTest::newRow("one empty entry") << QStringList{""} << "\"\"";
    QTest::newRow("one blank entry") << QStringList{" "} << "\" \"";
    // Beside another entry an empty one needs no quotes, because the delimiter already marks its
    // place: "a|" reads back as "a" and an empty entry.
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
    // Inside quotes a "|" belongs to the entry, so this text splits at two places only and gives
    // three entries.
    QTest::newRow("earlier quoted form") << "\"x|y\"|\"{\"\"a\"\":\"\"|\"\"}\"|z" << QStringList{"x|y", "{\"a\":\"|\"}", "z"};
    // Decoding is a single pass. "\0x5C" becomes a backslash, and the "0x7C" after it is not
    // joined to that backslash and decoded again.
    QTest::newRow("escaped backslash") << "\\0x5C0x7C|\\0x5C" << QStringList{"\\0x7C", "\\"};
    // A backslash that starts no complete escape is kept, including the cut-off "\0x7".
    QTest::newRow("lone backslash") << "a\\b\\0x7" << QStringList{"a\\b\\0x7"};
  }

  void StoredFormsRead()
  {
    QFETCH(QString, Stored);
    QFETCH(QStringList, Entries);
    THistory LHistory;
    LHistory.LoadFromText(Stored);
    // The fetched local variable Entries hides the static method of the same name, so the call
    // needs this->.
    QCOMPARE(this->Entries(LHistory), Entries);
  }

  void LoadFromTextTakesEntriesAsTheyAre()
  {
    THistory LHistory;
    LHistory.Add(QStringLiteral("old"));
    QVERIFY(LHistory.MoveLast());

    // Loading replaces the old entry and also clears the position that MoveLast had set.
    LHistory.LoadFromText(QStringLiteral("a|\"b|c\"|a|"));
    QCOMPARE(LHistory.Count(), 4);  // no duplicate check; a trailing "|" adds an empty entry
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.Current());
    QVERIFY(!LHistory.MovePrevious());
    QVERIFY(LHistory.MoveNext());
    QCOMPARE(LHistory.Current(), QStringLiteral("a"));
    QCOMPARE(Entries(LHistory), (QStringList{"a", "b|c", "a", QString()}));

    // Blank text given directly empties the list, whereas LoadFromRegKey leaves the list alone
    // when the stored value is blank.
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
    // Loading does not trim to the limit of 100, so all 120 entries stay.
    LHistory.LoadFromText(LParts.join(QLatin1Char('|')));
    QCOMPARE(LHistory.Count(), 120);
    LHistory.Add(QStringLiteral("new"));  // only a count of exactly Limit drops the oldest
    QCOMPARE(LHistory.Count(), 121);
  }

  void IndexedAccessChecksRange()
  {
    // The using-declarations make the two accessors public in this local type, so the test can
    // call them without changing THistory.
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
    // Valid indexes run from 0 to Count minus 1. With one entry, both 1 and -1 must throw, and
    // SetListItem at index 1 must throw instead of appending.
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.GetListItem(1));
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.GetListItem(-1));
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, LHistory.SetListItem(1, QString()));
  }

  // Stored under the owner's group as the value "History"; every text survives
  // the settings file, and the two owners keep separate histories.
  void SettingsRoundTrip()
  {
    // These texts are distinct, so Add keeps all of them in order. Several hold characters with a
    // meaning in an INI file: "=", ",", ";" and "#", and a leading "@", which QSettings uses to
    // mark special values.
    const QStringList LTexts{QStringLiteral("{\r\n  \"query\": { \"match_all\": {} }\r\n}"),
                             QStringLiteral("a|b \\0x7C \"c\""), QString(), QStringLiteral(" "),
                             QStringLiteral("_cat/indices\x04"), QStringLiteral("x=1, y=2; #z"),
                             QStringLiteral("@@at"), QStringLiteral("\xe2\x82\xac")};
    THistory LQuery;
    for (const QString& LText : LTexts)
      LQuery.Add(LText);
    QVERIFY(LQuery.SaveToRegKey(QStringLiteral("QueryForm")));
    THistory LConsole;
    LConsole.Add(QStringLiteral("GET"));
    QVERIFY(LConsole.SaveToRegKey(QStringLiteral("ConsoleForm")));

    {
      // Reads the raw value with the same organization and application names, so the place and the
      // form of the stored text are checked, not just that saving and loading agree.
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
      // The inner block ends the QSettings object before the load, and its destructor writes out
      // pending changes.
      LSettings.setValue(QStringLiteral("QueryForm/History"), QStringLiteral("  "));
    }
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Entries(LHistory), QStringList{QStringLiteral("kept")});

    // A history with no entries writes nothing over a stored one.
    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      LSettings.setValue(QStringLiteral("QueryForm/History"), QStringLiteral("stored"));
    }
    // The call reports success but leaves "stored" in place, so saving an empty history cannot be
    // used to clear the settings value.
    QVERIFY(THistory().SaveToRegKey(QStringLiteral("QueryForm")));
    THistory LRead;
    LRead.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Entries(LRead), QStringList{QStringLiteral("stored")});
  }
  // ---- secrets ----------------------------------------------------------------

  // Typed entries (a console entry: resource, the character 4, body; or a
  // query body alone) against what the settings get. Secrets by name in
  // members and parameters, user information and authorization tokens go;
  // names that merely look like secret ones stay as typed.
  void SecretsTakenOutOfStoredEntries_data()
  {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Stored");
    // Row takes the typed text and the expected stored text. Same is for entries that must pass
    // unchanged, so it gives one text for both columns.
    const auto Row = [](const char* AName, const QString& ATyped, const QString& AStored)
    { QTest::newRow(AName) << ATyped << AStored; };
    const auto Same = [](const char* AName, const QString& ATyped) { QTest::newRow(AName) << ATyped << ATyped; };
    // Kept as a string of its own because a hex escape in a literal takes in every hex digit that
    // follows it.
    const QString E = QStringLiteral("\x04");
    // Members.
    Same("no secret", "a" + E + "{\"user\":\"x\",\"pass\":\"y\",\"tok\":1}");
    // The value holds an escaped quote, so its end is the next unescaped quote. Stopping at the
    // first one would leave "et" in the settings.
    Row("password", "_security/user/x" + E + "{\"password\":\"s3cr\\\"et\",\"roles\":[]}",
        "_security/user/x" + E + "{\"password\":\"\",\"roles\":[]}");
    Row("escaped member name", "u" + E + "{\"pass\\u0077ord\":\"p\"}", "u" + E + "{\"pass\\u0077ord\":\"\"}");
    // A number is replaced by an empty string, and the blank before the brace stays.
    Row("unquoted value", "u" + E + "{\"password\": 123456 }", "u" + E + "{\"password\": \"\" }");
    // A value without a closing quote runs to the end of the text and is replaced by a complete
    // pair of quotes.
    Row("unterminated value", "u" + E + "{\"password\":\"abc", "u" + E + "{\"password\":\"\"");
    // The word "password" counts only as a member name. As the value of grant_type it stays.
    Row("value named password", "u" + E + "{\"grant_type\":\"password\",\"password\":\"p\"}",
        "u" + E + "{\"grant_type\":\"password\",\"password\":\"\"}");
    // Names are split into words at underscores and at changes of case, and the last word decides:
    // clientSecret ends in "Secret" and userPWD in "PWD".
    Row("last word, any case, plural", "u" + E + "{\"Passwords\":\"a\",\"clientSecret\":\"b\",\"ID_TOKEN\":\"c\",\"userPWD\":\"d\"}",
        "u" + E + "{\"Passwords\":\"\",\"clientSecret\":\"\",\"ID_TOKEN\":\"\",\"userPWD\":\"\"}");
    Row("the listed names", QStringLiteral("{\"passwd\":\"a\",\"pwd\":\"b\",\"credentials\":{\"u\":\"c\"},\"Authorization\":\"Basic ZWxhc3RpYzpwdw==\"}"),
        QStringLiteral("{\"passwd\":\"\",\"pwd\":\"\",\"credentials\":{},\"Authorization\":\"\"}"));
    // "key" is a secret only together with a word such as api, access, secret or private, with or
    // without a separator. A plain "key" stays, as the look-alike row below shows.
    Row("pairs", QStringLiteral("{\"api_key\":\"a\",\"my_api_key\":\"b\",\"apiKey\":\"c\",\"APIKEY\":\"d\",\"x.access-key\":\"e\",\"secret_key\":\"f\",\"privateKey\":\"g\"}"),
        QStringLiteral("{\"api_key\":\"\",\"my_api_key\":\"\",\"apiKey\":\"\",\"APIKEY\":\"\",\"x.access-key\":\"\",\"secret_key\":\"\",\"privateKey\":\"\"}"));
    Row("objects within arrays", "u" + E + "[{\"a\":[{\"token\":\"t\"}]},{\"secret\":false}]",
        "u" + E + "[{\"a\":[{\"token\":\"\"}]},{\"secret\":\"\"}]");
    // An object or array is emptied but keeps its brackets. The "}]" inside the string must not be
    // taken for its end, or part of the secret would remain and "next" would not be found
    // correctly.
    Row("object and array values", "u" + E + "{\"secret\":{\"a\":\"}]\",\"b\":[{}]},\"tokens\":[\"x\",[\"y\"]],\"next\":\"kept\"}",
        "u" + E + "{\"secret\":{},\"tokens\":[],\"next\":\"kept\"}");
    // The object is never closed, so everything to the end of the text goes and a closing brace is
    // written.
    Row("unterminated object", "u" + E + "{\"secret\":{\"a\":\"b\"", "u" + E + "{\"secret\":{}");
    // Comments are blanks to the server: one may stand between a name and its value.
    Row("comments around the colon", "{\"query\":{\"term\":{\"password\" /* : */ : // the value\n \"p1\"}}}",
        "{\"query\":{\"term\":{\"password\" /* : */ : // the value\n \"\"}}}");
    Row("a secret within a comment", "{ /* \"token\": \"t1\" */ }", "{ /* \"token\": \"\" */ }");
    // Only "elastic:pw@" is cut from the address. The username member is kept because its name is
    // not a secret one.
    Row("user information in a body", QStringLiteral("{\"source\":{\"remote\":{\"host\":\"http://elastic:pw@old:9200\",\"username\":\"elastic\"}}}"),
        QStringLiteral("{\"source\":{\"remote\":{\"host\":\"http://old:9200\",\"username\":\"elastic\"}}}"));
    // The parameter's value ends with the string, and the "id=1" before it stays.
    Row("parameter in a body", QStringLiteral("{\"url\":\"https://x/cb?id=1&access_token=abc\",\"q\":\"a=b\"}"),
        QStringLiteral("{\"url\":\"https://x/cb?id=1&access_token=\",\"q\":\"a=b\"}"));
    // Look-alikes: analysis settings and names whose last word is no secret.
    Same("analysis settings", QStringLiteral("{\"analysis\":{\"tokenizer\":{\"t\":{\"type\":\"standard\",\"max_token_length\":5,\"token_chars\":[\"letter\"]}},\"analyzer\":{\"a\":{\"tokenizer\":\"t\"}}}}"));
    // Here the last word is "hash", yet the value goes because "password" stands before it. A
    // member named just "hash" is kept.
    Row("password hash", "u" + E + "{\"password_hash\":\"$2a$10$h\",\"passwordHash\":\"h\"}",
        "u" + E + "{\"password_hash\":\"\",\"passwordHash\":\"\"}");
    // Whole words are compared, so "secretary" and "monkey" do not match, and in "token_count" the
    // last word is "count".
    Same("other look-alikes", "u" + E + "{\"hash\":\"h\",\"token_count\":3,\"secretary\":\"s\",\"keyword\":\"k\",\"key\":\"v\",\"monkey\":\"m\",\"api\":\"x\",\"tokens_seen\":1}");
    // Resources.
    Row("query parameter", "_cat/indices?password=pw1&v" + E, "_cat/indices?password=&v" + E);
    // A value ends at "&", ";" or "#", so both secrets go while the fragment "#top" stays.
    Row("parameters by last word", "_x?v&API_KEY=k1;user.Token=t2#top" + E + "{}", "_x?v&API_KEY=;user.Token=#top" + E + "{}");
    // The parameter name is percent-decoded for the comparison, where %77 is "w", and stays
    // encoded in the result.
    Row("encoded parameter name", "_x?pass%77ord=p%20w&q=1" + E, "_x?pass%77ord=&q=1" + E);
    Row("user information", "http://elastic:pw@host:9200/_cat/indices" + E, "http://host:9200/_cat/indices" + E);
    // The password contains "/" and "?", so the user information must be followed up to the "@"
    // and not cut off at the first slash.
    Row("user information with a slash", "https://elastic:p/w?x@host/_cat" + E, "https://host/_cat" + E);
    // After the header name the scheme word goes together with its token. In the next row, without
    // a header name, the words basic and Bearer stay and only the tokens go.
    Row("authorization header", "_cat/indices Authorization: Basic ZWxhc3RpYzpwdw==" + E, "_cat/indices Authorization: " + E);
    Row("bare tokens", "_cat/indices basic ZWxhc3RpYzpwdw== Bearer eyJ.abc-d_e" + E, "_cat/indices basic  Bearer " + E);
    // The "@" here belongs to a search term in a resource without a URL scheme, so "user:a" is not
    // user information.
    Same("resource look-alikes", "_analyze?tokenizer=standard&token_chars=letter&q=user:a@b.com" + E + "{}");
    Same("a name and a colon within a path", "logs/_doc/token:abc?q=password:x" + E);
    // The colon starts a port and the "@" comes only in the query, so nothing is cut, unlike the
    // row whose password holds a slash.
    Same("a URL with a port and an address in its query", "http://host:9200/_search?q=a@b.com" + E);
  }

  void SecretsTakenOutOfStoredEntries()
  {
    QFETCH(QString, Typed);
    QFETCH(QString, Stored);
    // Saving goes through TRequestHistory and reading through plain THistory, so the comparison
    // shows what was written and not what a cleaning load would make of it.
    TRequestHistory LHistory;
    LHistory.Add(Typed);
    QVERIFY(LHistory.SaveToRegKey(QStringLiteral("ConsoleForm")));
    THistory LRead;
    LRead.LoadFromRegKey(QStringLiteral("ConsoleForm"));
    QCOMPARE(Entries(LRead), QStringList{Stored});
    // The same run still has the entry as typed.
    QVERIFY(LHistory.MoveLast());
    QCOMPARE(LHistory.Current(), Typed);
  }

  // A history stored before a value was known as a secret loses it as soon
  // as it is loaded, in memory and in the settings; one without secrets is
  // left as it was.
  void StoredSecretsAreCleanedAsLoaded()
  {
    const QString E = QStringLiteral("\x04");
    // A plain THistory writes the secrets as they are, which sets up a stored value that still
    // holds them.
    THistory LOld;
    LOld.Add("_cat/indices?token=t1" + E);
    LOld.Add(QStringLiteral("{\"analysis\":{\"tokenizer\":\"standard\"}}"));
    LOld.Add("_security/user/x" + E + "{\"pwd\":\"p1\"}");
    QVERIFY(LOld.SaveToRegKey(QStringLiteral("QueryForm")));
    const QStringList LCleaned{"_cat/indices?token=" + E, QStringLiteral("{\"analysis\":{\"tokenizer\":\"standard\"}}"),
                               "_security/user/x" + E + "{\"pwd\":\"\"}"};

    TRequestHistory LLoaded;
    LLoaded.LoadFromRegKey(QStringLiteral("QueryForm"));
    QStringList LShown;
    // Walks the loaded object itself instead of calling Entries, which would list a copy that has
    // passed through SaveToText.
    if (LLoaded.MoveFirst())
      do
        LShown << LLoaded.Current();
      while (LLoaded.MoveNext());
    QCOMPARE(LShown, LCleaned);
    // The plain reader shows that the load above also wrote the cleaned text back to the settings.
    THistory LRead;
    LRead.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(Entries(LRead), LCleaned);

    // Nothing to clean: the stored text is not written again.
    {
      QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
      // The repeated "b" makes a rebuilt list visible: passing these entries through Add would
      // leave "a|b".
      LSettings.setValue(QStringLiteral("ConsoleForm/History"), QStringLiteral("b|a|b"));
    }
    TRequestHistory().LoadFromRegKey(QStringLiteral("ConsoleForm"));
    QSettings LSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    QCOMPARE(LSettings.value(QStringLiteral("ConsoleForm/History")).toString(), QStringLiteral("b|a|b"));
  }
};

// Runs the slots under a QCoreApplication, as no test needs a display. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHistory)
#include "test_History.moc"
