#pragma once

#include "Common/JsonValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// The security users of a cluster as "_security/user" describes them: one
// JSON object whose members are named after the users.

// One user. Reading a document (FromJsonObject) fails with EError (or a
// subclass) when "roles" is missing or not an array, or "metadata" is not an
// object; other members are optional and leave the property as it was.
class TElasticUser
{
public:
  TElasticUser();
  TElasticUser(const TElasticUser& AElasticUser);
  // Fills the new user from a JSON object text (AsJsonString).
  explicit TElasticUser(const QString& AJson);
  TElasticUser& operator=(const TElasticUser& AElasticUser) = default;
  virtual ~TElasticUser();

  const QString& UserName() const { return FUserName; }
  void SetUserName(const QString& AValue) { FUserName = AValue; }
  // The user's roles in document order, duplicates kept.
  const QStringList& Roles() const { return FRoles; }
  QStringList& Roles() { return FRoles; }
  const QString& FullName() const { return FFullName; }
  void SetFullName(const QString& AValue) { FFullName = AValue; }
  const QString& Email() const { return FEmail; }
  void SetEmail(const QString& AValue) { FEmail = AValue; }
  // The user's "metadata" object (an empty object when there is none).
  const TJsonValue& UserMetadata() const { return FUserMetadata; }
  TJsonValue& UserMetadata() { return FUserMetadata; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }

  // Compact JSON of ToJsonObject; setting parses an object and FromJsonObject.
  QString AsJsonString() const;
  void SetAsJsonString(const QString& AValue);

  // Members in this order: "username", "roles", "full_name" and "email"
  // (JSON null when blank), "metadata", "enabled".
  TJsonValue ToJsonObject() const;
  void FromJsonObject(const TJsonValue& AJsonObject);

  // The body that sets a user's password: {"password":"..."} with the
  // password written as a JSON string. The password is never logged.
  static QString PasswordChangeBody(const QString& APassword);
  // "_security/user/%s/_password" with the user name percent-encoded as one
  // path segment, so that a name with "/" or blanks still addresses that user.
  static QString PasswordChangeResource(const QString& AUserName);

private:
  QString FUserName;
  QStringList FRoles;
  QString FFullName;
  QString FEmail;
  TJsonValue FUserMetadata = TJsonValue::MakeObject();
  bool FEnabled = false;
};

// Owning list of users.
class TElasticUserList
{
public:
  TElasticUserList();
  // Deep copy: a copy of each user, in order.
  TElasticUserList(const TElasticUserList& AElasticUserList);
  // Fills the new list from a JSON array text (AsJsonString).
  explicit TElasticUserList(const QString& AJson);
  TElasticUserList& operator=(const TElasticUserList&) = delete;
  virtual ~TElasticUserList();

  qsizetype Count() const { return static_cast<qsizetype>(FList.size()); }
  // Raises EArgumentOutOfRange outside 0..Count-1.
  TElasticUser* Users(qsizetype AIndex) const { return GetUser(AIndex); }
  TElasticUser* GetUser(qsizetype AIndex) const;
  void SetUser(qsizetype AIndex, std::unique_ptr<TElasticUser> AValue);
  void Add(std::unique_ptr<TElasticUser> AValue);
  void Clear() { FList.clear(); }

  QString AsJsonString() const;
  void SetAsJsonString(const QString& AValue);
  TJsonValue ToJsonArray() const;
  // Clears the list, then adds one user per element (each must be an object).
  void FromJsonArray(const TJsonValue& AJsonArray);

private:
  std::vector<std::unique_ptr<TElasticUser>> FList;
};

// The users keyed by name. Entries keep the order in which they were added
// (for a response: document order); that is the order of every walk.
class TElasticUserDictionary
{
public:
  using TEntry = std::pair<QString, std::unique_ptr<TElasticUser>>;

  TElasticUserDictionary();
  // Deep copy: a copy of each user under the same key.
  TElasticUserDictionary(const TElasticUserDictionary& AElasticUserDictionary);
  // Reads a "_security/user" response (AsJsonString).
  explicit TElasticUserDictionary(const QString& AJson);
  TElasticUserDictionary& operator=(const TElasticUserDictionary&) = delete;
  virtual ~TElasticUserDictionary();

  // The entries in enumeration order.
  const std::vector<TEntry>& ElasticUserDictionary() const { return FEntries; }
  qsizetype Count() const { return static_cast<qsizetype>(FEntries.size()); }
  bool ContainsKey(const QString& AKey) const { return FIndex.contains(AKey); }
  // The user under AKey, or nullptr.
  TElasticUser* Find(const QString& AKey) const;
  // Raises EError "Duplicates not allowed" when the key is already there.
  void Add(const QString& AKey, std::unique_ptr<TElasticUser> AValue);
  // Removes and frees the user under AKey; false when there is none.
  bool Remove(const QString& AKey);
  void Clear();

  // A new list with a copy of every user, in enumeration order.
  std::unique_ptr<TElasticUserList> ToList() const;
  // Clears the dictionary, then adds a copy of each user keyed by its UserName.
  void FromList(const TElasticUserList& AList);

  QString AsJsonString() const;
  void SetAsJsonString(const QString& AValue);
  TJsonValue ToJsonObject() const;
  // Clears the dictionary, then adds one user per member, keyed by the member's name.
  void FromJsonObject(const TJsonValue& AJsonObject);

private:
  std::vector<TEntry> FEntries;
  QHash<QString, qsizetype> FIndex;
};
