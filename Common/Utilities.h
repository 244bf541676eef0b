#pragma once

#include "Common/Exceptions.h"

#include <QString>
#include <QStringView>

// A date and time as days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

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
  // Write a value, creating the form's group; False when the settings cannot be written.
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
};
