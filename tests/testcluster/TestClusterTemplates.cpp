#include "TestClusterRoutes.h"

// Index templates, read from the templates of TTestClusterState:
// - GET /_template: every template, keyed by name, in the state's order
//   ("{}" when there is none);
// - GET /_template/<name>[,<name>...]: the templates named ("*" wildcards
//   allowed); 404 with "{}" when none matches.
// Each template is written in the shape of the cluster's major version:
// "order" first (0 when the stored body has none), "version" from major 5 on
// when the body has one, the patterns as "template" (a string) before major 6
// and as "index_patterns" (an array) from 6 on, then "settings" (flat
// "index.x" keys in major 1), "mappings" and "aliases", each an empty object
// when the body has none. Mappings are served as stored. "?pretty" answers
// indented JSON as the servers print it. The name is taken from the raw path
// segment, percent-decoded on its own, so a name holding "/" or blanks
// addresses that one template.

namespace
{
using TestClusterHttp::RawSegments;

// --- the template document -----------------------------------------------------------

// Nested settings as flat "a.b.c" keys, the values as texts.
void Flatten(const TJsonValue& AValue, const QString& APrefix, TJsonValue& AOut)
{
  for (const TJsonValue::TMember& LMember : AValue.Members())
  {
    const QString LKey = APrefix.isEmpty() ? LMember.first : APrefix + u'.' + LMember.first;
    if (LMember.second.IsObject())
      Flatten(LMember.second, LKey, AOut);
    else
      AOut.Add(LKey, LMember.second.IsString() || LMember.second.IsArray() ? LMember.second
                                                                          : TJsonValue::MakeString(LMember.second.Text()));
  }
}

// A template's settings as the servers keep them: every key below "index."
// and every value a text; flat keys in major 1, nested objects from 2 on.
TJsonValue TemplateSettings(const TJsonValue& ASettings, int AMajor)
{
  TJsonValue LFlat = TJsonValue::MakeObject();
  Flatten(ASettings, QString(), LFlat);
  TJsonValue LResult = TJsonValue::MakeObject();
  for (const TJsonValue::TMember& LMember : LFlat.Members())
  {
    const QString LKey = LMember.first.startsWith(u"index.") ? LMember.first : QStringLiteral("index.") + LMember.first;
    if (AMajor <= 1)
    {
      LResult.Add(LKey, LMember.second);
      continue;
    }
    TJsonValue* LLevel = &LResult;
    const QStringList LParts = LKey.split(u'.');
    for (qsizetype I = 0; I + 1 < LParts.size(); ++I)
    {
      TJsonValue* LNext = LLevel->Find(LParts[I]);
      LLevel = LNext && LNext->IsObject() ? LNext : &LLevel->Set(LParts[I], TJsonValue::MakeObject());
    }
    LLevel->Set(LParts.last(), LMember.second);
  }
  return LResult;
}

TJsonValue ObjectMember(const TJsonValue& ABody, QStringView AName)
{
  const TJsonValue* LValue = ABody.Find(AName);
  return LValue && LValue->IsObject() ? *LValue : TJsonValue::MakeObject();
}

TJsonValue TemplateDocument(const TTestTemplate& ATemplate, int AMajor)
{
  const TJsonValue& LBody = ATemplate.Body;
  TJsonValue LResult = TJsonValue::MakeObject();
  const TJsonValue* LOrder = LBody.Find(u"order");
  LResult.Add(QStringLiteral("order"), LOrder && LOrder->IsNumber() ? *LOrder : TJsonValue::MakeInt(0));
  if (const TJsonValue* LVersion = LBody.Find(u"version"); LVersion && AMajor >= 5)
    LResult.Add(QStringLiteral("version"), *LVersion);

  QStringList LPatterns;
  if (const TJsonValue* LList = LBody.Find(u"index_patterns"))
  {
    if (LList->IsArray())
      for (const TJsonValue& LPattern : LList->Elements())
        LPatterns.append(LPattern.Text());
    else
      LPatterns.append(LList->Text());
  }
  else if (const TJsonValue* LPattern = LBody.Find(u"template"))
    LPatterns.append(LPattern->Text());
  if (AMajor >= 6)
  {
    TJsonValue LArray = TJsonValue::MakeArray();
    for (const QString& LPattern : LPatterns)
      LArray.Append(TJsonValue::MakeString(LPattern));
    LResult.Add(QStringLiteral("index_patterns"), std::move(LArray));
  }
  else
    LResult.Add(QStringLiteral("template"), TJsonValue::MakeString(LPatterns.value(0)));

  LResult.Add(QStringLiteral("settings"), TemplateSettings(ObjectMember(LBody, u"settings"), AMajor));
  LResult.Add(QStringLiteral("mappings"), ObjectMember(LBody, u"mappings"));
  LResult.Add(QStringLiteral("aliases"), ObjectMember(LBody, u"aliases"));
  return LResult;
}
} // namespace

void RegisterTemplateRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  TTestCluster* LCluster = &ACluster;

  AServer.Get("/_template",
              [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                auto LGuard = LCluster->State().Lock();
                const int LMajor = LCluster->MajorVersion();
                TestClusterHttp::TypesRemovalWarning(LCluster->State(), AReq, ARes, "get template", true);
                TJsonValue LTemplates = TJsonValue::MakeObject();
                for (const TTestTemplate& LTemplate : LCluster->State().Templates)
                  LTemplates.Add(LTemplate.Name, TemplateDocument(LTemplate, LMajor));
                TestClusterHttp::SendJsonOrPretty(AReq, ARes, LTemplates, 200);
              });

  // A legacy template put or deleted by name: the patterns are required
  // ("index_patterns" from 6 on, "template" before).
  AServer.Put("/_template/([^/]+)",
              [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                const QString LName = RawSegments(AReq).value(2);
                auto LGuard = LCluster->State().Lock();
                const TJsonValue LBody = TestClusterHttp::RequestJson(AReq);
                if (LBody.IsObject() && LBody.Contains(u"mappings"))
                  TestClusterHttp::TypesRemovalWarning(LCluster->State(), AReq, ARes, "put template", false);
                if (LCluster->State().VersionAtLeast(7, 17))
                  TestClusterHttp::AddWarning(LCluster->State(), ARes,
                                              QStringLiteral("Legacy index templates are deprecated in favor of composable templates."));
                const bool LPatterns = LBody.IsObject() && (LBody.Contains(u"index_patterns") ||
                                                            (LCluster->MajorVersion() < 8 && LBody.Contains(u"template")));
                if (!LPatterns)
                {
                  TestClusterHttp::SendError(*LCluster, ARes, 400, QStringLiteral("action_request_validation_exception"),
                                             QStringLiteral("Validation Failed: 1: index patterns are missing;"));
                  return;
                }
                LCluster->State().SetTemplate(LName, LBody);
                TJsonValue LResponse = TJsonValue::MakeObject();
                LResponse.Add(QStringLiteral("acknowledged"), TJsonValue::MakeBool(true));
                TestClusterHttp::SendJson(ARes, LResponse);
              });
  AServer.Delete("/_template/([^/]+)",
                 [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
                 {
                   const QString LName = RawSegments(AReq).value(2);
                   if (!LCluster->State().RemoveTemplate(LName))
                   {
                     TestClusterHttp::SendError(*LCluster, ARes, 404, QStringLiteral("index_template_missing_exception"),
                                                QStringLiteral("index_template [%1] missing").arg(LName));
                     return;
                   }
                   TJsonValue LResponse = TJsonValue::MakeObject();
                   LResponse.Add(QStringLiteral("acknowledged"), TJsonValue::MakeBool(true));
                   TestClusterHttp::SendJson(ARes, LResponse);
                 });

  AServer.Head("/_template/(.+)");
  AServer.Get("/_template/(.+)",
              [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
              {
                const QStringList LSegments = RawSegments(AReq); // "", "_template", the names
                if (LSegments.size() != 3)
                {
                  TestClusterHttp::SendNoHandler(*LCluster, AReq, ARes);
                  return;
                }
                auto LGuard = LCluster->State().Lock();
                const int LMajor = LCluster->MajorVersion();
                TestClusterHttp::TypesRemovalWarning(LCluster->State(), AReq, ARes, "get template", true);
                TJsonValue LTemplates = TJsonValue::MakeObject();
                const QStringList LNames = LSegments[2].split(u',', Qt::SkipEmptyParts);
                for (const TTestTemplate& LTemplate : LCluster->State().Templates)
                {
                  for (const QString& LName : LNames)
                  {
                    if (TestClusterHttp::MatchesWildcard(LName, LTemplate.Name))
                    {
                      LTemplates.Add(LTemplate.Name, TemplateDocument(LTemplate, LMajor));
                      break;
                    }
                  }
                }
                TestClusterHttp::SendJsonOrPretty(AReq, ARes, LTemplates, LTemplates.Count() == 0 ? 404 : 200);
              });
}
