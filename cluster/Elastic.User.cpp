/*
 * Converts user documents between JSON text and owned objects, singly, as an array or as an object
 * keyed by name, and builds the resource and body of a password change. Text is parsed first and
 * then handed to the FromJson methods, where the collections create a fresh user for each entry
 * and let it read itself; writing runs the same path backwards. Both collections own their users,
 * so moving users between them means deep copies. The dictionary keeps its entries in a vector and
 * their positions in a hash, and each change has to update both.
 */
#include "cluster/Elastic.User.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "cluster/JsonPath.h"
#include "cluster/ModelList.h"

namespace
{
// A text member that may hold null: the text "null" (also a JSON null) reads empty.
QString NullableText(const TJsonValue& AValue)
{
  QString LText = AValue.Text();
  if (LText == QLatin1String("null"))
    LText.clear();
  return LText;
}

// Counterpart of NullableText for writing: a blank text becomes a JSON null, which reads back as
// empty.
TJsonValue NullableString(const QString& AText)
{
  return TUtilities::IsBlank(AText) ? TJsonValue() : TJsonValue::MakeString(AText);
}
} // namespace

// ---------------------------------------------------------------------------
// TElasticUser

TElasticUser::TElasticUser() = default;

TElasticUser::TElasticUser(const TElasticUser& AElasticUser) = default;

TElasticUser::TElasticUser(const QString& AJson)
{
  SetAsJsonString(AJson);
}

TElasticUser::~TElasticUser() = default;

QString TElasticUser::AsJsonString() const
{
  return ToJsonObject().ToJson();
}

void TElasticUser::SetAsJsonString(const QString& AValue)
{
  FromJsonObject(TJsonValue::ParseObject(AValue));
}

TJsonValue TElasticUser::ToJsonObject() const
{
  TJsonValue LResult = TJsonValue::MakeObject();
  LResult.Add(QStringLiteral("username"), TJsonValue::MakeString(FUserName));
  TJsonValue LRoles = TJsonValue::MakeArray();
  for (const QString& LRole : FRoles)
    LRoles.Append(TJsonValue::MakeString(LRole));
  LResult.Add(QStringLiteral("roles"), std::move(LRoles));
  // Blank texts are written as null rather than left out: on reading, a null empties the property,
  // while a missing member would leave an old value in place.
  LResult.Add(QStringLiteral("full_name"), NullableString(FFullName));
  LResult.Add(QStringLiteral("email"), NullableString(FEmail));
  LResult.Add(QStringLiteral("metadata"), FUserMetadata);
  LResult.Add(QStringLiteral("enabled"), TJsonValue::MakeBool(FEnabled));
  return LResult;
}

void TElasticUser::FromJsonObject(const TJsonValue& AJsonObject)
{
  // The user list passes its array elements on without testing them, so the type is tested here.
  if (!AJsonObject.IsObject())
    throw EInvalidCast(QStringLiteral("A user document is not a JSON object"));
  // Checked before anything changes, so a failed read leaves the user as it was.
  const TJsonValue* LRoles = AJsonObject.Find(u"roles");
  if (!LRoles)
    throw EError(QStringLiteral("Member \"roles\" is missing"));
  if (!LRoles->IsArray())
    throw EInvalidCast(QStringLiteral("Member \"roles\" is not an array"));
  // This member may be absent, but a JSON null counts as present and raises, because it is not an
  // object.
  const TJsonValue* LMetadata = AJsonObject.Find(u"metadata");
  if (LMetadata && !LMetadata->IsObject())
    throw EInvalidCast(QStringLiteral("Member \"metadata\" is not an object"));

  TJsonPath::ReadText(AJsonObject, u"username", FUserName);
  for (const TJsonValue& LRole : LRoles->Elements())
    FRoles.append(LRole.Text());
  if (const TJsonValue* LValue = AJsonObject.Find(u"full_name"))
    FFullName = NullableText(*LValue);
  if (const TJsonValue* LValue = AJsonObject.Find(u"email"))
    FEmail = NullableText(*LValue);
  if (LMetadata)
    FUserMetadata = *LMetadata;
  // The text is compared without regard to case, so "true" and "True" both enable the user; any
  // other value that is present disables it.
  if (const TJsonValue* LValue = AJsonObject.Find(u"enabled"))
    FEnabled = LValue->Text().toUpper() == QLatin1String("TRUE");
}

QString TElasticUser::PasswordChangeBody(const QString& APassword)
{
  TJsonValue LBody = TJsonValue::MakeObject();
  LBody.Add(QStringLiteral("password"), TJsonValue::MakeString(APassword));
  return LBody.ToJson();
}

QString TElasticUser::PasswordChangeResource(const QString& AUserName)
{
  // The encoded name goes in through a single arg call. A second chained arg could take the "%20"
  // of an encoded blank for a place marker and damage the name.
  return QStringLiteral("_security/user/%1/_password").arg(TEndpointClient::EncodeSegment(AUserName));
}

// ---------------------------------------------------------------------------
// TElasticUserList

TElasticUserList::TElasticUserList() = default;

TElasticUserList::TElasticUserList(const TElasticUserList& AElasticUserList)
{
  FList.reserve(AElasticUserList.FList.size());
  for (const auto& LUser : AElasticUserList.FList)
    FList.push_back(std::make_unique<TElasticUser>(*LUser));
}

TElasticUserList::TElasticUserList(const QString& AJson)
{
  SetAsJsonString(AJson);
}

TElasticUserList::~TElasticUserList() = default;

TElasticUser* TElasticUserList::GetUser(qsizetype AIndex) const
{
  return ItemAt(FList, AIndex);
}

void TElasticUserList::SetUser(qsizetype AIndex, std::unique_ptr<TElasticUser> AValue)
{
  ReplaceItemAt(FList, AIndex, std::move(AValue));
}

// Takes ownership. AValue has to hold a user, since copying and writing the list dereference each
// entry.
void TElasticUserList::Add(std::unique_ptr<TElasticUser> AValue)
{
  FList.push_back(std::move(AValue));
}

QString TElasticUserList::AsJsonString() const
{
  return ToJsonArray().ToJson();
}

void TElasticUserList::SetAsJsonString(const QString& AValue)
{
  const TJsonValue LArray = TJsonValue::Parse(AValue);
  if (!LArray.IsArray())
    throw EInvalidCast(QStringLiteral("A user list is not a JSON array"));
  FromJsonArray(LArray);
}

TJsonValue TElasticUserList::ToJsonArray() const
{
  TJsonValue LResult = TJsonValue::MakeArray();
  for (const auto& LUser : FList)
    LResult.Append(LUser->ToJsonObject());
  return LResult;
}

void TElasticUserList::FromJsonArray(const TJsonValue& AJsonArray)
{
  if (!AJsonArray.IsArray())
    throw EInvalidCast(QStringLiteral("A user list is not a JSON array"));
  // Cleared only after the type test, so a value that is not an array leaves the list as it was.
  // An element that fails later leaves the users read before it in the list.
  Clear();
  for (const TJsonValue& LElement : AJsonArray.Elements())
  {
    // A new user per element, so members an element lacks get their defaults and not the values of
    // the element before.
    auto LUser = std::make_unique<TElasticUser>();
    LUser->FromJsonObject(LElement);
    Add(std::move(LUser));
  }
}

// ---------------------------------------------------------------------------
// TElasticUserDictionary

TElasticUserDictionary::TElasticUserDictionary() = default;

TElasticUserDictionary::TElasticUserDictionary(const TElasticUserDictionary& AElasticUserDictionary)
{
  FEntries.reserve(AElasticUserDictionary.FEntries.size());
  // Going through Add rebuilds the position hash along with the entries, in the same order.
  for (const TEntry& LEntry : AElasticUserDictionary.FEntries)
    Add(LEntry.first, std::make_unique<TElasticUser>(*LEntry.second));
}

TElasticUserDictionary::TElasticUserDictionary(const QString& AJson)
{
  SetAsJsonString(AJson);
}

TElasticUserDictionary::~TElasticUserDictionary() = default;

// The hash gives the position, the vector the user. The dictionary keeps ownership: the pointer
// holds until that user is removed or the dictionary is cleared, and adding others does not move
// the user itself.
TElasticUser* TElasticUserDictionary::Find(const QString& AKey) const
{
  const auto LIt = FIndex.constFind(AKey);
  return LIt == FIndex.constEnd() ? nullptr : FEntries[static_cast<std::size_t>(*LIt)].second.get();
}

void TElasticUserDictionary::Add(const QString& AKey, std::unique_ptr<TElasticUser> AValue)
{
  if (FIndex.contains(AKey))
    throw EError(QStringLiteral("Duplicates not allowed"));
  // Count() is the position the new entry is about to take, so the hash has to be filled before
  // the vector grows.
  FIndex.insert(AKey, Count());
  FEntries.emplace_back(AKey, std::move(AValue));
}

bool TElasticUserDictionary::Remove(const QString& AKey)
{
  const auto LIt = FIndex.constFind(AKey);
  if (LIt == FIndex.constEnd())
    return false;
  // Copied out first, because erasing LIt below ends the use of the iterator while the position is
  // still needed.
  const qsizetype LPosition = *LIt;
  FEntries.erase(FEntries.begin() + LPosition);
  FIndex.erase(LIt);
  // Entries behind the gap have moved down by one, and their positions must follow. With a, b, c
  // at 0, 1, 2, removing b puts c at 1, so its stored 2 becomes 1. This walks the whole hash on
  // each removal.
  for (auto LOther = FIndex.begin(); LOther != FIndex.end(); ++LOther)
  {
    if (*LOther > LPosition)
      --*LOther;
  }
  return true;
}

void TElasticUserDictionary::Clear()
{
  FEntries.clear();
  FIndex.clear();
}

// The keys are not carried over; a user stored under a key other than its UserName comes back from
// FromList under its UserName.
std::unique_ptr<TElasticUserList> TElasticUserDictionary::ToList() const
{
  auto LResult = std::make_unique<TElasticUserList>();
  for (const TEntry& LEntry : FEntries)
    LResult->Add(std::make_unique<TElasticUser>(*LEntry.second));
  return LResult;
}

void TElasticUserDictionary::FromList(const TElasticUserList& AList)
{
  Clear();
  for (qsizetype I = 0; I < AList.Count(); ++I)
  {
    const TElasticUser* LUser = AList.Users(I);
    // Two users with the same name make Add raise EError, with the users before the second one
    // already added.
    Add(LUser->UserName(), std::make_unique<TElasticUser>(*LUser));
  }
}

QString TElasticUserDictionary::AsJsonString() const
{
  return ToJsonObject().ToJson();
}

void TElasticUserDictionary::SetAsJsonString(const QString& AValue)
{
  FromJsonObject(TJsonValue::ParseObject(AValue));
}

TJsonValue TElasticUserDictionary::ToJsonObject() const
{
  TJsonValue LResult = TJsonValue::MakeObject();
  for (const TEntry& LEntry : FEntries)
    LResult.Add(LEntry.first, LEntry.second->ToJsonObject());
  return LResult;
}

void TElasticUserDictionary::FromJsonObject(const TJsonValue& AJsonObject)
{
  if (!AJsonObject.IsObject())
    throw EInvalidCast(QStringLiteral("A user dictionary is not a JSON object"));
  Clear();
  for (const TJsonValue::TMember& LMember : AJsonObject.Members())
  {
    // Tested here as well as in the user's own FromJsonObject, so that the message can name the
    // user.
    if (!LMember.second.IsObject())
      throw EInvalidCast(QStringLiteral("User \"%1\" is not a JSON object").arg(LMember.first));
    auto LUser = std::make_unique<TElasticUser>();
    LUser->FromJsonObject(LMember.second);
    // The key is the member's name, while UserName comes from "username" inside the document; the
    // two are not compared.
    Add(LMember.first, std::move(LUser));
  }
}
