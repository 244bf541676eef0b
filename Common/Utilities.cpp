#include "Common/Utilities.h"

#include "Common/Format.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace
{

const QString cOrganization = QStringLiteral("Tembrel");
const QString cApplication = QStringLiteral("Corvantis");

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

TDateTime ToDateTime(const QDateTime& AValue)
{
  static const QDate cEpoch(1899, 12, 30);
  const QDateTime Local = AValue.toLocalTime();
  return static_cast<double>(cEpoch.daysTo(Local.date())) +
         static_cast<double>(Local.time().msecsSinceStartOfDay()) / 86400000.0;
}

// Writes one value into the form's group and flushes it; false when the
// settings cannot be written or the flush fails.
bool WriteFormKey(const QString& AFormName, const QString& AValueName, const QVariant& AValue)
{
  QSettings Settings(cOrganization, cApplication);
  if (!Settings.isWritable())
    return false;
  Settings.beginGroup(AFormName);
  Settings.setValue(AValueName, AValue);
  Settings.endGroup();
  Settings.sync();
  return Settings.status() == QSettings::NoError;
}

}  // namespace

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
    Number = Value.toString().toLongLong(&Ok, 10);
    if (!Ok)
    {
      // A whole number too long even for 64 bits is too large for the read,
      // anything else is not a number at all.
      const QString Text = Value.toString().trimmed();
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

bool TUtilities::GetVersionInfo(const QString& AFileName, int& AMajorVersion, int& AMinorVersion,
                                int& AReleaseVersion, int& ABuildNumber)
{
  AMajorVersion = 0;
  AMinorVersion = 0;
  AReleaseVersion = 0;
  ABuildNumber = 0;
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

bool TUtilities::IsBlank(QStringView AText)
{
  return std::all_of(AText.begin(), AText.end(), [](QChar AChar) { return AChar.unicode() <= 32; });
}

QString TUtilities::IntToStrWithSeperators(qint64 AValue)
{
  const bool Negative = AValue < 0;
  unsigned long long Magnitude =
    Negative ? 0ULL - static_cast<unsigned long long>(AValue) : static_cast<unsigned long long>(AValue);
  char16_t Buffer[32];
  char16_t* End = Buffer + sizeof(Buffer) / sizeof(Buffer[0]);
  char16_t* Start = End;
  int Digits = 0;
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
  Local.setTime(QTime(Time.hour(), Time.minute(), Time.second() & ~1));
  return ToDateTime(Local);
}

QString TUtilities::ExecutableFileName()
{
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
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, AFolder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, AFolder);
}
