#include "TestClusterRoutes.h"

// Security users and password changes from the users of TTestClusterState:
// "_xpack/security/user" in majors 5 to 7 (x-pack; 7 keeps it beside the
// new path), "_security/user" from 6.5 on; majors 1 and 2 have neither.
// - GET <base>: every user, keyed by name, in the state's order;
// - GET <base>/<name>[,<name>...]: the users found; 404 with "{}" when none is;
// - POST or PUT <base>/<name>/_password with {"password":"..."}: "{}" on
//   success; 400 when the body is no JSON object, lacks the password or the
//   password is shorter than 6 characters; 404 for an unknown user.
// The users are served when security is enabled or users were made (demo
// data shows them without it); a cluster with neither answers the list as a
// server without the security feature does, and so do 1.x, 2.x and 5.x at
// "_security/user", which they do not have.
// Names are taken from the raw path segment, percent-decoded on their own, so
// a name holding "/" or blanks addresses that one user.

namespace
{
using TestClusterHttp::SegmentsOrNoHandler;
using TestClusterHttp::SendError;
using TestClusterHttp::SendJson;

// The type of a refused request's validation error: "validation_exception" up to 6.
QString ValidationType(const TTestCluster& ACluster)
{
  return ACluster.MajorVersion() <= 6 ? QStringLiteral("validation_exception") : QStringLiteral("action_request_validation_exception");
}

// The refusal of a password shorter than 6 characters.
void SendShortPassword(const TTestCluster& ACluster, httplib::Response& ARes)
{
  SendError(ACluster, ARes, 400, ValidationType(ACluster),
            QStringLiteral("Validation Failed: 1: passwords must be at least [6] characters long;"));
}

// The user name of a request to <base>/<name>, followed by AAfter more
// segments ("_password"); nothing when the path has other segments, after
// the "no handler found" answer.
std::optional<QString> UserNameOf(const TTestCluster& ACluster, const httplib::Request& AReq, httplib::Response& ARes,
                                  qsizetype ANameSegment, qsizetype AAfter = 0)
{
  const std::optional<QStringList> LSegments = SegmentsOrNoHandler(ACluster, AReq, ARes, ANameSegment + 1 + AAfter);
  if (!LSegments)
    return std::nullopt;
  return (*LSegments)[ANameSegment];
}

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

// Whether the cluster serves the users: with security enabled, or with
// users made (demo data shows them without it). A cluster with neither
// answers the list as a server without the security feature does.
bool OffersSecurity(const TTestClusterState& AState)
{
  return AState.SecurityEnabled || !AState.Users.empty();
}

// The list of users asked of a server without the security feature: 1.x
// and 2.x take the path for an index's feature, 5.x for an unknown
// endpoint (400 either way); from 6 on only POST has a route there (405).
void SendWithoutSecurity(const TTestCluster& ACluster, const httplib::Request& AReq, httplib::Response& ARes)
{
  const int LMajor = ACluster.MajorVersion();
  if (LMajor <= 2)
    SendError(ACluster, ARes, 400,
              LMajor == 1 ? QStringLiteral("elasticsearch_illegal_argument_exception") : QStringLiteral("illegal_argument_exception"),
              QStringLiteral("No feature for name [user]"));
  else if (LMajor <= 5)
    SendError(ACluster, ARes, 400, QStringLiteral("illegal_argument_exception"),
              QStringLiteral("No endpoint or operation is available at [user]"));
  else
  {
    ARes.set_header("Allow", "POST");
    TJsonValue LBody = TJsonValue::MakeObject();
    LBody.Add(QStringLiteral("error"), TJsonValue::MakeString(QStringLiteral("Incorrect HTTP method for uri [%1] and method [%2], allowed: [POST]")
                                                                  .arg(QString::fromStdString(AReq.target), QString::fromStdString(AReq.method))));
    LBody.Add(QStringLiteral("status"), TJsonValue::MakeInt(405));
    SendJson(ARes, LBody, 405);
  }
}

void RegisterUserRoutes(TTestCluster* ACluster, TTestRoutes& AServer, const QString& ABase)
{
  // Segments of the base path ("", "_security", "user"): the user name follows them.
  const qsizetype LNameSegment = ABase.count(u'/') + 1;
  const std::string LBase = ABase.toStdString();

  AServer.Get(LBase,
              [ACluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                auto LGuard = ACluster->State().Lock();
                if (!OffersSecurity(ACluster->State()))
                {
                  SendWithoutSecurity(*ACluster, AReq, ARes);
                  return;
                }
                TJsonValue LUsers = TJsonValue::MakeObject();
                for (const TTestUser& LUser : ACluster->State().Users)
                  LUsers.Add(LUser.UserName, UserDocument(LUser));
                SendJson(ARes, LUsers);
              });

  auto LChangePassword = [ACluster, LNameSegment](const httplib::Request& AReq, httplib::Response& ARes)
  {
    const std::optional<QString> LName = UserNameOf(*ACluster, AReq, ARes, LNameSegment, 1);
    if (!LName)
      return;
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
      SendShortPassword(*ACluster, ARes);
      return;
    }
    auto LGuard = ACluster->State().Lock();
    if (!ACluster->State().SetUserPassword(*LName, LPassword->ScalarText()))
    {
      SendError(*ACluster, ARes, 404, QStringLiteral("resource_not_found_exception"),
                QStringLiteral("user [%1] does not exist").arg(*LName));
      return;
    }
    SendJson(ARes, TJsonValue::MakeObject());
  };
  const std::string LPasswordPattern = LBase + "/(.+)/_password";
  AServer.Post(LPasswordPattern, LChangePassword);
  AServer.Put(LPasswordPattern, LChangePassword);

  // Creating or updating a user: the password is needed for a new user only.
  auto LPutUser = [ACluster, LNameSegment](const httplib::Request& AReq, httplib::Response& ARes)
  {
    const std::optional<QString> LName = UserNameOf(*ACluster, AReq, ARes, LNameSegment);
    if (!LName)
      return;
    const TJsonValue LBody = TestClusterHttp::RequestJson(AReq);
    if (!LBody.IsObject())
    {
      SendError(*ACluster, ARes, 400, QStringLiteral("parse_exception"), QStringLiteral("failed to parse add user request"));
      return;
    }
    auto LGuard = ACluster->State().Lock();
    const TTestUser* LExisting = ACluster->State().FindUser(*LName);
    TTestUser LUser = LExisting ? *LExisting : TTestUser();
    LUser.UserName = *LName;
    const TJsonValue* LPassword = LBody.Find(u"password");
    if (LPassword && LPassword->IsString() && LPassword->ScalarText().size() < 6)
    {
      SendShortPassword(*ACluster, ARes);
      return;
    }
    if (!LExisting && !LPassword)
    {
      SendError(*ACluster, ARes, 400, QStringLiteral("action_request_validation_exception"),
                QStringLiteral("Validation Failed: 1: password must be specified unless you are updating an existing user;"));
      return;
    }
    if (LPassword)
      LUser.Password = LPassword->Text();
    if (const TJsonValue* LRoles = LBody.Find(u"roles"); LRoles && LRoles->IsArray())
    {
      LUser.Roles.clear();
      for (const TJsonValue& LRole : LRoles->Elements())
        LUser.Roles << LRole.Text();
    }
    if (const TJsonValue* LFullName = LBody.Find(u"full_name"))
      LUser.FullName = LFullName->IsNull() ? QString() : LFullName->Text();
    if (const TJsonValue* LEmail = LBody.Find(u"email"))
      LUser.Email = LEmail->IsNull() ? QString() : LEmail->Text();
    if (const TJsonValue* LMetadata = LBody.Find(u"metadata"); LMetadata && LMetadata->IsObject())
      LUser.Metadata = *LMetadata;
    if (const TJsonValue* LEnabled = LBody.Find(u"enabled"))
      LUser.Enabled = LEnabled->BoolValue();
    ACluster->State().AddUser(std::move(LUser));
    // {"user":{"created":...}} up to 6, {"created":...} from 6 on.
    TJsonValue LCreated = TJsonValue::MakeObject();
    LCreated.Add(QStringLiteral("created"), TJsonValue::MakeBool(!LExisting));
    TJsonValue LResponse = TJsonValue::MakeObject();
    if (ACluster->MajorVersion() <= 6)
      LResponse.Add(QStringLiteral("user"), LCreated);
    if (ACluster->MajorVersion() >= 6)
      LResponse.Add(QStringLiteral("created"), TJsonValue::MakeBool(!LExisting));
    SendJson(ARes, LResponse);
  };
  AServer.Put(LBase + "/([^/]+)", LPutUser);
  AServer.Post(LBase + "/([^/]+)", LPutUser);
  AServer.Delete(LBase + "/([^/]+)",
                 [ACluster, LNameSegment](const httplib::Request& AReq, httplib::Response& ARes)
                 {
                   const std::optional<QString> LName = UserNameOf(*ACluster, AReq, ARes, LNameSegment);
                   if (!LName)
                     return;
                   auto LGuard = ACluster->State().Lock();
                   const bool LFound = ACluster->State().RemoveUser(*LName);
                   TJsonValue LResponse = TJsonValue::MakeObject();
                   LResponse.Add(QStringLiteral("found"), TJsonValue::MakeBool(LFound));
                   SendJson(ARes, LResponse, LFound ? 200 : 404);
                 });

  AServer.Get(LBase + "/(.+)",
              [ACluster, LNameSegment](const httplib::Request& AReq, httplib::Response& ARes)
              {
                const std::optional<QString> LNames = UserNameOf(*ACluster, AReq, ARes, LNameSegment);
                if (!LNames)
                  return;
                auto LGuard = ACluster->State().Lock();
                TJsonValue LUsers = TJsonValue::MakeObject();
                for (const QString& LName : LNames->split(u',', Qt::SkipEmptyParts))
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

// Who the request's credentials are: the user as the users' list shows it,
// with the realm that knows it.
void RegisterAuthenticate(TTestCluster* ACluster, TTestRoutes& AServer, const std::string& APath)
{
  AServer.Get(APath,
              [ACluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                const std::string LHeader = AReq.get_header_value("Authorization");
                const QByteArray LCredentials =
                    LHeader.rfind("Basic ", 0) == 0 ? QByteArray::fromBase64(QByteArray::fromStdString(LHeader.substr(6))) : QByteArray();
                const QString LName = QString::fromUtf8(LCredentials.left(LCredentials.indexOf(':')));
                auto LGuard = ACluster->State().Lock();
                const TTestUser* LUser = ACluster->State().FindUser(LName);
                if (!LUser)
                {
                  SendError(*ACluster, ARes, 401, QStringLiteral("security_exception"),
                            QStringLiteral("missing authentication credentials for REST request [%1]").arg(QString::fromStdString(AReq.path)));
                  return;
                }
                TJsonValue LDocument = UserDocument(*LUser);
                TJsonValue LRealm = TJsonValue::MakeObject();
                LRealm.Add(QStringLiteral("name"), TJsonValue::MakeString(QStringLiteral("default_native")));
                LRealm.Add(QStringLiteral("type"), TJsonValue::MakeString(QStringLiteral("native")));
                LDocument.Add(QStringLiteral("authentication_realm"), LRealm);
                LDocument.Add(QStringLiteral("lookup_realm"), LRealm);
                if (ACluster->MajorVersion() >= 7)
                  LDocument.Add(QStringLiteral("authentication_type"), TJsonValue::MakeString(QStringLiteral("realm")));
                SendJson(ARes, LDocument);
              });
}
} // namespace

void RegisterSecurityRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  const int LMajor = ACluster.MajorVersion();
  if (LMajor >= 5 && LMajor <= 7)
  {
    RegisterUserRoutes(&ACluster, AServer, QStringLiteral("/_xpack/security/user"));
    RegisterAuthenticate(&ACluster, AServer, "/_xpack/security/_authenticate");
  }
  if (LMajor >= 7 || ACluster.State().VersionAtLeast(6, 5))
  {
    RegisterUserRoutes(&ACluster, AServer, QStringLiteral("/_security/user"));
    RegisterAuthenticate(&ACluster, AServer, "/_security/_authenticate");
  }
  else if (LMajor <= 5)
  {
    // No such API: the users window's request meets another route.
    AServer.Get("/_security/user", [LCluster = &ACluster](const httplib::Request& AReq, httplib::Response& ARes)
                { SendWithoutSecurity(*LCluster, AReq, ARes); });
  }
}
