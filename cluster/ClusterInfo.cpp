/*
 * Converts a cluster's root document between JSON and the two in-memory types, and copies those
 * types. The text setters parse and pass the result to FromJsonObject, and the text getters write
 * out what ToJsonObject builds, so member names appear only in those conversion methods. Reading
 * merges into the existing object, so values from an earlier document survive when a later one
 * omits them. The cluster info hands its "version" member to the TVersion it owns.
 */
#include "cluster/ClusterInfo.h"

#include "cluster/JsonPath.h"

#include <QLocale>

namespace
{

// AWhat becomes the subject of the error message. Callers run this before their first write to a
// field, so a value of the wrong kind raises with the target still unchanged.
void RequireObject(const TJsonValue& AValue, const char* AWhat)
{
  if (!AValue.IsObject())
    throw EInvalidCast(QStringLiteral("%1 is not a JSON object").arg(QString::fromUtf8(AWhat)));
}

}  // namespace

// ---------------------------------------------------------------------------
// TVersion

TVersion::TVersion(const TVersion* AVersion)
{
  // The implicit assignment copies every member, so a new field needs no change here.
  if (AVersion)
    *this = *AVersion;
}

int TVersion::MajorVersion() const
{
  return TJsonPath::ToMajorVersion(FBuildNumber);
}

QString TVersion::AsJsonString() const
{
  return ToJsonObject().ToJson();
}

void TVersion::SetAsJsonString(const QString& AValue)
{
  // Parsing finishes before FromJsonObject starts, so a parse error leaves all fields as they
  // were.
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
  // Written as a boolean, false comes back through FromJsonObject as the text "false", which
  // upper-cases to "FALSE" and clears the flag again.
  Result.Add(QStringLiteral("build_snapshot"), TJsonValue::MakeBool(FBuildSnapshot));
  Result.Add(QStringLiteral("lucene_version"), TJsonValue::MakeString(FLuceneVersion));
  return Result;
}

void TVersion::FromJsonObject(const TJsonValue& AJsonObject)
{
  RequireObject(AJsonObject, "The version");
  TJsonPath::ReadText(AJsonObject, u"number", FBuildNumber);
  TJsonPath::ReadText(AJsonObject, u"build_flavor", FBuildFlavor);
  TJsonPath::ReadText(AJsonObject, u"build_type", FBuildType);
  TJsonPath::ReadText(AJsonObject, u"build_hash", FBuildHash);
  TJsonPath::ReadText(AJsonObject, u"build_date", FBuildDate);
  // Only a "false" (as a JSON boolean or a text in any case) clears the flag;
  // true, other texts and null all set it.
  if (const TJsonValue* Snapshot = AJsonObject.Find(u"build_snapshot"))
    FBuildSnapshot = QLocale().toUpper(Snapshot->Text()) != QLatin1String("FALSE");
  TJsonPath::ReadText(AJsonObject, u"lucene_version", FLuceneVersion);
}

// ---------------------------------------------------------------------------
// TClusterInfo

TClusterInfo::TClusterInfo(const TClusterInfo* AClusterInfo)
  : FVersionInfo(std::make_unique<TVersion>(AClusterInfo ? AClusterInfo->FVersionInfo.get() : nullptr))
{
  // The initializer list has already made a separate TVersion, even for nullptr, so the JSON
  // methods can use FVersionInfo without a check. The remaining fields are copied singly because
  // assignment is deleted; a new field must be added here too.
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
  TJsonPath::ReadText(AJsonObject, u"name", FName);
  TJsonPath::ReadText(AJsonObject, u"cluster_name", FClusterName);
  TJsonPath::ReadText(AJsonObject, u"cluster_uuid", FClusterUUID);
  // Without a "version" member the previous version data stays, even though the names above may
  // have changed.
  if (Version)
    FVersionInfo->FromJsonObject(*Version);
}

std::unique_ptr<TClusterInfo> TClusterInfo::FromJsonString(const QString& AJsonString)
{
  // Starting empty means absent members read as empty texts. If parsing raises, the unique_ptr
  // frees the object.
  auto Result = std::make_unique<TClusterInfo>(nullptr);
  Result->SetAsJsonString(AJsonString);
  return Result;
}
