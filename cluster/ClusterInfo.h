#pragma once

#include "Common/JsonValue.h"

#include <QString>

#include <memory>

// The "version" object of a cluster's root document.
class TVersion
{
public:
  // Nullptr gives empty texts and BuildSnapshot false; an instance gives a copy.
  explicit TVersion(const TVersion* AVersion = nullptr);

  // The version number text ("number"), e.g. "7.17.3".
  const QString& BuildNumber() const { return FBuildNumber; }
  void SetBuildNumber(const QString& AValue) { FBuildNumber = AValue; }
  const QString& BuildFlavor() const { return FBuildFlavor; }
  void SetBuildFlavor(const QString& AValue) { FBuildFlavor = AValue; }
  const QString& BuildType() const { return FBuildType; }
  void SetBuildType(const QString& AValue) { FBuildType = AValue; }
  const QString& BuildHash() const { return FBuildHash; }
  void SetBuildHash(const QString& AValue) { FBuildHash = AValue; }
  // The date text as the server sent it ("build_date"), not converted.
  const QString& BuildDate() const { return FBuildDate; }
  void SetBuildDate(const QString& AValue) { FBuildDate = AValue; }
  bool BuildSnapshot() const { return FBuildSnapshot; }
  void SetBuildSnapshot(bool AValue) { FBuildSnapshot = AValue; }
  const QString& LuceneVersion() const { return FLuceneVersion; }
  void SetLuceneVersion(const QString& AValue) { FLuceneVersion = AValue; }

  // The integer before the first "." of BuildNumber; 0 when there is no "."
  // or the text before it is not a decimal integer.
  int MajorVersion() const;

  // The version as compact JSON text (ToJsonObject written out); setting it
  // parses the text, which must be a JSON object, and applies FromJsonObject.
  QString AsJsonString() const;
  void SetAsJsonString(const QString& AValue);

  // {"number","build_flavor","build_type","build_hash","build_date",
  // "build_snapshot" (a JSON boolean),"lucene_version"} in that order.
  TJsonValue ToJsonObject() const;
  // Fills the fields from the members of those names; an absent member leaves
  // its field unchanged. "build_snapshot" is false only when its text value
  // reads "FALSE" in upper case; anything else present (true, a string, null)
  // gives true. Raises EInvalidCast when AJsonObject is not an object.
  void FromJsonObject(const TJsonValue& AJsonObject);

private:
  QString FBuildNumber;
  QString FBuildFlavor;
  QString FBuildType;
  QString FBuildHash;
  QString FBuildDate;
  bool FBuildSnapshot = false;
  QString FLuceneVersion;
};

// One connected cluster: how to reach it and what its root document says.
class TClusterInfo
{
public:
  // Nullptr gives empty texts and an empty version; an instance gives a copy
  // of every field (credentials included) with a version object of its own.
  explicit TClusterInfo(const TClusterInfo* AClusterInfo = nullptr);
  ~TClusterInfo();
  TClusterInfo(const TClusterInfo&) = delete;
  TClusterInfo& operator=(const TClusterInfo&) = delete;

  // The base URL as the user typed it.
  const QString& BaseURL() const { return FBaseURL; }
  void SetBaseURL(const QString& AValue) { FBaseURL = AValue; }
  // The answering node's name ("name").
  const QString& Name() const { return FName; }
  void SetName(const QString& AValue) { FName = AValue; }
  const QString& ClusterName() const { return FClusterName; }
  void SetClusterName(const QString& AValue) { FClusterName = AValue; }
  // Empty for servers of major version 1, whose root document has none.
  const QString& ClusterUUID() const { return FClusterUUID; }
  void SetClusterUUID(const QString& AValue) { FClusterUUID = AValue; }
  // Owned by the cluster info and never replaced, only filled.
  TVersion* VersionInfo() const { return FVersionInfo.get(); }
  // Empty for no authentication.
  const QString& UserName() const { return FUserName; }
  void SetUserName(const QString& AValue) { FUserName = AValue; }
  // Held in memory only: never written by ToJsonObject or AsJsonString.
  const QString& Password() const { return FPassword; }
  void SetPassword(const QString& AValue) { FPassword = AValue; }

  // Compact JSON text of ToJsonObject; setting it parses the text, which must
  // be a JSON object, and applies FromJsonObject.
  QString AsJsonString() const;
  void SetAsJsonString(const QString& AValue);

  // {"name","cluster_name","cluster_uuid","version"} in that order; the base
  // URL and the credentials are never written.
  TJsonValue ToJsonObject() const;
  // Fills Name, ClusterName, ClusterUUID and the version from a root
  // document; absent members leave their fields unchanged, other members are
  // ignored, base URL and credentials are left alone. A "version" member that
  // is not an object (or AJsonObject itself not being one) raises EInvalidCast.
  void FromJsonObject(const TJsonValue& AJsonObject);

  // A new cluster info read from a root document. Raises an EError
  // (EJsonParseError or EInvalidCast) when the text is not a JSON object or
  // its "version" is not an object. BaseURL, UserName and Password stay empty
  // for the caller to set.
  static std::unique_ptr<TClusterInfo> FromJsonString(const QString& AJsonString);

private:
  QString FBaseURL;
  QString FName;
  QString FClusterName;
  QString FClusterUUID;
  std::unique_ptr<TVersion> FVersionInfo;
  QString FUserName;
  QString FPassword;
};
