#pragma once

#include <QString>
#include <QtGlobal>

class TJsonValue;

// One four-part program version (major.minor.release.build), as published on
// the maker's web server and as compiled into the program.
struct TReleaseVersion
{
  quint32 Major = 0;
  quint32 Minor = 0;
  quint32 Release = 0;
  quint32 Build = 0;

  // The version described by a JSON object with the members "major",
  // "minor", "release" and "build", each a number or a text holding a
  // decimal integer. A missing member, or one that is no whole number from
  // 0 to 4294967295, counts as 0.
  static TReleaseVersion FromJson(const TJsonValue& AJson);

  // "major.minor.release.build".
  QString ToString() const;

  // True when this version is later than AOther: the four numbers compared
  // in the order they are written, major first.
  bool IsNewerThan(const TReleaseVersion& AOther) const;

  bool operator==(const TReleaseVersion&) const = default;
};
