/*
 * Checks TUtilities on stored settings, number and blank texts, version numbers, and file sizes
 * and times. The settings tests share a fixture that points the settings folder at a fresh
 * temporary folder before the test body runs, so values pass through the setters and getters
 * without touching the user's own settings. Some of them also open the same store through
 * QSettings, to see the key layout or to plant a value of a kind the setters do not take. The
 * other tests need no fixture; those on files create what they need in a temporary folder of their
 * own.
 */
#include "Common/Utilities.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <ostream>

// Readable QString values in test failures.
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// Every settings test works on a throw-away settings folder.
class UtilitiesSettings : public ::testing::Test
{
protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test writes settings when the
  // temporary folder could not be made.
  void SetUp() override
  {
    ASSERT_TRUE(FFolder.isValid());
    TUtilities::SetSettingsFolder(FFolder.path());
  }

  // Lists folders and hidden files too, at any depth, so an empty result means that not even an
  // empty subfolder was created.
  QStringList FilesInFolder() const
  {
    QStringList Result;
    QDirIterator Iterator(FFolder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                          QDirIterator::Subdirectories);
    while (Iterator.hasNext())
      Result.append(Iterator.next());
    return Result;
  }

  // GoogleTest builds a new fixture object for each test, and this member deletes its folder on
  // destruction, so no value is carried from one test to the next.
  QTemporaryDir FFolder;
};

// The current local time in the form the utilities use: days since 30 December 1899 plus the part
// of the day that has passed. At 18:00 that part is 64800000 / 86400000 = 0.75.
TDateTime NowAsDateTime()
{
  const QDateTime Now = QDateTime::currentDateTime();
  return static_cast<double>(QDate(1899, 12, 30).daysTo(Now.date())) +
         static_cast<double>(Now.time().msecsSinceStartOfDay()) / 86400000.0;
}

}  // namespace

TEST(Utilities, IntToStrWithSeperators)
{
  const struct
  {
    // 999 and 1000 lie on either side of the first separator, and -999 shows that the sign is not
    // counted as a digit. The smallest value has no positive counterpart in 64 bits, so negating
    // it first would overflow.
    qint64 Value;
    const char* Text;
  } Cases[] = {
    {0, "0"},
    {7, "7"},
    {999, "999"},
    {1000, "1,000"},
    {123456, "123,456"},
    {1234567, "1,234,567"},
    {1000000000, "1,000,000,000"},
    {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807"},
    {-1234, "-1,234"},
    {-999, "-999"},
    {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TUtilities::IntToStrWithSeperators(Case.Value), QString::fromUtf8(Case.Text)) << Case.Value;
}

// Blank means what trimming removes: characters up to code 32, and only those.
TEST(Utilities, IsBlank)
{
  EXPECT_TRUE(TUtilities::IsBlank(u""));
  EXPECT_TRUE(TUtilities::IsBlank(u" \t\r\n"));
  EXPECT_TRUE(TUtilities::IsBlank(QStringView(u"\u0001 \u001f")));
  EXPECT_FALSE(TUtilities::IsBlank(u" x "));
  EXPECT_FALSE(TUtilities::IsBlank(u"\u00a0"));  // no-break space is not trimmed
  EXPECT_FALSE(TUtilities::IsBlank(u"\u007f"));
}

TEST_F(UtilitiesSettings, ReadingWhatWasNeverWrittenCreatesNothing)
{
  EXPECT_EQ(TUtilities::GetFormKey(QStringLiteral("Main"), QStringLiteral("Font")), QString());
  EXPECT_EQ(TUtilities::GetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Width")), 0);
  EXPECT_TRUE(FilesInFolder().isEmpty()) << FilesInFolder().join(u',').toStdString();
}

TEST_F(UtilitiesSettings, WrittenValuesReadBackPerForm)
{
  // Several of these characters have a meaning in a settings file: a bare comma would read back as
  // a list, a bare line break would end the entry. The null string at the end may read back as an
  // empty one, since QString compares the two as equal.
  const QStringList Texts = {QStringLiteral("http://127.0.0.1:9200"), QStringLiteral("a, b, \"quoted\""),
                             QStringLiteral(u"Grüße ✓"), QStringLiteral("line1\nline2"), QStringLiteral("=;#[x]"),
                             QString()};
  int Index = 0;
  for (const QString& Text : Texts)
  {
    const QString Name = QStringLiteral("Value%1").arg(Index++);
    ASSERT_TRUE(TUtilities::SetFormKey(QStringLiteral("BaseURLSelect"), Name, Text));
    EXPECT_EQ(TUtilities::GetFormKey(QStringLiteral("BaseURLSelect"), Name), Text);
  }
  EXPECT_FALSE(FilesInFolder().isEmpty());  // writing made the settings file

  // The same name is overwritten each time, so the smallest int is what remains; the check after
  // the writes to other forms relies on that.
  const int Numbers[] = {0, -1, 1280, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (int Number : Numbers)
  {
    ASSERT_TRUE(TUtilities::SetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Width"), Number));
    EXPECT_EQ(TUtilities::GetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Width")), Number);
  }

  // Each form has its own group; the same value name does not collide.
  ASSERT_TRUE(TUtilities::SetIntegerFormKey(QStringLiteral("QueryForm"), QStringLiteral("Width"), 640));
  ASSERT_TRUE(TUtilities::SetFormKey(QStringLiteral("ConsoleFormMemo0"), QStringLiteral("Font"), QStringLiteral("A")));
  ASSERT_TRUE(TUtilities::SetFormKey(QStringLiteral("ConsoleFormMemo1"), QStringLiteral("Font"), QStringLiteral("B")));
  EXPECT_EQ(TUtilities::GetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Width")),
            std::numeric_limits<int>::min());
  EXPECT_EQ(TUtilities::GetIntegerFormKey(QStringLiteral("QueryForm"), QStringLiteral("Width")), 640);
  EXPECT_EQ(TUtilities::GetFormKey(QStringLiteral("ConsoleFormMemo0"), QStringLiteral("Font")), QStringLiteral("A"));
  EXPECT_EQ(TUtilities::GetFormKey(QStringLiteral("ConsoleFormMemo1"), QStringLiteral("Font")), QStringLiteral("B"));

  // The values are in the settings store under one group per form.
  QSettings Store(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
  EXPECT_TRUE(Store.fileName().startsWith(FFolder.path())) << Store.fileName().toStdString();
  EXPECT_EQ(Store.value(QStringLiteral("QueryForm/Width")).toInt(), 640);
}

TEST_F(UtilitiesSettings, ValueOfAnotherKindRaisesRegistryError)
{
  // Text without a number is a wrong type, while 99999999999 below is a number but exceeds the int
  // maximum of 2147483647; the two cases have different messages.
  ASSERT_TRUE(TUtilities::SetFormKey(QStringLiteral("Main"), QStringLiteral("Width"), QStringLiteral("wide")));
  try
  {
    TUtilities::GetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Width"));
    ADD_FAILURE() << "no exception";
  }
  catch (const ERegistryError& E)
  {
    EXPECT_EQ(E.Message(), QStringLiteral("Invalid data type for 'Width'"));
  }

  ASSERT_TRUE(TUtilities::SetFormKey(QStringLiteral("Main"), QStringLiteral("Height"), QStringLiteral("99999999999")));
  try
  {
    TUtilities::GetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Height"));
    ADD_FAILURE() << "no exception";
  }
  catch (const ERegistryError& E)
  {
    EXPECT_EQ(E.Message(), QStringLiteral("Failed to get data for 'Height'"));
  }

  // A value that is not a single text (here a list) is no string value either.
  {
    // The inner scope matters: the QSettings destructor writes the pending list to the store
    // before GetFormKey reads it.
    QSettings Store(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    Store.setValue(QStringLiteral("Main/Fonts"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
  }
  EXPECT_THROW(TUtilities::GetFormKey(QStringLiteral("Main"), QStringLiteral("Fonts")), ERegistryError);

  // A settings file keeps no types: an integer read as text gives its digits.
  ASSERT_TRUE(TUtilities::SetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Top"), 42));
  EXPECT_EQ(TUtilities::GetFormKey(QStringLiteral("Main"), QStringLiteral("Top")), QStringLiteral("42"));
}

TEST_F(UtilitiesSettings, WritersReportAStoreThatCannotBeWritten)
{
  // No folder can be created below a regular file, and that holds for the root user as well, whom
  // read-only permissions would not stop.
  QFile Blocker(FFolder.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  TUtilities::SetSettingsFolder(Blocker.fileName());  // a file where the folder should be
  EXPECT_FALSE(TUtilities::SetFormKey(QStringLiteral("Main"), QStringLiteral("Font"), QStringLiteral("x")));
  EXPECT_FALSE(TUtilities::SetIntegerFormKey(QStringLiteral("Main"), QStringLiteral("Width"), 1));
}

TEST(Utilities, VersionInfoIsTheProgramsOwn)
{
  int Major = 9, Minor = 9, Release = 9, Build = 9;
  ASSERT_TRUE(TUtilities::GetVersionInfo(TUtilities::ExecutableFileName(), Major, Minor, Release, Build));
  EXPECT_EQ(Major, CORVANTIS_VERSION_MAJOR);
  EXPECT_EQ(Minor, CORVANTIS_VERSION_MINOR);
  EXPECT_EQ(Release, CORVANTIS_VERSION_RELEASE);
  EXPECT_EQ(Build, CORVANTIS_VERSION_BUILD);

  QTemporaryDir Folder;
  const QString Other = Folder.filePath(QStringLiteral("other.exe"));
  QFile File(Other);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  for (const QString& Name : {Other, Folder.filePath(QStringLiteral("missing")), QString()})
  {
    // Set again in each round, as the call before left zeros and an output that was not touched
    // would then pass. Four untouched values would add up to 36.
    Major = Minor = Release = Build = 9;
    EXPECT_FALSE(TUtilities::GetVersionInfo(Name, Major, Minor, Release, Build));
    EXPECT_EQ(Major + Minor + Release + Build, 0);
  }
}

TEST(Utilities, FileSizeAndCreationTime)
{
  QTemporaryDir Folder;
  const QString Empty = Folder.filePath(QStringLiteral("empty"));
  const QString Five = Folder.filePath(QStringLiteral("five"));
  QFile EmptyFile(Empty);
  ASSERT_TRUE(EmptyFile.open(QIODevice::WriteOnly));
  EmptyFile.close();
  QFile FiveFile(Five);
  ASSERT_TRUE(FiveFile.open(QIODevice::WriteOnly));
  FiveFile.write("12345");
  FiveFile.close();
  const QString Missing = Folder.filePath(QStringLiteral("missing"));

  EXPECT_EQ(TUtilities::GetFileSize(Empty), 0);
  EXPECT_EQ(TUtilities::GetFileSize(Five), 5);
  EXPECT_EQ(TUtilities::GetFileSize(Missing), -1);
  EXPECT_EQ(TUtilities::GetFileSize(QString()), -1);

  const TDateTime Created = TUtilities::GetFileCreationTime(Five);
  // A difference in days times 86400 gives seconds. The creation time is cut to an even second, so
  // the file may look up to two seconds older than it is.
  const double SecondsAgo = (NowAsDateTime() - Created) * 86400.0;
  EXPECT_GE(SecondsAgo, -1.0);
  EXPECT_LT(SecondsAgo, 60.0);
  // A fraction of a day such as 18366 / 86400 is not exact in binary, so the product is rounded
  // before the cast, which could otherwise cut 18365.999 to an odd 18365.
  const double Seconds = std::round((Created - std::floor(Created)) * 86400.0);
  EXPECT_EQ(static_cast<long long>(Seconds) % 2, 0);  // kept to two seconds
  EXPECT_EQ(TUtilities::GetFileCreationTime(Missing), -1);
}
