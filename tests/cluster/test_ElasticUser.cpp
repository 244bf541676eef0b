// Security users: reading "_security/user", copies, writing back, the
// password-change body and resource.

#include "cluster/Elastic.User.h"

#include "Common/Exceptions.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

namespace
{
TEST(ElasticUser, DictionaryReadsUsersKeyedByMemberName)
{
  const TElasticUserDictionary LUsers(ReadFixture(QStringLiteral("es7/security-user.json")));
  ASSERT_EQ(LUsers.Count(), 2);
  EXPECT_EQ(LUsers.ElasticUserDictionary()[0].first, QStringLiteral("elastic"));
  EXPECT_EQ(LUsers.ElasticUserDictionary()[1].first, QStringLiteral("m.ops"));

  const TElasticUser* LElastic = LUsers.Find(QStringLiteral("elastic"));
  ASSERT_NE(LElastic, nullptr);
  EXPECT_EQ(LElastic->UserName(), QStringLiteral("elastic"));
  EXPECT_EQ(LElastic->Roles(), QStringList{QStringLiteral("superuser")});
  EXPECT_TRUE(LElastic->FullName().isEmpty()); // JSON null
  EXPECT_TRUE(LElastic->Email().isEmpty());
  EXPECT_TRUE(LElastic->Enabled());

  const TElasticUser* LOps = LUsers.Find(QStringLiteral("m.ops"));
  ASSERT_NE(LOps, nullptr);
  // Roles keep document order and duplicates.
  EXPECT_EQ(LOps->Roles(), (QStringList{QStringLiteral("monitoring_user"), QStringLiteral("kibana_admin"),
                                        QStringLiteral("monitoring_user")}));
  EXPECT_EQ(LOps->FullName(), QStringLiteral("Mira Ops"));
  EXPECT_EQ(LOps->Email(), QStringLiteral("mira@example.com"));
  EXPECT_FALSE(LOps->Enabled());
  // Nested metadata is kept whole.
  EXPECT_EQ(LOps->UserMetadata().ToJson(),
            QStringLiteral(R"({"team":{"name":"ops","floor":3},"tags":["oncall","eu"]})"));
  EXPECT_EQ(LUsers.Find(QStringLiteral("nobody")), nullptr);
}

TEST(ElasticUser, ToListGivesIndependentCopies)
{
  auto LUsers = std::make_unique<TElasticUserDictionary>(ReadFixture(QStringLiteral("es7/security-user.json")));
  const auto LList = LUsers->ToList();
  LUsers->Find(QStringLiteral("m.ops"))->Roles().clear();
  LUsers->Find(QStringLiteral("m.ops"))
      ->UserMetadata()
      .Set(QStringLiteral("team"), TJsonValue::MakeString(QStringLiteral("x")));
  LUsers.reset();
  ASSERT_EQ(LList->Count(), 2);
  EXPECT_EQ(LList->Users(0)->UserName(), QStringLiteral("elastic"));
  EXPECT_EQ(LList->Users(1)->Roles().size(), 3);
  EXPECT_TRUE(LList->Users(1)->UserMetadata().Find(u"team")->IsObject());

  // The list's copy constructor is deep as well (the grid keeps such a copy).
  auto LListCopy = std::make_unique<TElasticUserList>(*LList);
  LList->Users(1)->SetFullName(QStringLiteral("changed"));
  EXPECT_EQ(LListCopy->Users(1)->FullName(), QStringLiteral("Mira Ops"));
  EXPECT_THROW(LListCopy->Users(2), EArgumentOutOfRange);
}

TEST(ElasticUser, MembersReadAndDefaults)
{
  struct TCase
  {
    const char* Name;
    const char* Json;
    const char* UserName;
    const char* FullName;
    const char* Email;
    bool Enabled;
    int Roles;
  };
  const TCase LCases[] = {
      {"all absent but roles", R"({"roles":[]})", "", "", "", false, 0},
      {"enabled true", R"({"roles":[],"enabled":true})", "", "", "", true, 0},
      {"enabled as text", R"({"roles":[],"enabled":"True"})", "", "", "", true, 0},
      {"enabled false", R"({"roles":[],"enabled":false})", "", "", "", false, 0},
      {"null texts", R"({"username":"u","roles":["a"],"full_name":null,"email":null})", "u", "", "", false, 1},
      {"text null", R"({"username":"u","roles":["a","b"],"full_name":"null","email":"e@x"})", "u", "", "e@x", false, 2},
      {"numbers as text", R"({"username":42,"roles":[7],"full_name":"F"})", "42", "F", "", false, 1},
  };
  for (const TCase& LCase : LCases)
  {
    SCOPED_TRACE(LCase.Name);
    const TElasticUser LUser(QString::fromUtf8(LCase.Json));
    EXPECT_EQ(LUser.UserName(), QString::fromUtf8(LCase.UserName));
    EXPECT_EQ(LUser.FullName(), QString::fromUtf8(LCase.FullName));
    EXPECT_EQ(LUser.Email(), QString::fromUtf8(LCase.Email));
    EXPECT_EQ(LUser.Enabled(), LCase.Enabled);
    EXPECT_EQ(LUser.Roles().size(), LCase.Roles);
    EXPECT_TRUE(LUser.UserMetadata().IsObject());
  }
}

TEST(ElasticUser, MalformedDocumentsFail)
{
  const char* LUsers[] = {
      R"({"u":{"username":"u"}})",              // no roles: the whole read fails
      R"({"u":{"roles":"admin"}})",             // roles not an array
      R"({"u":{"roles":[],"metadata":"x"}})",   // metadata not an object
      R"({"u":["roles"]})",                     // a user that is no object
      R"([{"roles":[]}])",                      // a list where the dictionary wants an object
      R"({"u":{"roles":[]},"u":{"roles":[]}})", // the same name twice
      "not json",
  };
  for (const char* LText : LUsers)
  {
    EXPECT_THROW(TElasticUserDictionary(QString::fromUtf8(LText)), EError) << LText;
  }

  EXPECT_THROW(TElasticUserList(QStringLiteral(R"({"roles":[]})")), EError);
  EXPECT_THROW(TElasticUserList(QStringLiteral(R"([{"roles":[]},5])")), EError);
  EXPECT_THROW(TElasticUser(QStringLiteral("[]")), EError);
}

TEST(ElasticUser, WritesBackAndReadsTheSame)
{
  TElasticUser LUser;
  LUser.SetUserName(QStringLiteral("j\"q"));
  LUser.Roles() << QStringLiteral("admin") << QStringLiteral("ops");
  LUser.SetFullName(QStringLiteral(" \t ")); // blank: written as null
  LUser.SetEmail(QStringLiteral("j@example.com"));
  LUser.UserMetadata().Add(QStringLiteral("level"), TJsonValue::MakeInt(3));
  LUser.SetEnabled(true);

  EXPECT_EQ(LUser.AsJsonString(),
            QStringLiteral(R"({"username":"j\"q","roles":["admin","ops"],"full_name":null,"email":"j@example.com",)"
                           R"("metadata":{"level":3},"enabled":true})"));

  const TElasticUser LBack(LUser.AsJsonString());
  EXPECT_EQ(LBack.UserName(), LUser.UserName());
  EXPECT_EQ(LBack.Roles(), LUser.Roles());
  EXPECT_TRUE(LBack.FullName().isEmpty());
  EXPECT_EQ(LBack.Email(), LUser.Email());
  EXPECT_EQ(LBack.UserMetadata(), LUser.UserMetadata());
  EXPECT_EQ(LBack.Enabled(), LUser.Enabled());

  // A copy owns its own metadata and roles.
  TElasticUser LCopy(LUser);
  LUser.UserMetadata().Set(QStringLiteral("level"), TJsonValue::MakeInt(9));
  LUser.Roles().clear();
  EXPECT_EQ(LCopy.UserMetadata().ToJson(), QStringLiteral(R"({"level":3})"));
  EXPECT_EQ(LCopy.Roles().size(), 2);
}

TEST(ElasticUser, ListAndDictionaryRoundTrip)
{
  const TElasticUserDictionary LUsers(ReadFixture(QStringLiteral("es7/security-user.json")));
  const TElasticUserDictionary LAgain(LUsers.AsJsonString());
  EXPECT_EQ(LAgain.AsJsonString(), LUsers.AsJsonString());

  const auto LList = LUsers.ToList();
  const TElasticUserList LListAgain(LList->AsJsonString());
  ASSERT_EQ(LListAgain.Count(), 2);
  EXPECT_EQ(LListAgain.Users(1)->UserName(), QStringLiteral("m.ops"));

  TElasticUserDictionary LFromList;
  LFromList.FromList(LListAgain);
  EXPECT_EQ(LFromList.AsJsonString(), LUsers.AsJsonString());

  // Two users of one name cannot be keyed.
  TElasticUserList LTwins;
  LTwins.Add(std::make_unique<TElasticUser>(QStringLiteral(R"({"username":"t","roles":[]})")));
  LTwins.Add(std::make_unique<TElasticUser>(QStringLiteral(R"({"username":"t","roles":[]})")));
  EXPECT_THROW(LFromList.FromList(LTwins), EError);

  const TElasticUserDictionary LCopy(LUsers);
  EXPECT_EQ(LCopy.AsJsonString(), LUsers.AsJsonString());
  EXPECT_NE(LCopy.Find(QStringLiteral("elastic")), LUsers.Find(QStringLiteral("elastic")));

  TElasticUserDictionary LEditable(LUsers);
  EXPECT_TRUE(LEditable.Remove(QStringLiteral("elastic")));
  EXPECT_FALSE(LEditable.Remove(QStringLiteral("elastic")));
  ASSERT_NE(LEditable.Find(QStringLiteral("m.ops")), nullptr);
  EXPECT_EQ(LEditable.Count(), 1);
}

TEST(ElasticUser, PasswordChangeBodyAndResource)
{
  struct TCase
  {
    QString Password;
    QString Body;
  };
  const TCase LCases[] = {
      {QStringLiteral("s3cret"), QStringLiteral(R"({"password":"s3cret"})")},
      {QStringLiteral("a\"b\\c"), QStringLiteral(R"({"password":"a\"b\\c"})")},
      {QStringLiteral(" lead"), QStringLiteral(R"({"password":" lead"})")},
      {QString::fromUtf8("p\xc3\xa4ss\n"), QString::fromUtf8(R"({"password":"p)"
                                                             "\xc3\xa4"
                                                             R"(ss\n"})")},
  };
  for (const TCase& LCase : LCases)
  {
    const QString LBody = TElasticUser::PasswordChangeBody(LCase.Password);
    EXPECT_EQ(LBody, LCase.Body);
    EXPECT_EQ(TJsonValue::Parse(LBody).MemberText(u"password"), LCase.Password);
  }

  EXPECT_EQ(TElasticUser::PasswordChangeResource(QStringLiteral("jacknich")),
            QStringLiteral("_security/user/jacknich/_password"));
  EXPECT_EQ(TElasticUser::PasswordChangeResource(QStringLiteral("a b/c")),
            QStringLiteral("_security/user/a%20b%2Fc/_password"));
  EXPECT_EQ(TElasticUser::PasswordChangeResource(QString::fromUtf8("m.\xc3\xb6~_-")),
            QStringLiteral("_security/user/m.%C3%B6~_-/_password"));
}
} // namespace
