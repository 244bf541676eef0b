#pragma once

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

class QIODevice;

// A date and time as days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// A signed span of time in ticks of 100 nanoseconds.
class TTimeSpan
{
public:
  static constexpr qint64 TicksPerMillisecond = 10000;
  static constexpr qint64 TicksPerSecond = 1000 * TicksPerMillisecond;
  static constexpr qint64 TicksPerMinute = 60 * TicksPerSecond;
  static constexpr qint64 TicksPerHour = 60 * TicksPerMinute;
  static constexpr qint64 TicksPerDay = 24 * TicksPerHour;

  constexpr TTimeSpan() = default;
  constexpr explicit TTimeSpan(qint64 ATicks) : FTicks(ATicks) {}
  static constexpr TTimeSpan Create(qint64 AHours, qint64 AMinutes, qint64 ASeconds = 0)
  {
    return TTimeSpan(AHours * TicksPerHour + AMinutes * TicksPerMinute + ASeconds * TicksPerSecond);
  }

  constexpr qint64 Ticks() const { return FTicks; }
  // The hours (-23..23) and minutes (-59..59) components; both carry the span's sign.
  constexpr int Hours() const { return static_cast<int>(FTicks / TicksPerHour % 24); }
  constexpr int Minutes() const { return static_cast<int>(FTicks / TicksPerMinute % 60); }

  constexpr bool operator==(const TTimeSpan&) const = default;

private:
  qint64 FTicks = 0;
};

// Stateless helpers used across the program. Settings live in
// QSettings("Tembrel", "Corvantis"), one group per form key ("Main",
// "BaseURLSelect", "QueryForm", ...); every call opens and closes its own
// settings object, so a value written is read back by the next read.
class TUtilities
{
public:
  TUtilities() = delete;

  // The text value AValueName of the form's settings; empty when it is missing.
  // A value that is not plain text raises ERegistryError "Invalid data type for '<name>'".
  static QString GetFormKey(const QString& AFormName, const QString& AValueName);
  // The integer value AValueName of the form's settings; 0 when it is missing.
  // A value that is not an integer raises ERegistryError "Invalid data type for '<name>'",
  // one beyond 32 bits "Failed to get data for '<name>'".
  static int GetIntegerFormKey(const QString& AFormName, const QString& AValueName);
  // Write a value, creating the form's group; False when the settings cannot
  // be written. The settings file is kept readable and writable by its owner
  // alone (mode 0600), also when it was made with wider permissions.
  static bool SetFormKey(const QString& AFormName, const QString& AValueName, const QString& AValue);
  static bool SetIntegerFormKey(const QString& AFormName, const QString& AValueName, int AValue);

  // The four-part file version of AFileName. The version is the one the
  // program was built with, so only the program's own executable has one:
  // True and the four numbers for it, False and four zeros for any other file.
  static bool GetVersionInfo(const QString& AFileName, int& AMajorVersion, int& AMinorVersion,
                             int& AReleaseVersion, int& ABuildNumber);

  // Decimal text with "," between groups of three digits, whatever the locale
  // ("1,234,567"; a negative value gets its "-" in front of the first group).
  static QString IntToStrWithSeperators(qint64 AValue);

  // True when AText holds nothing but blanks and control characters (codes
  // up to 32): a text that trimming would leave empty.
  static bool IsBlank(QStringView AText);

  // The file's size in bytes; -1 when it does not exist or cannot be read.
  static qint64 GetFileSize(const QString& AFileName);
  // The file's creation time as local time, rounded down to an even second;
  // -1 on failure. Where the file system keeps no creation time, the time of
  // the last status change (or, failing that, of the last write) stands in.
  static TDateTime GetFileCreationTime(const QString& AFileName);

  // Full path of the running executable.
  static QString ExecutableFileName();

  // Points the per-user settings (native and INI format) at AFolder, so that
  // tests work on a throw-away settings location: call it with a temporary
  // folder before the first settings access.
  static void SetSettingsFolder(const QString& AFolder);

  // ---- identity -------------------------------------------------------------
  // The login name of the process's effective user. The operating system's
  // refusal raises EError with its message.
  static QString GetLoggedInUserName();
  // The machine's host name, which stands for the account domain: a local
  // account's domain is the machine it lives on. A failure raises EError.
  static QString GetLoggedInDomain();
  // The effective user's identity as a security identifier text built from
  // the user id, "S-1-22-1-<uid>" (authority 22, sub-authority 1 = Unix
  // users); AUserName and ADomainName receive the user name and the domain.
  static QString GetSID(QString& AUserName, QString& ADomainName);
  // A security identifier in its byte form (revision, sub-authority count,
  // 48-bit authority most significant byte first, then the sub-authorities
  // as 32-bit numbers least significant byte first) as "S-1-<authority>-<sub>...".
  // An authority beyond 32 bits is written as "0x" and twelve hex digits.
  // Bytes that are no valid identifier raise EError "Invalid Security ID Exception".
  static QString SIDToStr(const QByteArray& AInput);
  // Only the authority text of the first six bytes, no "S-" and no
  // sub-authorities; empty when AArrayLength is 0.
  static QString ByteArrayToSidString(const QByteArray& AByteArray, int AArrayLength);
  // "S-<revision>-<authority in decimal>-<sub>..." of the first AArrayLength
  // bytes; empty when AArrayLength is 0. Sub-authorities that do not fit in
  // the bytes given are left out.
  static QString BytesToSidString(const QByteArray& AByteArray, int AArrayLength);
  // As BytesToSidString, read from the stream's current position to its end.
  static QString StreamToSidString(QIODevice* AStream);

  // ---- files, folders, memory, machine --------------------------------------
  // The file's last-write time as local time, rounded down to an even second; -1 on failure.
  static TDateTime GetFileLastWriteTime(const QString& AFileName);
  // The last-write time (local time) of the first entry that matches
  // AFileName, whose file name part may hold the wildcards "*" and "?"; -1
  // when nothing matches.
  static TDateTime GetFileModDate(const QString& AFileName);
  // Shell folder ids as GetSpecialFolder takes them.
  static constexpr int CSIDL_PERSONAL = 0x0005;       // the user's documents
  static constexpr int CSIDL_APPDATA = 0x001A;        // per-user settings (~/.config)
  static constexpr int CSIDL_LOCAL_APPDATA = 0x001C;  // per-user data (~/.local/share)
  static constexpr int CSIDL_COMMON_APPDATA = 0x0023; // the first system-wide data folder
  // The path of the shell folder AFolder; empty for a folder that has no path
  // here (or an id that names none).
  static QString GetSpecialFolder(int AFolder);
  // The four folders above, each through GetSpecialFolder and without a
  // trailing "/"; empty when there is none.
  static QString MyDocumentsDir();
  static QString AppDataDir();
  static QString AppDataDirNonRoaming();
  static QString CommonAppDataDir();
  // Bytes handed out by the heap allocator, cut to 32 bits.
  static quint32 MemoryUsed();
  // The machine's host name; empty when it cannot be read.
  static QString GetLocalMachineName();
  // The machine's identity from /etc/machine-id as a GUID text
  // (8-4-4-4-12 lower-case hex digits); empty when there is none.
  static QString GetMachineGUID();

  // ---- network --------------------------------------------------------------
  // "a.b.c.d" as a number, a in the most significant byte; each part is
  // taken modulo 256. Not exactly four parts raises EError "Invalid dotted
  // quad address", a part that is no integer EConvertError.
  static quint32 DottedQuadToUInt32(const QString& ADottedQuadAddress);
  static QString UInt32ToDottedQuad(quint32 AUInt32Address);
  static quint32 HostToNetworkByteOrder(quint32 AUInt32Address);
  static quint32 NetworkToHostByteOrder(quint32 AUInt32Address);
  // The host name of an IPv4 address by reverse lookup, or the address
  // itself when it has no name. A text that is no IPv4 address raises
  // EError; a failed lookup raises "getnameinfo returned erro code %d: %s.".
  static QString GetFullyQualifiedDomainName(const QString& AIPAddress);
  // The URL (scheme and host) and the port of "scheme://host:port",
  // "host:port", "scheme://host" (port 443 for https, else 80) or a port
  // alone. A piece that must be a port and is not raises EConvertError.
  static QString GetURLFromURLString(const QString& AValue);
  static quint16 GetPortFromURLString(const QString& AValue);

  // ---- dates and times (no time zone conversion anywhere) -------------------
  // "YYYY-MMM-DD hh:nn:ss" with English month abbreviations (any case).
  static TDateTime ConvertDateTimeString(const QString& ADateTimeString);
  // "YYYY-MM-DDThh:nn:ss[.fff][Z]"; a missing "T" raises "Invalid Iso 8601
  // DateTime %s", a date or time that is no number "Invalid Iso 8601 Date
  // Part %s" / "Invalid Iso 8601 Time Part %s".
  static TDateTime ConvertIso8601StringToDateTime(const QString& ADateTimeString);
  // "YYYY-MM-DDThh:nn:ss[.f...][Z|+hh:mm]", separators not tested; what
  // follows the fraction is ignored.
  static TDateTime ISOTimestampStringToDateTime(const QString& AValue);
  // The offset at the end of a stamp as DateTimeToISOTimestampString writes
  // it: zero for "Z", else "+hh:mm" or "-hh:mm".
  static TTimeSpan ISOTimestampStringToOffset(const QString& AValue);
  // "YYYY-MM-DDThh:nn:ss.zzzZ" (the time is not converted to UTC), or with a
  // non-zero span "...zzz+hh:mm" / "...zzz-hh:mm".
  static QString DateTimeToISOTimestampString(TDateTime ADateTime);
  static QString DateTimeToISOTimestampString(TDateTime ADateTime, TTimeSpan ATimeSpan);
  // A date and time from its parts; impossible values raise EConvertError.
  static TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                                  int AMilliSecond);
  // The parts of a date and time, rounded to the millisecond.
  static void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute,
                             int& ASecond, int& AMilliSecond);

  // ---- characters and streams -----------------------------------------------
  // A letter a-z, A-Z or "-" (the hyphen counts as a letter).
  static bool IsAlpha(QChar AChar);
  static bool IsNumeric(QChar AChar);
  static bool IsAlphaNumeric(QChar AChar);
  // The leading run of IsAlphaNumeric characters; AString keeps the rest.
  static QString ExtractAlphaNumericStr(QString& AString);
  // The bytes from the stream's position to its end, decoded with the
  // system's 8-bit encoding; the stream is left at its end.
  static QString StreamToString(QIODevice* AStream);
};
