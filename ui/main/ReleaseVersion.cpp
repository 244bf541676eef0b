#include "ui/main/ReleaseVersion.h"

#include "Common/Format.h"
#include "Common/JsonValue.h"

#include <limits>
#include <tuple>

namespace
{
// A member's text read as a decimal integer; 0 when it is absent or no whole
// number that fits in 32 bits unsigned (a negative one would otherwise read
// as a huge version).
quint32 MemberNumber(const TJsonValue& AJson, QStringView AName)
{
  const std::optional<QString> Text = AJson.MemberText(AName);
  if (!Text)
    return 0;
  bool Ok = false;
  const qlonglong Value = Text->toLongLong(&Ok, 10);
  if (!Ok || Value < 0 || Value > static_cast<qlonglong>(std::numeric_limits<quint32>::max()))
    return 0;
  return static_cast<quint32>(Value);
}
} // namespace

TReleaseVersion TReleaseVersion::FromJson(const TJsonValue& AJson)
{
  TReleaseVersion Result;
  Result.Major = MemberNumber(AJson, u"major");
  Result.Minor = MemberNumber(AJson, u"minor");
  Result.Release = MemberNumber(AJson, u"release");
  Result.Build = MemberNumber(AJson, u"build");
  return Result;
}

QString TReleaseVersion::ToString() const
{
  return Format(QStringLiteral("%d.%d.%d.%d"), {Major, Minor, Release, Build});
}

bool TReleaseVersion::IsNewerThan(const TReleaseVersion& AOther) const
{
  return std::tie(Major, Minor, Release, Build) > std::tie(AOther.Major, AOther.Minor, AOther.Release, AOther.Build);
}
