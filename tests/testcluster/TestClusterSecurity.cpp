#include "TestClusterRoutes.h"

// Security users and password changes from the users of TTestClusterState:
// "_xpack/security/user" in majors 5 to 7 (x-pack; 7 keeps it beside the
// new path), "_security/user" from 6.5 on; majors 1 and 2 have neither.
// - GET <base>: every user, keyed by name, in the state's order;
// - GET <base>/<name>[,<name>...]: the users found; 404 with "{}" when none is;
// - POST or PUT <base>/<name>/_password with {"password":"..."}: "{}" on
//   success; 400 when the body is no JSON object, lacks the password or the
//   password is shorter than 6 characters; 404 for an unknown user.
// The users are served whether or not security is enabled, so that demo data
// shows them; a cluster without the security feature is a fault to inject.
// Names are taken from the raw path segment, percent-decoded on their own, so
// a name holding "/" or blanks addresses that one user.

namespace
{
using TestClusterHttp::RawSegments;
using TestClusterHttp::SendError;
using TestClusterHttp::SendJson;

TJsonValue NullableString(const QString& AText)
{
  return AText.isEmpty() ? TJsonValue() : TJsonValue::MakeString(AText);
}

TJsonValue UserDocument(const TTestUser& AUser)
{
  TJsonValue LUser = TJsonValue::MakeObject();
  LUser.Add(QStringLiteral("username"), TJsonValue::MakeString(AUser.UserName));
  TJsonValue LRoles = TJsonValue::MakeArray();
  for (const QString& LRole : AUser.Roles)
    LRoles.Append(TJsonValue::MakeString(LRole));
  LUser.Add(QStringLiteral("roles"), std::move(LRoles));
  LUser.Add(QStringLiteral("full_name"), NullableString(AUser.FullName));
  LUser.Add(QStringLiteral("email"), NullableString(AUser.Email));
  LUser.Add(QStringLiteral("metadata"), AUser.Metadata.IsObject() ? AUser.Metadata : TJsonValue::MakeObject());
  LUser.Add(QStringLiteral("enabled"), TJsonValue::MakeBool(AUser.Enabled));
  return LUser;
}

void RegisterUserRoutes(TTestCluster* ACluster, TTestRoutes& AServer, const QString& ABase)
{
  // Segments of the base path ("", "_security", "user"): the user name follows them.
  const qsizetype LNameSegment = ABase.count(u'/') + 1;
  const std::string LBase = ABase.toStdString();

  AServer.Get(LBase,
              [ACluster](const httplib::Request&, httplib::Response& ARes)
              {
                auto LGuard = ACluster->State().Lock();
                TJsonValue LUsers = TJsonValue::MakeObject();
                for (const TTestUser& LUser : ACluster->State().Users)
                  LUsers.Add(LUser.UserName, UserDocument(LUser));
                SendJson(ARes, LUsers);
              });

  auto LChangePassword = [ACluster, LNameSegment](const httplib::Request& AReq, httplib::Response& ARes)
  {
    const QStringList LSegments = RawSegments(AReq);
    if (LSegments.size() != LNameSegment + 2)
    {
      TestClusterHttp::SendNoHandler(*ACluster, AReq, ARes);
      return;
    }
    const QString LName = LSegments[LNameSegment];
    const TJsonValue LBody = TestClusterHttp::RequestJson(AReq); // 400 parse_exception when no JSON
    const TJsonValue* LPassword = LBody.IsObject() ? LBody.Find(u"password") : nullptr;
    if (!LBody.IsObject())
    {
      SendError(*ACluster, ARes, 400, QStringLiteral("parse_exception"),
                QStringLiteral("failed to parse change password request"));
      return;
    }
    if (!LPassword || !LPassword->IsString())
    {
      SendError(*ACluster, ARes, 400, QStringLiteral("action_request_validation_exception"),
                QStringLiteral("Validation Failed: 1: password must be specified;"));
      return;
    }
    if (LPassword->ScalarText().size() < 6)
    {
      SendError(*ACluster, ARes, 400, QStringLiteral("action_request_validation_exception"),
                QStringLiteral("Validation Failed: 1: passwords must be at least [6] characters long;"));
      return;
    }
    auto LGuard = ACluster->State().Lock();
    if (!ACluster->State().SetUserPassword(LName, LPassword->ScalarText()))
    {
      SendError(*ACluster, ARes, 404, QStringLiteral("resource_not_found_exception"),
                QStringLiteral("user [%1] does not exist").arg(LName));
      return;
    }
    SendJson(ARes, TJsonValue::MakeObject());
  };
  const std::string LPasswordPattern = LBase + "/(.+)/_password";
  AServer.Post(LPasswordPattern, LChangePassword);
  AServer.Put(LPasswordPattern, LChangePassword);

  AServer.Get(LBase + "/(.+)",
              [ACluster, LNameSegment](const httplib::Request& AReq, httplib::Response& ARes)
              {
                const QStringList LSegments = RawSegments(AReq);
                if (LSegments.size() != LNameSegment + 1)
                {
                  TestClusterHttp::SendNoHandler(*ACluster, AReq, ARes);
                  return;
                }
                auto LGuard = ACluster->State().Lock();
                TJsonValue LUsers = TJsonValue::MakeObject();
                for (const QString& LName : LSegments[LNameSegment].split(u',', Qt::SkipEmptyParts))
                {
                  if (const TTestUser* LUser = ACluster->State().FindUser(LName))
                  {
                    if (!LUsers.Contains(LUser->UserName))
                      LUsers.Add(LUser->UserName, UserDocument(*LUser));
                  }
                }
                SendJson(ARes, LUsers, LUsers.Count() == 0 ? 404 : 200);
              });
}
} // namespace

void RegisterSecurityRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  const int LMajor = ACluster.MajorVersion();
  if (LMajor >= 5 && LMajor <= 7)
    RegisterUserRoutes(&ACluster, AServer, QStringLiteral("/_xpack/security/user"));
  if (LMajor >= 7 || ACluster.State().VersionAtLeast(6, 5))
    RegisterUserRoutes(&ACluster, AServer, QStringLiteral("/_security/user"));
}
