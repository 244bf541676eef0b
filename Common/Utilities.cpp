/*
 * Stores small values per form in QSettings and answers questions about files, folders, the user,
 * the machine, addresses and timestamps. Both setters go through WriteFormKey, which restricts the
 * settings file, writes and flushes; the getters open the same store and check the type that comes
 * back. Dates travel as a TDateTime, the days since 1899-12-30 with the time of day as the
 * fraction: ToDateTime and EncodeDateTime build it, DecodeDateTime takes it apart. File queries
 * answer -1 for a missing file, while the text parsers and SID readers throw on input they cannot
 * use. SetSettingsFolder has to run before the first settings access, because a changed path does
 * not reach QSettings objects that already exist.
 */
#include "Common/Utilities.h"

#include "Common/Format.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{

// Together with cApplication this selects the store. The writer and both getters must use the same
// pair, and changing either string makes the values saved so far unreachable.
const QString cOrganization = QStringLiteral("Tembrel");
const QString cApplication = QStringLiteral("Corvantis");

// Booleans, floating-point numbers and strings do not count. The getters handle strings on their
// own and reject what is left.
bool IsIntegerType(const QVariant& AValue)
{
  switch (AValue.typeId())
  {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

ERegistryError InvalidDataType(const QString& AValueName)
{
  return ERegistryError(Format(QStringLiteral("Invalid data type for '%s'"), {AValueName}));
}

// The value is turned into local time first, so the result carries no zone. 1900-01-01 06:00 local
// time gives 2 days plus 21600000 / 86400000, which is 2.25.
TDateTime ToDateTime(const QDateTime& AValue)
{
  static const QDate cEpoch(1899, 12, 30);
  const QDateTime Local = AValue.toLocalTime();
  return static_cast<double>(cEpoch.daysTo(Local.date())) +
         static_cast<double>(Local.time().msecsSinceStartOfDay()) / 86400000.0;
}

// The settings file (where the settings are a file) readable and writable
// by its owner alone: it keeps user names and request histories. A missing
// file is made empty with those permissions before the first value goes
// into it, and a file left open to others is closed to them before it is
// written again; the settings keep the permissions of the file they replace.
void KeepOwnerOnly(const QSettings& ASettings)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  const QString FileName = ASettings.fileName();
  if (FileName.isEmpty())
    return;
  constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  QFile File(FileName);
  // An existing file only gets its permissions changed, its content stays. NewOnly makes the open
  // fail if another process has created the file since the check, so that file is left as it is.
  if (File.exists())
    File.setPermissions(OwnerOnly);
  else if (QDir().mkpath(QFileInfo(FileName).absolutePath()))
    File.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly);
#else
  Q_UNUSED(ASettings);
#endif
}

// Writes one value into the form's group and flushes it; false when the
// settings cannot be written or the flush fails.
bool WriteFormKey(const QString& AFormName, const QString& AValueName, const QVariant& AValue)
{
  QSettings Settings(cOrganization, cApplication);
  if (!Settings.isWritable())
    return false;
  KeepOwnerOnly(Settings);
  Settings.beginGroup(AFormName);
  Settings.setValue(AValueName, AValue);
  Settings.endGroup();
  // setValue only changes the copy in memory. sync writes it out, and only then does status() tell
  // whether the write worked.
  Settings.sync();
  // Repeated because sync is the step that writes the file: whatever file stands there afterwards
  // is restricted too.
  KeepOwnerOnly(Settings);
  return Settings.status() == QSettings::NoError;
}

}  // namespace

// A missing value and a stored empty string both come back empty, so the caller cannot tell them
// apart. Types other than string and integer throw; a hand-edited value with an unquoted comma,
// for example, is read as a string list.
QString TUtilities::GetFormKey(const QString& AFormName, const QString& AValueName)
{
  QSettings Settings(cOrganization, cApplication);
  Settings.beginGroup(AFormName);
  if (!Settings.contains(AValueName))
    return QString();
  const QVariant Value = Settings.value(AValueName);
  if (Value.typeId() == QMetaType::QString)
    return Value.toString();
  // A settings file keeps no data types: a number written by
  // SetIntegerFormKey can come back as a number or as its text.
  if (IsIntegerType(Value))
    return Value.toString();
  throw InvalidDataType(AValueName);
}

// Reads through a 64-bit number so that one range check at the end covers each source type. A
// missing value is 0, a value outside int throws "Failed to get data", and something that is no
// whole number throws "Invalid data type".
int TUtilities::GetIntegerFormKey(const QString& AFormName, const QString& AValueName)
{
  QSettings Settings(cOrganization, cApplication);
  Settings.beginGroup(AFormName);
  if (!Settings.contains(AValueName))
    return 0;
  const QVariant Value = Settings.value(AValueName);
  qlonglong Number = 0;
  if (IsIntegerType(Value))
  {
    // Unsigned 64-bit values need their own path: 18446744073709551615 converted to signed would
    // become -1 and pass the range check. Anything above the int maximum becomes that maximum plus
    // one, which the check then refuses.
    if (Value.typeId() == QMetaType::ULongLong || Value.typeId() == QMetaType::ULong)
    {
      const qulonglong Unsigned = Value.toULongLong();
      Number = Unsigned > static_cast<qulonglong>(std::numeric_limits<int>::max())
                 ? static_cast<qlonglong>(std::numeric_limits<int>::max()) + 1
                 : static_cast<qlonglong>(Unsigned);
    }
    else
      Number = Value.toLongLong();
  }
  else if (Value.typeId() == QMetaType::QString)
  {
    bool Ok = false;
    // "3000000000" parses here and fails at the range check below; "99999999999999999999" does not
    // fit 64 bits and goes on to the digit test.
    Number = Value.toString().toLongLong(&Ok, 10);
    if (!Ok)
    {
      // A whole number too long even for 64 bits is too large for the read,
      // anything else is not a number at all.
      const QString Text = Value.toString().trimmed();
      // Skips one sign. A lone "+" then has no digits left, since its size is not greater than
      // First, and counts as an invalid type rather than as a number out of range.
      const qsizetype First = (!Text.isEmpty() && (Text[0] == u'-' || Text[0] == u'+')) ? 1 : 0;
      const bool AllDigits = Text.size() > First && std::all_of(Text.begin() + First, Text.end(), [](QChar AChar) {
                               return AChar.unicode() >= u'0' && AChar.unicode() <= u'9';
                             });
      if (AllDigits)
        throw ERegistryError(Format(QStringLiteral("Failed to get data for '%s'"), {AValueName}));
      throw InvalidDataType(AValueName);
    }
  }
  else
    throw InvalidDataType(AValueName);

  // Must come before the cast, which would otherwise silently drop the upper bits.
  if (Number < std::numeric_limits<int>::min() || Number > std::numeric_limits<int>::max())
    throw ERegistryError(Format(QStringLiteral("Failed to get data for '%s'"), {AValueName}));
  return static_cast<int>(Number);
}

bool TUtilities::SetFormKey(const QString& AFormName, const QString& AValueName, const QString& AValue)
{
  return WriteFormKey(AFormName, AValueName, AValue);
}

bool TUtilities::SetIntegerFormKey(const QString& AFormName, const QString& AValueName, int AValue)
{
  return WriteFormKey(AFormName, AValueName, AValue);
}

// The numbers are compiled in, so they can be given for the running executable alone; any other
// file yields false. The four outputs are set to 0 first and hold 0 whenever the result is false.
bool TUtilities::GetVersionInfo(const QString& AFileName, int& AMajorVersion, int& AMinorVersion,
                                int& AReleaseVersion, int& ABuildNumber)
{
  AMajorVersion = 0;
  AMinorVersion = 0;
  AReleaseVersion = 0;
  ABuildNumber = 0;
  // Canonical paths resolve symbolic links and "..", so different spellings of the same file
  // match. A file that does not exist gives an empty path, and the isEmpty test keeps two empty
  // paths from counting as equal.
  const QString Requested = QFileInfo(AFileName).canonicalFilePath();
  const QString Own = QFileInfo(ExecutableFileName()).canonicalFilePath();
  if (Requested.isEmpty() || Requested != Own)
    return false;
  AMajorVersion = CORVANTIS_VERSION_MAJOR;
  AMinorVersion = CORVANTIS_VERSION_MINOR;
  AReleaseVersion = CORVANTIS_VERSION_RELEASE;
  ABuildNumber = CORVANTIS_VERSION_BUILD;
  return true;
}

// True for an empty text as well. Control characters up to code 32 count as blank, while a
// no-break space (U+00A0) does not.
bool TUtilities::IsBlank(QStringView AText)
{
  return std::all_of(AText.begin(), AText.end(), [](QChar AChar) { return AChar.unicode() <= 32; });
}

// Fills the buffer from its end towards the front, putting a comma before every fourth, seventh
// and further digit counted from the right: -1234567 becomes "-1,234,567". The longest result has
// 19 digits, 6 commas and a sign, 26 characters, so 32 are enough.
QString TUtilities::IntToStrWithSeperators(qint64 AValue)
{
  const bool Negative = AValue < 0;
  // Negating in unsigned arithmetic also works for the smallest qint64, whose positive counterpart
  // does not fit the signed type.
  unsigned long long Magnitude =
    Negative ? 0ULL - static_cast<unsigned long long>(AValue) : static_cast<unsigned long long>(AValue);
  char16_t Buffer[32];
  char16_t* End = Buffer + sizeof(Buffer) / sizeof(Buffer[0]);
  char16_t* Start = End;
  int Digits = 0;
  // The body runs at least once, so 0 gives "0" and not an empty text.
  do
  {
    if (Digits > 0 && Digits % 3 == 0)
      *--Start = u',';
    *--Start = static_cast<char16_t>(u'0' + Magnitude % 10);
    Magnitude /= 10;
    ++Digits;
  } while (Magnitude != 0);
  if (Negative)
    *--Start = u'-';
  return QString(reinterpret_cast<const QChar*>(Start), End - Start);
}

// An empty name or a missing file gives -1, which keeps it distinct from an existing file of 0
// bytes.
qint64 TUtilities::GetFileSize(const QString& AFileName)
{
  if (AFileName.isEmpty())
    return -1;
  const QFileInfo Info(AFileName);
  if (!Info.exists())
    return -1;
  return Info.size();
}

TDateTime TUtilities::GetFileCreationTime(const QString& AFileName)
{
  if (AFileName.isEmpty())
    return -1;
  const QFileInfo Info(AFileName);
  if (!Info.exists())
    return -1;
  // Not every file system records a birth time. The time of the last metadata change stands in for
  // it, then the last modification, and -1 is left for when none is valid.
  QDateTime Created = Info.birthTime();
  if (!Created.isValid())
    Created = Info.metadataChangeTime();
  if (!Created.isValid())
    Created = Info.lastModified();
  if (!Created.isValid())
    return -1;
  // Creation times are kept to two seconds (rounded down), as in the file
  // times the rotation of the log was made for.
  QDateTime Local = Created.toLocalTime();
  const QTime Time = Local.time();
  // Clearing the lowest bit makes the second even, 47 becomes 46, and the three-argument QTime
  // sets the milliseconds to 0.
  Local.setTime(QTime(Time.hour(), Time.minute(), Time.second() & ~1));
  return ToDateTime(Local);
}

QString TUtilities::ExecutableFileName()
{
  // Without an application object Qt cannot give the path, so on Linux the link /proc/self/exe is
  // read instead. That lets the function work before QCoreApplication is created.
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
#if defined(Q_OS_LINUX)
  const QString Target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  if (!Target.isEmpty())
    return Target;
#endif
  return QCoreApplication::applicationFilePath();
}

void TUtilities::SetSettingsFolder(const QString& AFolder)
{
  // Both formats are redirected, so the folder applies whichever of them a QSettings object uses.
  // KeepOwnerOnly follows along, as it asks the settings object for its file name.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, AFolder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, AFolder);
}


// ---- general utilities ------------------------------------------------------

namespace
{

const QString cInvalidSid = QStringLiteral("Invalid Security ID Exception");

// Returns the exception instead of throwing it, so that the throw stays visible at the call site.
EError OSError(int AErrorCode)
{
  return EError(Format(QStringLiteral("System error %d: %s"), {AErrorCode, std::strerror(AErrorCode)}));
}

// On failure AValue is set to 0 and does not keep its former content. Blanks around the number and
// a leading sign are accepted.
bool TryStrToInt(const QString& AText, int& AValue)
{
  bool Ok = false;
  AValue = AText.toInt(&Ok, 10);
  return Ok;
}

int StrToInt(const QString& AText)
{
  int Value = 0;
  if (!TryStrToInt(AText, Value))
    throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), {AText}));
  return Value;
}

// The range is tested on the int, before narrowing: 65616 would otherwise turn into port 80. Port
// 0 is accepted.
quint16 StrToPort(const QString& AText)
{
  const int Value = StrToInt(AText);
  if (Value < 0 || Value > 65535)
    throw EConvertError(Format(QStringLiteral("'%s' is not a valid port number"), {AText}));
  return static_cast<quint16>(Value);
}

// ASCII digits only. QChar::isDigit also accepts digits of other scripts, for which subtracting
// u'0', as FractionMilliseconds does, would give wrong values.
bool IsDigit(QChar AChar)
{
  return AChar.unicode() >= u'0' && AChar.unicode() <= u'9';
}

// A file time as local time, rounded down to an even second (the resolution
// of the file times these values were made for); -1 when there is none.
TDateTime EvenSecondDateTime(const QDateTime& ATime)
{
  if (!ATime.isValid())
    return -1;
  QDateTime Local = ATime.toLocalTime();
  const QTime Time = Local.time();
  Local.setTime(QTime(Time.hour(), Time.minute(), Time.second() & ~1));
  return ToDateTime(Local);
}

// "<authority>" of six bytes, most significant first: decimal when the two
// top bytes are 0, else "0x" and twelve upper-case hex digits.
QString AuthorityText(const unsigned char* AAuthority)
{
  // The bytes 00 00 00 00 00 05 give "5", and 01 00 00 00 00 00 gives "0x010000000000".
  // Upper-casing each pair by itself leaves the "x" of the prefix in lower case.
  if (AAuthority[0] == 0 && AAuthority[1] == 0)
    return QString::number(qFromBigEndian<quint32>(AAuthority + 2));
  QString Result = QStringLiteral("0x");
  for (int I = 0; I < 6; ++I)
    Result += QStringLiteral("%1").arg(AAuthority[I], 2, 16, QLatin1Char('0')).toUpper();
  return Result;
}

// Reads the same six bytes as one number, whatever the top two hold. 01 00 00 00 00 00 is
// 1099511627776 here, where AuthorityText would write hex.
quint64 Authority48(const unsigned char* AAuthority)
{
  quint64 Result = 0;
  for (int I = 0; I < 6; ++I)
    Result = (Result << 8) | AAuthority[I];
  return Result;
}

// The milliseconds of a fraction of a second written as digits after the
// ".": "5" is 500, "12" 120, "123456" 123; a fraction whose first three
// characters are not all digits gives 0.
int FractionMilliseconds(QStringView AFraction)
{
  const QStringView First = AFraction.left(3);
  if (First.isEmpty() || !std::all_of(First.begin(), First.end(), IsDigit))
    return 0;
  int Value = 0;
  for (QChar C : First)
    Value = Value * 10 + (C.unicode() - u'0');
  // Each missing digit is worth a factor of ten: "5" goes from 5 to 50 to 500. Further digits are
  // cut off, not rounded, so "9999" stays at 999 and never carries into the seconds.
  for (qsizetype I = First.size(); I < 3; ++I)
    Value *= 10;
  return Value;
}

QString WithoutTrailingDelimiter(QString APath)
{
  // The size test keeps the root folder "/" from becoming an empty path.
  while (APath.size() > 1 && APath.endsWith(QLatin1Char('/')))
    APath.chop(1);
  return APath;
}

} // namespace

QString TUtilities::GetLoggedInUserName()
{
  // The effective user id, the same one GetSID puts into its result.
  const uid_t User = geteuid();
  long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system states no limit, so a starting size is chosen here.
  if (Size <= 0)
    Size = 1024;
  // ERANGE means the buffer was too small for the entry. Each retry uses four times the size;
  // starting at 1024, the eighth and last attempt has 16 MiB.
  for (int Attempt = 0; Attempt < 8; ++Attempt, Size *= 4)
  {
    std::vector<char> Buffer(static_cast<size_t>(Size));
    passwd Entry{};
    passwd* Found = nullptr;
    const int Error = getpwuid_r(User, &Entry, Buffer.data(), Buffer.size(), &Found);
    if (Error == ERANGE)
      continue;
    if (Error != 0)
      throw OSError(Error);
    // A user id without an entry is not reported as an error: the call returns 0 and leaves Found
    // null.
    if (!Found)
      throw EError(Format(QStringLiteral("No user name for user id %u"), {static_cast<unsigned>(User)}));
    // pw_name points into Buffer, so the text has to be copied into a QString before the buffer is
    // released.
    return QString::fromLocal8Bit(Found->pw_name);
  }
  throw OSError(ERANGE);
}

// The host name takes the place of a domain. One byte less than the array is offered, so the zero
// at the end survives even when the name is truncated.
QString TUtilities::GetLoggedInDomain()
{
  char Name[256] = {};
  if (gethostname(Name, sizeof(Name) - 1) != 0)
    throw OSError(errno);
  return QString::fromLocal8Bit(Name);
}

QString TUtilities::GetSID(QString& AUserName, QString& ADomainName)
{
  AUserName = GetLoggedInUserName();
  ADomainName = GetLoggedInDomain();
  // Revision 1, two sub-authorities, authority 22 (Unix identities), then
  // 1 (users) and the user id, each least significant byte first.
  QByteArray Sid(16, '\0');
  // For user id 1000 the bytes read back as "S-1-22-1-1000". Bytes 2 to 7 hold the authority with
  // the most significant byte first, which is why 22 goes into byte 7.
  auto* Bytes = reinterpret_cast<unsigned char*>(Sid.data());
  Bytes[0] = 1;
  Bytes[1] = 2;
  Bytes[7] = 22;
  qToLittleEndian<quint32>(1, Bytes + 8);
  qToLittleEndian<quint32>(static_cast<quint32>(geteuid()), Bytes + 12);
  return SIDToStr(Sid);
}

// The strict reader: revision 1, at most 15 sub-authorities, and as many bytes as the count in
// byte 1 demands; extra bytes are ignored. 01 01 00 00 00 00 00 05 12 00 00 00 gives "S-1-5-18".
// The size is tested first, so the header bytes are not read from a shorter array.
QString TUtilities::SIDToStr(const QByteArray& AInput)
{
  const auto* Bytes = reinterpret_cast<const unsigned char*>(AInput.constData());
  if (AInput.size() < 8 || Bytes[0] != 1 || Bytes[1] > 15 || AInput.size() < 8 + 4 * Bytes[1])
    throw EError(cInvalidSid);
  QString Result = QStringLiteral("S-1-") + AuthorityText(Bytes + 2);
  for (int I = 0; I < Bytes[1]; ++I)
    Result += QLatin1Char('-') + QString::number(qFromLittleEndian<quint32>(Bytes + 8 + 4 * I));
  return Result;
}

// Renders only the authority from the first six bytes, without "S-" or sub-authorities. A length
// of 0 or less gives an empty text; the smaller of the stated and the real length must reach six.
QString TUtilities::ByteArrayToSidString(const QByteArray& AByteArray, int AArrayLength)
{
  if (AArrayLength <= 0)
    return QString();
  if (std::min<qsizetype>(AArrayLength, AByteArray.size()) < 6)
    throw EError(cInvalidSid);
  return AuthorityText(reinterpret_cast<const unsigned char*>(AByteArray.constData()));
}

// More lenient than SIDToStr: any revision is printed, and sub-authorities that do not fit the
// length are left out.
QString TUtilities::BytesToSidString(const QByteArray& AByteArray, int AArrayLength)
{
  if (AArrayLength <= 0)
    return QString();
  const qsizetype Length = std::min<qsizetype>(AArrayLength, AByteArray.size());
  if (Length < 8)
    throw EError(cInvalidSid);
  const auto* Bytes = reinterpret_cast<const unsigned char*>(AByteArray.constData());
  QString Result = QStringLiteral("S-%1-%2").arg(Bytes[0]).arg(Authority48(Bytes + 2));
  // With a count of 2 but only 12 bytes, the first round needs 12 and passes, the second needs 16
  // and ends the loop.
  for (int I = 0; I < Bytes[1] && 8 + 4 * (I + 1) <= Length; ++I)
    Result += QLatin1Char('-') + QString::number(qFromLittleEndian<quint32>(Bytes + 8 + 4 * I));
  return Result;
}

// Takes the bytes from the stream's current position and moves it forward. A null stream or one
// with nothing to read gives an empty text, and 1 to 7 bytes throw.
QString TUtilities::StreamToSidString(QIODevice* AStream)
{
  if (!AStream)
    return QString();
  unsigned char Header[8];
  const qint64 HeaderRead = AStream->read(reinterpret_cast<char*>(Header), sizeof(Header));
  if (HeaderRead <= 0)
    return QString();
  if (HeaderRead < static_cast<qint64>(sizeof(Header)))
    throw EError(cInvalidSid);
  QString Result = QStringLiteral("S-%1-%2").arg(Header[0]).arg(Authority48(Header + 2));
  for (int I = 0; I < Header[1]; ++I)
  {
    // A stream that ends early closes the text with the sub-authorities read so far; the bytes of
    // an incomplete one are consumed but not shown.
    unsigned char Sub[4];
    if (AStream->read(reinterpret_cast<char*>(Sub), sizeof(Sub)) != static_cast<qint64>(sizeof(Sub)))
      break;
    Result += QLatin1Char('-') + QString::number(qFromLittleEndian<quint32>(Sub));
  }
  return Result;
}

TDateTime TUtilities::GetFileLastWriteTime(const QString& AFileName)
{
  if (AFileName.isEmpty())
    return -1;
  const QFileInfo Info(AFileName);
  if (!Info.exists())
    return -1;
  return EvenSecondDateTime(Info.lastModified());
}

// The file name part acts as a wildcard pattern, matched with case. The time is that of the first
// match in unsorted order, so with several matches it may belong to any of them. Unlike
// GetFileLastWriteTime, it is not rounded to even seconds.
TDateTime TUtilities::GetFileModDate(const QString& AFileName)
{
  if (AFileName.isEmpty())
    return -1;
  const QFileInfo Pattern(AFileName);
  const QDir Folder = Pattern.dir();
  const QFileInfoList Found =
      Folder.entryInfoList({Pattern.fileName()},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive,
                           QDir::Unsorted);
  if (Found.isEmpty() || !Found.first().lastModified().isValid())
    return -1;
  return ToDateTime(Found.first().lastModified());
}

// Paths come back as Qt gives them, and an unknown id gives an empty text. The functions below
// that name one folder each add the trimming of trailing slashes.
QString TUtilities::GetSpecialFolder(int AFolder)
{
  switch (AFolder)
  {
  case CSIDL_PERSONAL:
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  case CSIDL_APPDATA:
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  case CSIDL_LOCAL_APPDATA:
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  case CSIDL_COMMON_APPDATA:
  {
    // The first of the system-wide data folders: those the user's own is not.
    const QString Own =
      WithoutTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Both sides are compared without trailing slashes, so the user's own folder is recognised in
    // either spelling.
    for (const QString& Folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
      if (WithoutTrailingDelimiter(Folder) != Own)
        return Folder;
    return QString();
  }
  default:
    return QString();
  }
}

QString TUtilities::MyDocumentsDir()
{
  return WithoutTrailingDelimiter(GetSpecialFolder(CSIDL_PERSONAL));
}

QString TUtilities::AppDataDir()
{
  return WithoutTrailingDelimiter(GetSpecialFolder(CSIDL_APPDATA));
}

QString TUtilities::AppDataDirNonRoaming()
{
  return WithoutTrailingDelimiter(GetSpecialFolder(CSIDL_LOCAL_APPDATA));
}

QString TUtilities::CommonAppDataDir()
{
  return WithoutTrailingDelimiter(GetSpecialFolder(CSIDL_COMMON_APPDATA));
}

quint32 TUtilities::MemoryUsed()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  // Adds the heap bytes in use to the bytes in separately mapped blocks. The result holds the low
  // 32 bits of that sum, and 0 where mallinfo2 is not available.
  const struct mallinfo2 Info = mallinfo2();
  return static_cast<quint32>(Info.uordblks + Info.hblkhd);
#else
  return 0;
#endif
}

// Asks the same question as GetLoggedInDomain, but answers a failure with an empty text instead of
// an exception.
QString TUtilities::GetLocalMachineName()
{
  char Name[256] = {};
  if (gethostname(Name, sizeof(Name) - 1) != 0)
    return QString();
  return QString::fromLocal8Bit(Name);
}

QString TUtilities::GetMachineGUID()
{
  // The first file that holds a usable id wins; one that cannot be opened or has other content is
  // passed over. With neither, the result is empty.
  for (const char* Path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
  {
    QFile File(QString::fromLatin1(Path));
    if (!File.open(QIODevice::ReadOnly))
      continue;
    // Trimming removes the line end, which would spoil the length test of 32, and lower-casing
    // lets the test below look for a to f only.
    const QString Id = QString::fromLatin1(File.read(64)).trimmed().toLower();
    const bool Hex = Id.size() == 32 && std::all_of(Id.begin(), Id.end(), [](QChar AChar) {
                       return IsDigit(AChar) || (AChar.unicode() >= u'a' && AChar.unicode() <= u'f');
                     });
    if (!Hex)
      continue;
    // Splits the 32 digits into groups of 8, 4, 4, 4 and 12.
    return Id.mid(0, 8) + QLatin1Char('-') + Id.mid(8, 4) + QLatin1Char('-') + Id.mid(12, 4) + QLatin1Char('-') +
           Id.mid(16, 4) + QLatin1Char('-') + Id.mid(20, 12);
  }
  return QString();
}

quint32 TUtilities::DottedQuadToUInt32(const QString& ADottedQuadAddress)
{
  const QStringList Parts = ADottedQuadAddress.split(QLatin1Char('.'));
  if (Parts.size() != 4)
    throw EError(QStringLiteral("Invalid dotted quad address"));
  quint32 Result = 0;
  for (const QString& Part : Parts)
    Result = (Result << 8) | static_cast<quint32>(((StrToInt(Part) % 256) + 256) % 256);
  return Result;
}

QString TUtilities::UInt32ToDottedQuad(quint32 AUInt32Address)
{
  return Format(QStringLiteral("%d.%d.%d.%d"), {AUInt32Address >> 24, (AUInt32Address >> 16) & 0xFF,
                                                 (AUInt32Address >> 8) & 0xFF, AUInt32Address & 0xFF});
}

// On a little-endian machine 0x01020304 becomes 0x04030201; on a big-endian one nothing changes.
// NetworkToHostByteOrder undoes it.
quint32 TUtilities::HostToNetworkByteOrder(quint32 AUInt32Address)
{
  return qToBigEndian(AUInt32Address);
}

quint32 TUtilities::NetworkToHostByteOrder(quint32 AUInt32Address)
{
  return qFromBigEndian(AUInt32Address);
}

QString TUtilities::GetFullyQualifiedDomainName(const QString& AIPAddress)
{
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  // The port has no influence on the host name. NI_NUMERICSERV keeps it from being looked up, and
  // Service is not read afterwards.
  Address.sin_port = htons(27015);
  // A text that is no address is an error, not the broadcast address.
  if (inet_pton(AF_INET, AIPAddress.toLatin1().constData(), &Address.sin_addr) != 1)
    throw EError(Format(QStringLiteral("Invalid IPv4 address %s"), {AIPAddress}));
  char Host[NI_MAXHOST] = {};
  char Service[32] = {};
  // NI_NAMEREQD is not set, so an address without a known name comes back as its numeric text and
  // not as an error.
  const int Error = getnameinfo(reinterpret_cast<const sockaddr*>(&Address), sizeof(Address), Host, sizeof(Host),
                                Service, sizeof(Service), NI_NUMERICSERV);
  if (Error != 0)
  {
    // For EAI_SYSTEM the real cause is in errno; the other codes have their own texts.
    const char* Text = Error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(Error);
    throw EError(Format(QStringLiteral("getnameinfo returned erro code %d: %s."), {Error, Text}));
  }
  return QString::fromUtf8(Host);
}

QString TUtilities::GetURLFromURLString(const QString& AValue)
{
  const QStringList Pieces = AValue.split(QLatin1Char(':'));
  int Port = 0;
  if (Pieces.size() == 3)
    return Pieces[0] + QLatin1Char(':') + Pieces[1];
  if (Pieces.size() == 2 && TryStrToInt(Pieces[1], Port))
    return QStringLiteral("http://") + Pieces[0];
  return AValue;
}

quint16 TUtilities::GetPortFromURLString(const QString& AValue)
{
  const QStringList Pieces = AValue.split(QLatin1Char(':'));
  int Port = 0;
  if (Pieces.size() == 3)
    return StrToPort(Pieces[2]);
  if (Pieces.size() == 2)
  {
    if (TryStrToInt(Pieces[1], Port))
      return StrToPort(Pieces[1]);
    return Pieces[0].contains(QLatin1String("https")) ? 443 : 80;
  }
  return StrToPort(AValue);
}

TDateTime TUtilities::EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                                     int AMilliSecond)
{
  static const QDate cEpoch(1899, 12, 30);
  const QDate Date(AYear, AMonth, ADay);
  // QDate also knows years outside 1 to 9999, hence the separate test. Hour 24 and second 60 are
  // refused below.
  if (AYear < 1 || AYear > 9999 || !Date.isValid())
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  if (AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59 || AMilliSecond < 0 ||
      AMilliSecond > 999)
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  const double Days = static_cast<double>(cEpoch.daysTo(Date));
  const double Time = (((AHour * 60.0 + AMinute) * 60.0 + ASecond) * 1000.0 + AMilliSecond) / 86400000.0;
  // Before the epoch the fraction still counts forward from midnight.
  return Days >= 0 ? Days + Time : Days - Time;
}

void TUtilities::DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute,
                                int& ASecond, int& AMilliSecond)
{
  static const QDate cEpoch(1899, 12, 30);
  // Truncating towards zero and taking the absolute fraction reverses EncodeDateTime: -1.25 splits
  // into day -1 and 0.25, which is 1899-12-29 06:00.
  const double Days = std::trunc(AValue);
  qint64 Milliseconds = std::llround(std::fabs(AValue - Days) * 86400000.0);
  QDate Date = cEpoch.addDays(static_cast<qint64>(Days));
  // Rounding to milliseconds can fill up the day: 1.9999999999 gives 86400000, which must become
  // midnight of the next day and not hour 24.
  if (Milliseconds >= 86400000)
  {
    Milliseconds -= 86400000;
    Date = Date.addDays(1);
  }
  AYear = Date.year();
  AMonth = Date.month();
  ADay = Date.day();
  AHour = static_cast<int>(Milliseconds / 3600000);
  AMinute = static_cast<int>(Milliseconds / 60000 % 60);
  ASecond = static_cast<int>(Milliseconds / 1000 % 60);
  AMilliSecond = static_cast<int>(Milliseconds % 1000);
}

// Reads fixed columns, as in "2024-Mar-05 14:07:09"; the separators between them are not examined.
// Month names are English, in any letter case.
TDateTime TUtilities::ConvertDateTimeString(const QString& ADateTimeString)
{
  static const char* const cMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const int Year = StrToInt(ADateTimeString.mid(0, 4));
  const QString MonthText = ADateTimeString.mid(5, 3);
  // Stays 0 for an unknown month name, which EncodeDateTime then rejects as an invalid date.
  int Month = 0;
  for (int I = 0; I < 12; ++I)
    if (MonthText.compare(QLatin1String(cMonths[I]), Qt::CaseInsensitive) == 0)
      Month = I + 1;
  const int Day = StrToInt(ADateTimeString.mid(9, 2));
  const int Hour = StrToInt(ADateTimeString.mid(12, 2));
  const int Minute = StrToInt(ADateTimeString.mid(15, 2));
  const int Second = StrToInt(ADateTimeString.mid(18, 2));
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0);
}

// Expects exactly one "T" between date and time and reads both by column. The digits are encoded
// as written, without any zone conversion: "2024-03-05T14:07:09.25Z" gives 14:07:09 and 250
// milliseconds.
TDateTime TUtilities::ConvertIso8601StringToDateTime(const QString& ADateTimeString)
{
  QString Text = ADateTimeString;
  const qsizetype Zulu = Text.indexOf(QLatin1Char('Z'));
  const bool EndsInZulu = Zulu >= 0 && Zulu == Text.size() - 1;
  if (EndsInZulu)
    Text.chop(1);

  const QStringList Parts = Text.split(QLatin1Char('T'));
  if (Parts.size() != 2)
    throw EConvertError(Format(QStringLiteral("Invalid Iso 8601 DateTime %s"), {Text}));

  int Year = 0, Month = 0, Day = 0;
  if (!TryStrToInt(Parts[0].mid(0, 4), Year) || !TryStrToInt(Parts[0].mid(5, 2), Month) ||
      !TryStrToInt(Parts[0].mid(8, 2), Day))
    throw EConvertError(Format(QStringLiteral("Invalid Iso 8601 Date Part %s"), {Text}));

  int Hour = 0, Minute = 0, Second = 0;
  if (!TryStrToInt(Parts[1].mid(0, 2), Hour) || !TryStrToInt(Parts[1].mid(3, 2), Minute) ||
      !TryStrToInt(Parts[1].mid(6, 2), Second))
    throw EConvertError(Format(QStringLiteral("Invalid Iso 8601 Time Part %s"), {Text}));

  const QStringList Pieces = Parts[1].split(QLatin1Char('.'));
  int Milliseconds = 0;
  if (Pieces.size() == 2 || (Pieces.size() > 2 && !EndsInZulu))
    Milliseconds = FractionMilliseconds(Pieces[1]);
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, Milliseconds);
}

TDateTime TUtilities::ISOTimestampStringToDateTime(const QString& AValue)
{
  const int Year = StrToInt(AValue.mid(0, 4));
  const int Month = StrToInt(AValue.mid(5, 2));
  const int Day = StrToInt(AValue.mid(8, 2));
  const int Hour = StrToInt(AValue.mid(11, 2));
  const int Minute = StrToInt(AValue.mid(14, 2));
  const int Second = StrToInt(AValue.mid(17, 2));
  // With a single digit for the seconds the text may be just 18 characters long; the minimum then
  // starts the rest at its end.
  QStringView Rest = QStringView(AValue).mid(std::min<qsizetype>(19, AValue.size()));
  if (Rest.startsWith(QLatin1Char('.')))
    Rest = Rest.mid(1);
  qsizetype Digits = 0;
  // Stops at the first non-digit, so ".5+02:00" passes on "5" and gives 500. With the zone still
  // attached, the first three characters would be "5+0" and count as 0.
  while (Digits < Rest.size() && IsDigit(Rest[Digits]))
    ++Digits;
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, FractionMilliseconds(Rest.left(Digits)));
}

// Returns only the offset, to go with the unshifted time from ISOTimestampStringToDateTime. For
// "2024-03-05T14:07:09.250-05:30" the search begins at "250-05:30", beyond the dashes of the date,
// and finds -5 hours and -30 minutes. A text with neither "Z" nor a sign there throws.
TTimeSpan TUtilities::ISOTimestampStringToOffset(const QString& AValue)
{
  if (AValue.endsWith(QLatin1Char('Z')))
    return TTimeSpan();
  QString Rest = AValue.mid(20);
  qsizetype Sign = 0;
  while (Sign < Rest.size() && Rest[Sign] != QLatin1Char('+') && Rest[Sign] != QLatin1Char('-'))
    ++Sign;
  if (Sign == Rest.size())
    throw EConvertError(Format(QStringLiteral("No time zone offset in %s"), {AValue}));
  Rest = Rest.mid(Sign);
  int Hours = StrToInt(Rest.mid(1, 2));
  int Minutes = StrToInt(Rest.mid(4, 2));
  if (Rest.startsWith(QLatin1Char('-')))
  {
    // Hours and minutes both take the sign, so that they count in the same direction.
    Hours = -Hours;
    Minutes = -Minutes;
  }
  return TTimeSpan::Create(Hours, Minutes);
}

// Appends "Z" to the digits the value holds, without converting them. Years are padded to four
// places and milliseconds to three, which keeps the columns where ISOTimestampStringToDateTime
// reads them.
QString TUtilities::DateTimeToISOTimestampString(TDateTime ADateTime)
{
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
  DecodeDateTime(ADateTime, Year, Month, Day, Hour, Minute, Second, Milliseconds);
  return Format(QStringLiteral("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ"),
                {Year, Month, Day, Hour, Minute, Second, Milliseconds});
}

QString TUtilities::DateTimeToISOTimestampString(TDateTime ADateTime, TTimeSpan ATimeSpan)
{
  // A zero offset is written as "Z", not as "+00:00".
  if (ATimeSpan.Ticks() == 0)
    return DateTimeToISOTimestampString(ADateTime);
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
  DecodeDateTime(ADateTime, Year, Month, Day, Hour, Minute, Second, Milliseconds);
  // The sign comes from the whole span, because an offset of minus 30 minutes has no full hour to
  // carry it. The time itself is not shifted by the offset.
  return Format(QStringLiteral("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d%s%.2d:%.2d"),
                {Year, Month, Day, Hour, Minute, Second, Milliseconds,
                 ATimeSpan.Ticks() < 0 ? QStringLiteral("-") : QStringLiteral("+"), std::abs(ATimeSpan.Hours()),
                 std::abs(ATimeSpan.Minutes())});
}

// The hyphen counts as a letter, so ExtractAlphaNumericStr takes a hyphenated name as one piece.
bool TUtilities::IsAlpha(QChar AChar)
{
  const char16_t C = AChar.unicode();
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u'-';
}

bool TUtilities::IsNumeric(QChar AChar)
{
  return IsDigit(AChar);
}

bool TUtilities::IsAlphaNumeric(QChar AChar)
{
  return IsAlpha(AChar) || IsNumeric(AChar);
}

// Cuts the leading run off AString and returns it: "key-1=5" gives "key-1" and leaves "=5". If the
// first character does not qualify, the result is empty and AString is unchanged, so a loop over a
// text has to remove the separators itself.
QString TUtilities::ExtractAlphaNumericStr(QString& AString)
{
  qsizetype Length = 0;
  while (Length < AString.size() && IsAlphaNumeric(AString[Length]))
    ++Length;
  const QString Result = AString.left(Length);
  AString.remove(0, Length);
  return Result;
}

// Reads from the current position to the end and decodes with the local 8-bit encoding. A null
// stream gives an empty text.
QString TUtilities::StreamToString(QIODevice* AStream)
{
  if (!AStream)
    return QString();
  return QString::fromLocal8Bit(AStream->readAll());
}
