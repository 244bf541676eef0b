// The general utilities of TUtilities: identity, security identifier texts,
// date and time texts, network helpers, folders and streams.

#include "Common/Utilities.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <ostream>

#include <pwd.h>
#include <unistd.h>

static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// Takes int so that bytes above 127 can stand in the braces; as a list of char they would be a
// narrowing error where char is signed. The cast keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> AValues)
{
  QByteArray Result;
  for (int Value : AValues)
    Result.append(static_cast<char>(Value));
  return Result;
}

// The parts of a date and time as "YYYY-MM-DD hh:nn:ss.zzz".
QString Parts(TDateTime AValue)
{
  // Comparing the parts as text checks whole milliseconds, where two doubles for the same moment
  // may differ in their last bits. The date tests below lean on DecodeDateTime for this.
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
  TUtilities::DecodeDateTime(AValue, Year, Month, Day, Hour, Minute, Second, Milliseconds);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", Year, Month, Day, Hour, Minute, Second,
                           Milliseconds);
}

// Runs the body and turns the outcome into a text, so one EXPECT_EQ checks both the exception type
// and its message. The two marker texts in angle brackets equal no expected message, so a missing
// or foreign exception fails the test and the output says which it was.
template <typename TException, typename TBody>
QString MessageOf(TBody ABody)
{
  try
  {
    ABody();
  }
  catch (const TException& E)
  {
    return E.Message();
  }
  catch (...)
  {
    return QStringLiteral("<another exception>");
  }
  return QStringLiteral("<no exception>");
}

} // namespace

// ---- security identifiers ---------------------------------------------------

TEST(Utilities2, SIDToStr)
{
  // Local system: revision 1, one sub-authority, authority 5, sub-authority 18.
  EXPECT_EQ(TUtilities::SIDToStr(Bytes({1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0})), QStringLiteral("S-1-5-18"));
  // No sub-authorities; sub-authorities beyond 31 bits stay unsigned.
  EXPECT_EQ(TUtilities::SIDToStr(Bytes({1, 0, 0, 0, 0, 0, 0, 1})), QStringLiteral("S-1-1"));
  // Sub-authorities are stored low byte first: 199 + 247 * 256 + 254 * 65536 + 215 * 16777216 =
  // 3623811015. That is above 2147483647 and would turn negative in a signed int.
  EXPECT_EQ(TUtilities::SIDToStr(Bytes({1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 199, 247, 254, 215})),
            QStringLiteral("S-1-5-21-3623811015"));
  // An authority with a non-zero top byte is written in hex.
  EXPECT_EQ(TUtilities::SIDToStr(Bytes({1, 0, 0x0a, 0, 0, 0, 0xbc, 5})), QStringLiteral("S-1-0x0A000000BC05"));

  // The second byte announces the number of sub-authorities, and the length must fit it: the third
  // entry announces 2, needs 8 + 2 * 4 = 16 bytes and has 12. The last entry is shorter than the
  // fixed 8 bytes.
  const QByteArray Invalid[] = {
      Bytes({2, 0, 0, 0, 0, 0, 0, 5}),        // revision
      Bytes({1, 16, 0, 0, 0, 0, 0, 5}),       // too many sub-authorities
      Bytes({1, 2, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0}), // cut off
      Bytes({1, 0, 0}),
  };
  for (const QByteArray& Sid : Invalid)
    EXPECT_EQ(MessageOf<EError>([&]() { TUtilities::SIDToStr(Sid); }), QStringLiteral("Invalid Security ID Exception"))
        << Sid.toHex().toStdString();
}

TEST(Utilities2, SidFromBytesAndStreams)
{
  const QByteArray Sid = Bytes({1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 199, 247, 254, 215});
  const struct
  {
    // The number of bytes to use. 15 leaves 7 after the 8 fixed ones, enough for one sub-authority
    // of 4, so the second is dropped; SIDToStr rejects such a cut instead. 0 gives an empty text.
    int Length;
    const char* Text;
  } Cases[] = {
      {16, "S-1-5-21-3623811015"},
      {15, "S-1-5-21"}, // only whole sub-authorities within the length
      {8, "S-1-5"},
      {0, ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TUtilities::BytesToSidString(Sid, Case.Length), QString::fromUtf8(Case.Text)) << Case.Length;
  // The authority is decimal here even where SIDToStr writes hex.
  EXPECT_EQ(TUtilities::BytesToSidString(Bytes({1, 0, 0, 0, 0, 1, 0, 0}), 8), QStringLiteral("S-1-65536"));
  EXPECT_EQ(TUtilities::BytesToSidString(Bytes({1, 0, 1, 0, 0, 0, 0, 0}), 8), QStringLiteral("S-1-1099511627776"));
  EXPECT_THROW(TUtilities::BytesToSidString(Bytes({1, 0, 0}), 3), EError);

  // The stream is read from its position; a stream with nothing left is empty.
  QByteArray Data = QByteArray("xx") + Sid;
  QBuffer Stream(&Data);
  ASSERT_TRUE(Stream.open(QIODevice::ReadOnly));
  // Skips the two leading x bytes, which would otherwise be taken for the start of the identifier.
  // The first call then reads to the end, so the second finds nothing.
  Stream.seek(2);
  EXPECT_EQ(TUtilities::StreamToSidString(&Stream), QStringLiteral("S-1-5-21-3623811015"));
  EXPECT_EQ(TUtilities::StreamToSidString(&Stream), QString());
  QByteArray Short = Sid.left(14);
  QBuffer ShortStream(&Short);
  ASSERT_TRUE(ShortStream.open(QIODevice::ReadOnly));
  EXPECT_EQ(TUtilities::StreamToSidString(&ShortStream), QStringLiteral("S-1-5-21"));

  // Formats just the authority, without the S-1- prefix: the first six bytes count and the two 9s
  // after them do not. In the next check a non-zero second byte gives twelve hex digits instead of
  // a decimal number.
  EXPECT_EQ(TUtilities::ByteArrayToSidString(Bytes({0, 0, 0, 0, 0, 5, 9, 9}), 8), QStringLiteral("5"));
  EXPECT_EQ(TUtilities::ByteArrayToSidString(Bytes({0, 1, 0, 0, 0, 5}), 6), QStringLiteral("0x000100000005"));
  EXPECT_EQ(TUtilities::ByteArrayToSidString(Sid, 0), QString());
}

TEST(Utilities2, IdentityOfTheRunningUser)
{
  if (!getpwuid(geteuid()))
    GTEST_SKIP() << "the user id " << geteuid() << " has no user entry on this machine";
  QString UserName, DomainName;
  const QString Sid = TUtilities::GetSID(UserName, DomainName);
  // The last part is the effective user id, so id 1000 gives S-1-22-1-1000. The name of the local
  // machine stands in for the domain, as the checks below show.
  EXPECT_EQ(Sid, QStringLiteral("S-1-22-1-%1").arg(geteuid()));
  EXPECT_FALSE(UserName.isEmpty());
  EXPECT_EQ(UserName, TUtilities::GetLoggedInUserName());
  EXPECT_FALSE(DomainName.isEmpty());
  EXPECT_EQ(DomainName, TUtilities::GetLoggedInDomain());
  EXPECT_EQ(TUtilities::GetLocalMachineName(), DomainName);

  const QString Guid = TUtilities::GetMachineGUID();
  if (!Guid.isEmpty())
  {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(Guid)
                    .hasMatch())
        << Guid.toStdString();
  }
}

// ---- dates and times ----------------------------------------------------------

TEST(Utilities2, EncodeAndDecode)
{
  // Days since 30 December 1899, the fraction the time of day.
  EXPECT_DOUBLE_EQ(TUtilities::EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(TUtilities::EncodeDateTime(2022, 12, 4, 18, 0, 0, 0), 44899.75);
  // Before the epoch the time of day still counts forward.
  EXPECT_DOUBLE_EQ(TUtilities::EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // The fraction is taken by its size: day -1 is 29 December and 0.25 is six hours into it. Plain
  // arithmetic would land at 18:00 on 28 December.
  EXPECT_EQ(Parts(-1.25), QStringLiteral("1899-12-29 06:00:00.000"));
  EXPECT_EQ(Parts(TUtilities::EncodeDateTime(2024, 2, 29, 23, 59, 59, 999)), QStringLiteral("2024-02-29 23:59:59.999"));
  EXPECT_THROW(TUtilities::EncodeDateTime(2023, 2, 29, 0, 0, 0, 0), EConvertError);
  EXPECT_THROW(TUtilities::EncodeDateTime(2023, 1, 1, 24, 0, 0, 0), EConvertError);
}

TEST(Utilities2, ConvertDateTimeString)
{
  EXPECT_EQ(Parts(TUtilities::ConvertDateTimeString(QStringLiteral("2022-dec-04 10:11:12"))),
            QStringLiteral("2022-12-04 10:11:12.000"));
  EXPECT_EQ(Parts(TUtilities::ConvertDateTimeString(QStringLiteral("1999/Jan/31_23.59.58"))),
            QStringLiteral("1999-01-31 23:59:58.000"));
  // One defect per text: a month name that is not English, a day and an hour out of range, a
  // letter in the year, missing seconds, and nothing at all.
  for (const char* Text : {"2022-DEZ-04 10:11:12", "2022-feb-30 10:11:12", "2022-dec-04 25:11:12", "20x2-dec-04 10:11:12",
                           "2022-dec-04 10:11", ""})
    EXPECT_THROW(TUtilities::ConvertDateTimeString(QString::fromUtf8(Text)), EConvertError) << Text;
}

TEST(Utilities2, Iso8601StrictDialect)
{
  const struct
  {
    // Digits beyond milliseconds are cut, so .123456 gives 123. An unreadable fraction such as .x
    // counts as zero and does not throw, unlike a letter in the date or time part.
    const char* Text;
    const char* Parts;
  } Cases[] = {
      {"2022-12-04T10:11:12.5Z", "2022-12-04 10:11:12.500"}, // a fraction is a fraction of a second
      {"2022-12-04T10:11:12.25", "2022-12-04 10:11:12.250"},
      {"2022-12-04T10:11:12.123456Z", "2022-12-04 10:11:12.123"},
      {"2022-12-04T10:11:12", "2022-12-04 10:11:12.000"},
      {"2022-12-04T10:11:12Z", "2022-12-04 10:11:12.000"},   // "Z" is dropped, the time not shifted
      {"2022-12-04T10:11:12.x", "2022-12-04 10:11:12.000"},
      {"2022-12-04T10:11:12.1.2", "2022-12-04 10:11:12.100"},
      {"2022-12-04T10:11:12.1.2Z", "2022-12-04 10:11:12.000"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Parts(TUtilities::ConvertIso8601StringToDateTime(QString::fromUtf8(Case.Text))),
              QString::fromUtf8(Case.Parts))
        << Case.Text;

  const struct
  {
    // The closing Z is removed before the checks, so the messages quote the text without it: 12TZ
    // is reported as 12T, where the second T makes the text invalid.
    const char* Text;
    const char* Message;
  } Failures[] = {
      {"2022-12-04 10:11:12", "Invalid Iso 8601 DateTime 2022-12-04 10:11:12"},
      {"2022-12-04T10:11:12TZ", "Invalid Iso 8601 DateTime 2022-12-04T10:11:12T"},
      {"2022-1x-04T10:11:12Z", "Invalid Iso 8601 Date Part 2022-1x-04T10:11:12"},
      {"2022-12-04T10:1y:12", "Invalid Iso 8601 Time Part 2022-12-04T10:1y:12"},
  };
  for (const auto& Failure : Failures)
    EXPECT_EQ(MessageOf<EConvertError>(
                  [&]() { TUtilities::ConvertIso8601StringToDateTime(QString::fromUtf8(Failure.Text)); }),
              QString::fromUtf8(Failure.Message));
  EXPECT_THROW(TUtilities::ConvertIso8601StringToDateTime(QStringLiteral("2022-13-04T10:11:12")), EConvertError);
}

TEST(Utilities2, Iso8601LenientDialect)
{
  const struct
  {
    // This reader takes a blank in place of the T and reads a fraction after a dot but not after a
    // comma, so ,7 gives 0 milliseconds.
    const char* Text;
    const char* Parts;
  } Cases[] = {
      {"2022-12-04T10:11:12.5Z", "2022-12-04 10:11:12.500"},
      {"2022-12-04T10:11:12.12Z", "2022-12-04 10:11:12.120"},
      {"2022-12-04T10:11:12.123456+02:00", "2022-12-04 10:11:12.123"}, // the offset is ignored
      {"2022-12-04T10:11:12", "2022-12-04 10:11:12.000"},
      {"2022-12-04T10:11:12Z", "2022-12-04 10:11:12.000"},
      {"2022-12-04 10:11:12,7", "2022-12-04 10:11:12.000"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Parts(TUtilities::ISOTimestampStringToDateTime(QString::fromUtf8(Case.Text))),
              QString::fromUtf8(Case.Parts))
        << Case.Text;
  EXPECT_THROW(TUtilities::ISOTimestampStringToDateTime(QStringLiteral("2022-12-04T10:11:1x")), EConvertError);
  EXPECT_THROW(TUtilities::ISOTimestampStringToDateTime(QStringLiteral("2022-12-04")), EConvertError);
}

TEST(Utilities2, TimestampOffsetsRoundTrip)
{
  EXPECT_EQ(TUtilities::ISOTimestampStringToOffset(QStringLiteral("2022-12-04T10:11:12.000+02:30")),
            TTimeSpan::Create(2, 30));
  // The sign of a western offset must reach the parts of the span too, so Hours() is -5.
  const TTimeSpan West = TUtilities::ISOTimestampStringToOffset(QStringLiteral("2022-12-04T10:11:12.000-05:00"));
  EXPECT_EQ(West, TTimeSpan::Create(-5, 0));
  EXPECT_EQ(West.Hours(), -5);
  EXPECT_EQ(TUtilities::ISOTimestampStringToOffset(QStringLiteral("2022-12-04T10:11:12.000Z")), TTimeSpan());
  EXPECT_THROW(TUtilities::ISOTimestampStringToOffset(QStringLiteral("2022-12-04T10:11:12.000")), EConvertError);

  const TDateTime Value = TUtilities::EncodeDateTime(2022, 12, 4, 10, 11, 12, 5);
  // 5 milliseconds are padded to .005; written as .5 they would read back as 500.
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(Value), QStringLiteral("2022-12-04T10:11:12.005Z"));
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(Value, TTimeSpan()), QStringLiteral("2022-12-04T10:11:12.005Z"));
  // The offset is appended and the time stays 10:11:12: the value is taken as local to that offset
  // and is not shifted.
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(Value, TTimeSpan::Create(-5, 0)),
            QStringLiteral("2022-12-04T10:11:12.005-05:00"));
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(Value, TTimeSpan::Create(5, 45)),
            QStringLiteral("2022-12-04T10:11:12.005+05:45"));
  // Zero hours have no sign, so it has to come from the whole span; taken from the hours alone
  // this would read +00:30.
  EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(Value, TTimeSpan::Create(0, -30)),
            QStringLiteral("2022-12-04T10:11:12.005-00:30"));

  // What one writes, the others read back.
  for (const TTimeSpan Offset : {TTimeSpan(), TTimeSpan::Create(9, 30), TTimeSpan::Create(-3, -15)})
  {
    const QString Text = TUtilities::DateTimeToISOTimestampString(Value, Offset);
    EXPECT_EQ(TUtilities::ISOTimestampStringToOffset(Text), Offset) << Text.toStdString();
    EXPECT_EQ(Parts(TUtilities::ISOTimestampStringToDateTime(Text)), Parts(Value)) << Text.toStdString();
  }
}

// ---- network ----------------------------------------------------------------

TEST(Utilities2, DottedQuads)
{
  const quint32 Address = TUtilities::DottedQuadToUInt32(QStringLiteral("192.168.1.10"));
  // The first number becomes the highest byte: 192, 168, 1 and 10 are C0, A8, 01 and 0A in hex.
  EXPECT_EQ(Address, 0xC0A8010Au);
  EXPECT_EQ(TUtilities::UInt32ToDottedQuad(Address), QStringLiteral("192.168.1.10"));
  EXPECT_EQ(TUtilities::UInt32ToDottedQuad(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
  EXPECT_EQ(TUtilities::DottedQuadToUInt32(QStringLiteral("256.1.2.259")), 0x00010203u); // modulo 256
  for (const char* Text : {"1.2.3", "1.2.3.4.5", ""})
    EXPECT_EQ(MessageOf<EError>([&]() { TUtilities::DottedQuadToUInt32(QString::fromUtf8(Text)); }),
              QStringLiteral("Invalid dotted quad address"))
        << Text;
  EXPECT_THROW(TUtilities::DottedQuadToUInt32(QStringLiteral("1.2.x.4")), EConvertError);

  // Network order puts the most significant byte first in memory.
  const quint32 Network = TUtilities::HostToNetworkByteOrder(Address);
  unsigned char Memory[4];
  // Copying the bytes shows their order in memory whatever the byte order of the host; the value
  // of Network as a number differs between machines.
  std::memcpy(Memory, &Network, sizeof(Memory));
  EXPECT_EQ(Memory[0], 192);
  EXPECT_EQ(Memory[3], 10);
  EXPECT_EQ(TUtilities::NetworkToHostByteOrder(Network), Address);
}

TEST(Utilities2, UrlAndPortTexts)
{
  const struct
  {
    // Both functions read the same text. Without a port the scheme decides, 443 for https and 80
    // for http; with a port but no scheme, http is put in front. A bare number is a port, and the
    // URL function returns it unchanged.
    const char* Text;
    const char* URL;
    quint16 Port;
  } Cases[] = {
      {"https://search.example", "https://search.example", 443},
      {"http://search.example", "http://search.example", 80},
      {"search.example:9200", "http://search.example", 9200},
      {"https://search.example:9243", "https://search.example", 9243},
      {"9200", "9200", 9200},
  };
  for (const auto& Case : Cases)
  {
    const QString Text = QString::fromUtf8(Case.Text);
    EXPECT_EQ(TUtilities::GetURLFromURLString(Text), QString::fromUtf8(Case.URL)) << Case.Text;
    EXPECT_EQ(TUtilities::GetPortFromURLString(Text), Case.Port) << Case.Text;
  }
  // A host with neither scheme nor port has no default to fall back on, and 70000 exceeds the
  // highest port, 65535. The others have a port that is not a number, a path after the port, or
  // too many colons.
  for (const char* Text : {"http://search.example:port", "http://search.example:9200/path", "search.example",
                           "http://search.example:70000", "a:b:c:d"})
    EXPECT_THROW(TUtilities::GetPortFromURLString(QString::fromUtf8(Text)), EConvertError) << Text;
}

TEST(Utilities2, ReverseLookup)
{
  EXPECT_FALSE(TUtilities::GetFullyQualifiedDomainName(QStringLiteral("127.0.0.1")).isEmpty());
  // Not an address: an error, not a lookup of some other address.
  for (const char* Text : {"not an address", "127.0.0.256", ""})
    EXPECT_THROW(TUtilities::GetFullyQualifiedDomainName(QString::fromUtf8(Text)), EError) << Text;
}

// ---- files, folders, memory, characters, streams ------------------------------

TEST(Utilities2, FileTimes)
{
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const QString Name = Folder.filePath(QStringLiteral("data.txt"));
  QFile File(Name);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("x");
  ASSERT_TRUE(File.flush()); // a write flushed later would set the time again
  // An odd second with a half shows both behaviours: GetFileLastWriteTime takes 7.5 down to 6,
  // GetFileModDate keeps 7.500.
  const QDateTime Written(QDate(2021, 3, 4), QTime(5, 6, 7, 500));
  ASSERT_TRUE(File.setFileTime(Written, QFileDevice::FileModificationTime));
  File.close();

  // Rounded down to an even second, as the creation time.
  EXPECT_EQ(Parts(TUtilities::GetFileLastWriteTime(Name)), QStringLiteral("2021-03-04 05:06:06.000"));
  EXPECT_EQ(TUtilities::GetFileLastWriteTime(Folder.filePath(QStringLiteral("missing.txt"))), -1);
  EXPECT_EQ(TUtilities::GetFileLastWriteTime(QString()), -1);

  EXPECT_EQ(Parts(TUtilities::GetFileModDate(Folder.filePath(QStringLiteral("*.txt")))),
            QStringLiteral("2021-03-04 05:06:07.500"));
  EXPECT_EQ(Parts(TUtilities::GetFileModDate(Name)), QStringLiteral("2021-03-04 05:06:07.500"));
  EXPECT_EQ(TUtilities::GetFileModDate(Folder.filePath(QStringLiteral("*.json"))), -1);
  // The match is case-sensitive: DATA.TXT does not find data.txt.
  EXPECT_EQ(TUtilities::GetFileModDate(Folder.filePath(QStringLiteral("DATA.TXT"))), -1);
}

TEST(Utilities2, SpecialFolders)
{
  // An id that names no folder gives no path.
  EXPECT_EQ(TUtilities::GetSpecialFolder(0x7FFF), QString());

  const QString Folders[] = {TUtilities::MyDocumentsDir(), TUtilities::AppDataDir(), TUtilities::AppDataDirNonRoaming(),
                             TUtilities::CommonAppDataDir()};
  for (const QString& Folder : Folders)
    EXPECT_FALSE(Folder.endsWith(QLatin1Char('/'))) << Folder.toStdString();
  EXPECT_FALSE(TUtilities::AppDataDir().isEmpty());
  EXPECT_NE(TUtilities::AppDataDir(), TUtilities::AppDataDirNonRoaming());
  EXPECT_NE(TUtilities::CommonAppDataDir(), TUtilities::AppDataDirNonRoaming());
}

TEST(Utilities2, MemoryUsedCountsHeapBlocks)
{
#ifdef CORVANTIS_SANITIZED
  GTEST_SKIP() << "the address sanitizer's allocator keeps no figures for the C library to report";
#endif
  const quint32 Before = TUtilities::MemoryUsed();
  // 64 MiB, or 67108864 bytes, outweighs small allocations made between the two readings. glibc
  // maps a block of this size separately, so the figure has to include mapped blocks.
  constexpr size_t Size = 64 * 1024 * 1024;
  auto Block = std::make_unique<char[]>(Size);
  // Using the block here and again after the second reading keeps the compiler from dropping the
  // allocation.
  Block[Size - 1] = 1;
  const quint32 During = TUtilities::MemoryUsed();
  // The casts come before the subtraction: in unsigned arithmetic a drop would wrap to a huge
  // number and pass.
  EXPECT_GE(static_cast<qint64>(During) - static_cast<qint64>(Before), static_cast<qint64>(Size));
  EXPECT_EQ(Block[Size - 1], 1);
}

TEST(Utilities2, CharactersAndAlphaNumericRuns)
{
  // The hyphen counts as a letter, which is why ab-12 below is one run.
  for (QChar C : QStringLiteral("azAZ-"))
    EXPECT_TRUE(TUtilities::IsAlpha(C)) << int(C.unicode());
  for (QChar C : QStringLiteral("09 _.\u00e9"))
    EXPECT_FALSE(TUtilities::IsAlpha(C)) << int(C.unicode());
  EXPECT_TRUE(TUtilities::IsNumeric(u'7'));
  EXPECT_FALSE(TUtilities::IsNumeric(u'\u0663')); // Arabic-Indic three
  EXPECT_TRUE(TUtilities::IsAlphaNumeric(u'-'));
  EXPECT_FALSE(TUtilities::IsAlphaNumeric(u' '));

  QString Text = QStringLiteral("ab-12 cd");
  EXPECT_EQ(TUtilities::ExtractAlphaNumericStr(Text), QStringLiteral("ab-12"));
  EXPECT_EQ(Text, QStringLiteral(" cd"));
  // The text now starts with a blank, so the run is empty and nothing is cut off. A loop that
  // waits for the text to become empty has to remove the separator itself.
  EXPECT_EQ(TUtilities::ExtractAlphaNumericStr(Text), QString());
  EXPECT_EQ(Text, QStringLiteral(" cd"));
  Text = QStringLiteral("abc");
  EXPECT_EQ(TUtilities::ExtractAlphaNumericStr(Text), QStringLiteral("abc"));
  EXPECT_TRUE(Text.isEmpty());
}

TEST(Utilities2, StreamToStringReadsFromThePosition)
{
  QByteArray Data("skip:the rest");
  QBuffer Stream(&Data);
  ASSERT_TRUE(Stream.open(QIODevice::ReadOnly));
  // Position 5 lies just behind the colon, so the first five bytes must not show up in the result.
  Stream.seek(5);
  EXPECT_EQ(TUtilities::StreamToString(&Stream), QStringLiteral("the rest"));
  EXPECT_TRUE(Stream.atEnd());
  EXPECT_EQ(TUtilities::StreamToString(&Stream), QString());
}
