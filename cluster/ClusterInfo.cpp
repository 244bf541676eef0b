#include "cluster/ClusterInfo.h"

#include <QLocale>

#include <limits>

namespace
{

void RequireObject(const TJsonValue& AValue, const char* AWhat)
{
  if (!AValue.IsObject())
    throw EInvalidCast(QStringLiteral("%1 is not a JSON object").arg(QString::fromUtf8(AWhat)));
}

// Copies the text value of the member AName into AField when it is present.
void ReadText(const TJsonValue& AObject, QStringView AName, QString& AField)
{
  if (const TJsonValue* Member = AObject.Find(AName))
    AField = Member->Text();
}

// A decimal integer with an optional sign; 0 when the text is anything else
// or does not fit an int.
int ToIntOrZero(QStringView AText)
{
  if (AText.isEmpty())
    return 0;
  qsizetype Index = 0;
  const bool Negative = AText[0] == u'-';
  if (AText[0] == u'-' || AText[0] == u'+')
    ++Index;
  if (Index == AText.size())
    return 0;
  long long Value = 0;
  for (; Index < AText.size(); ++Index)
  {
    const char16_t C = AText[Index].unicode();
    if (C < u'0' || C > u'9')
      return 0;
    Value = Value * 10 + (C - u'0');
    if (Value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
      return 0;
  }
  if (Negative)
    Value = -Value;
  if (Value > std::numeric_limits<int>::max() || Value < std::numeric_limits<int>::min())
    return 0;
  return static_cast<int>(Value);
}

}  // namespace

// ---------------------------------------------------------------------------
// TVersion

TVersion::TVersion(const TVersion* AVersion)
{
  if (AVersion)
  {
    FBuildNumber = AVersion->FBuildNumber;
    FBuildFlavor = AVersion->FBuildFlavor;
    FBuildType = AVersion->FBuildType;
    FBuildHash = AVersion->FBuildHash;
    FBuildDate = AVersion->FBuildDate;
    FBuildSnapshot = AVersion->FBuildSnapshot;
    FLuceneVersion = AVersion->FLuceneVersion;
  }
}

int TVersion::MajorVersion() const
{
  const qsizetype Dot = FBuildNumber.indexOf(QLatin1Char('.'));
  if (Dot < 0)
    return 0;
  return ToIntOrZero(QStringView(FBuildNumber).left(Dot));
}

QString TVersion::AsJsonString() const
{
  return ToJsonObject().ToJson();
}

void TVersion::SetAsJsonString(const QString& AValue)
{
  FromJsonObject(TJsonValue::ParseObject(AValue));
}

TJsonValue TVersion::ToJsonObject() const
{
  TJsonValue Result = TJsonValue::MakeObject();
  Result.Add(QStringLiteral("number"), TJsonValue::MakeString(FBuildNumber));
  Result.Add(QStringLiteral("build_flavor"), TJsonValue::MakeString(FBuildFlavor));
  Result.Add(QStringLiteral("build_type"), TJsonValue::MakeString(FBuildType));
  Result.Add(QStringLiteral("build_hash"), TJsonValue::MakeString(FBuildHash));
  Result.Add(QStringLiteral("build_date"), TJsonValue::MakeString(FBuildDate));
  Result.Add(QStringLiteral("build_snapshot"), TJsonValue::MakeBool(FBuildSnapshot));
  Result.Add(QStringLiteral("lucene_version"), TJsonValue::MakeString(FLuceneVersion));
  return Result;
}

void TVersion::FromJsonObject(const TJsonValue& AJsonObject)
{
  RequireObject(AJsonObject, "The version");
  ReadText(AJsonObject, u"number", FBuildNumber);
  ReadText(AJsonObject, u"build_flavor", FBuildFlavor);
  ReadText(AJsonObject, u"build_type", FBuildType);
  ReadText(AJsonObject, u"build_hash", FBuildHash);
  ReadText(AJsonObject, u"build_date", FBuildDate);
  // Only a "false" (as a JSON boolean or a text in any case) clears the flag;
  // true, other texts and null all set it.
  if (const TJsonValue* Snapshot = AJsonObject.Find(u"build_snapshot"))
    FBuildSnapshot = QLocale().toUpper(Snapshot->Text()) != QLatin1String("FALSE");
  ReadText(AJsonObject, u"lucene_version", FLuceneVersion);
}

// ---------------------------------------------------------------------------
// TClusterInfo

TClusterInfo::TClusterInfo(const TClusterInfo* AClusterInfo)
  : FVersionInfo(std::make_unique<TVersion>(AClusterInfo ? AClusterInfo->FVersionInfo.get() : nullptr))
{
  if (AClusterInfo)
  {
    FBaseURL = AClusterInfo->FBaseURL;
    FName = AClusterInfo->FName;
    FClusterName = AClusterInfo->FClusterName;
    FClusterUUID = AClusterInfo->FClusterUUID;
    FUserName = AClusterInfo->FUserName;
    FPassword = AClusterInfo->FPassword;
  }
}

TClusterInfo::~TClusterInfo() = default;

QString TClusterInfo::AsJsonString() const
{
  return ToJsonObject().ToJson();
}

void TClusterInfo::SetAsJsonString(const QString& AValue)
{
  FromJsonObject(TJsonValue::ParseObject(AValue));
}

TJsonValue TClusterInfo::ToJsonObject() const
{
  TJsonValue Result = TJsonValue::MakeObject();
  Result.Add(QStringLiteral("name"), TJsonValue::MakeString(FName));
  Result.Add(QStringLiteral("cluster_name"), TJsonValue::MakeString(FClusterName));
  Result.Add(QStringLiteral("cluster_uuid"), TJsonValue::MakeString(FClusterUUID));
  Result.Add(QStringLiteral("version"), FVersionInfo->ToJsonObject());
  return Result;
}

void TClusterInfo::FromJsonObject(const TJsonValue& AJsonObject)
{
  RequireObject(AJsonObject, "The root document");
  // The version is checked before anything is changed, so a document with a
  // malformed version leaves the object as it was.
  const TJsonValue* Version = AJsonObject.Find(u"version");
  if (Version)
    RequireObject(*Version, "The \"version\" member");
  ReadText(AJsonObject, u"name", FName);
  ReadText(AJsonObject, u"cluster_name", FClusterName);
  ReadText(AJsonObject, u"cluster_uuid", FClusterUUID);
  if (Version)
    FVersionInfo->FromJsonObject(*Version);
}

std::unique_ptr<TClusterInfo> TClusterInfo::FromJsonString(const QString& AJsonString)
{
  auto Result = std::make_unique<TClusterInfo>(nullptr);
  Result->SetAsJsonString(AJsonString);
  return Result;
}
