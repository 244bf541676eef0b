#pragma once

// Recorded exchanges with a real Elasticsearch node: what the program sent
// (method, target with its query, how it authenticated, Content-Type and
// body) and what the node answered (status, the headers that matter:
// Content-Type, X-Elastic-Product, Warning and Allow; and the body). One scenario of the real-node suite is one file,
// tests/fixtures/real/es<major>/<scenario>.json, written by that suite when
// CORVANTIS_RECORD names a folder and replayed against the test cluster by
// the conformance test.
//
// The file is JSON: the node's version, the user name the suite connected as
// (its password is never written), and the exchanges in the order they
// happened, one compact object a line so that a change reads well in a diff.

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <vector>

struct TRecordedExchange
{
  QString Method;
  QString Target; // path and query as sent, still percent-encoded
  // How the request authenticated: empty for no credentials, "admin" for the
  // node's own user (whose password stays out of the recording), otherwise
  // "<user>:<password>" of a user the suite made up itself.
  QString Auth;
  QString RequestContentType;
  QByteArray RequestBody;
  int Status = 0; // -1: the node gave no answer
  QString ContentType;
  QString Product;      // X-Elastic-Product
  QStringList Warnings; // every Warning header, in order
  QString Allow;        // the methods a 405 answer names; empty when the node sent no Allow
  QByteArray Body;
};

struct TRecordedScenario
{
  QString Name;
  int Major = 0;
  QString Version; // the node's version.number
  QString AdminUser;
  std::vector<TRecordedExchange> Exchanges;

  QByteArray ToText() const
  {
    TJsonValue LHead = TJsonValue::MakeObject();
    LHead.Add(QStringLiteral("scenario"), TJsonValue::MakeString(Name));
    LHead.Add(QStringLiteral("major"), TJsonValue::MakeInt(Major));
    LHead.Add(QStringLiteral("version"), TJsonValue::MakeString(Version));
    LHead.Add(QStringLiteral("admin_user"), TJsonValue::MakeString(AdminUser));
    QByteArray LText = LHead.ToJsonUtf8();
    LText.chop(1); // the closing brace: the exchanges follow
    LText += ",\n\"exchanges\":[";
    for (std::size_t I = 0; I < Exchanges.size(); ++I)
    {
      TRecordedExchange LExchange = Exchanges[I];
      ShortenClientLists(LExchange);
      TJsonValue LItem = TJsonValue::MakeObject();
      LItem.Add(QStringLiteral("method"), TJsonValue::MakeString(LExchange.Method));
      LItem.Add(QStringLiteral("target"), TJsonValue::MakeString(LExchange.Target));
      LItem.Add(QStringLiteral("auth"), TJsonValue::MakeString(LExchange.Auth));
      LItem.Add(QStringLiteral("request_content_type"), TJsonValue::MakeString(LExchange.RequestContentType));
      LItem.Add(QStringLiteral("request_body"), TJsonValue::MakeString(QString::fromUtf8(LExchange.RequestBody)));
      LItem.Add(QStringLiteral("status"), TJsonValue::MakeInt(LExchange.Status));
      LItem.Add(QStringLiteral("content_type"), TJsonValue::MakeString(LExchange.ContentType));
      LItem.Add(QStringLiteral("product"), TJsonValue::MakeString(LExchange.Product));
      TJsonValue LWarnings = TJsonValue::MakeArray();
      for (const QString& LWarning : LExchange.Warnings)
        LWarnings.Append(TJsonValue::MakeString(LWarning));
      LItem.Add(QStringLiteral("warnings"), std::move(LWarnings));
      // Only answers that name their methods (405) have it.
      if (!LExchange.Allow.isEmpty())
        LItem.Add(QStringLiteral("allow"), TJsonValue::MakeString(LExchange.Allow));
      LItem.Add(QStringLiteral("body"), TJsonValue::MakeString(QString::fromUtf8(LExchange.Body)));
      LText += I == 0 ? "\n" : ",\n";
      LText += LItem.ToJsonUtf8();
    }
    LText += "\n]}\n";
    return LText;
  }

  // Raises EError when the text is not a recording.
  static TRecordedScenario FromText(const QByteArray& AText)
  {
    const TJsonValue LRoot = TJsonValue::ParseObject(AText);
    TRecordedScenario LScenario;
    LScenario.Name = LRoot.MemberText(u"scenario", QString());
    LScenario.Major = LRoot.MemberText(u"major", QStringLiteral("0")).toInt();
    LScenario.Version = LRoot.MemberText(u"version", QString());
    LScenario.AdminUser = LRoot.MemberText(u"admin_user", QString());
    const TJsonValue* LExchanges = LRoot.Find(u"exchanges");
    if (LScenario.Name.isEmpty() || LScenario.Major <= 0 || !LExchanges || !LExchanges->IsArray())
      throw EError(QStringLiteral("not a recorded scenario"));
    for (const TJsonValue& LItem : LExchanges->Elements())
    {
      TRecordedExchange LExchange;
      LExchange.Method = LItem.MemberText(u"method", QString());
      LExchange.Target = LItem.MemberText(u"target", QString());
      LExchange.Auth = LItem.MemberText(u"auth", QString());
      LExchange.RequestContentType = LItem.MemberText(u"request_content_type", QString());
      LExchange.RequestBody = LItem.MemberText(u"request_body", QString()).toUtf8();
      LExchange.Status = LItem.MemberText(u"status", QStringLiteral("0")).toInt();
      LExchange.ContentType = LItem.MemberText(u"content_type", QString());
      LExchange.Product = LItem.MemberText(u"product", QString());
      if (const TJsonValue* LWarnings = LItem.Find(u"warnings"))
        for (const TJsonValue& LWarning : LWarnings->Elements())
          LExchange.Warnings << LWarning.Text();
      LExchange.Allow = LItem.MemberText(u"allow", QString());
      LExchange.Body = LItem.MemberText(u"body", QString()).toUtf8();
      LScenario.Exchanges.push_back(std::move(LExchange));
    }
    return LScenario;
  }

  static TRecordedScenario Load(const QString& APath)
  {
    QFile LFile(APath);
    if (!LFile.open(QIODevice::ReadOnly))
      throw EError(QStringLiteral("cannot read %1").arg(APath));
    return FromText(LFile.readAll());
  }

  // A node's statistics list every HTTP client the node has served since it
  // started (from 7.x on, hundreds after a test run): a recording keeps the
  // first of them, the body then written compactly.
  static void ShortenClientLists(TRecordedExchange& AExchange)
  {
    if (!AExchange.Target.startsWith(u"/_nodes") || !AExchange.ContentType.startsWith(u"application/json"))
      return;
    TJsonValue LRoot;
    try
    {
      LRoot = TJsonValue::Parse(AExchange.Body);
    }
    catch (const EError&)
    {
      return;
    }
    TJsonValue* LNodes = LRoot.IsObject() ? LRoot.Find(u"nodes") : nullptr;
    if (!LNodes || !LNodes->IsObject())
      return;
    bool LShortened = false;
    for (qsizetype I = 0; I < LNodes->Count(); ++I)
    {
      TJsonValue* LClients = LNodes->Find(LNodes->MemberName(I).ToString());
      LClients = LClients ? LClients->Find(u"http") : nullptr;
      LClients = LClients ? LClients->Find(u"clients") : nullptr;
      if (!LClients || !LClients->IsArray() || LClients->Count() <= 1)
        continue;
      TJsonValue LFirst = TJsonValue::MakeArray();
      LFirst.Append(LClients->At(0));
      *LClients = std::move(LFirst);
      LShortened = true;
    }
    if (LShortened)
      AExchange.Body = LRoot.ToJsonUtf8();
  }

  // Writes <AFolder>/es<major>/<name>.json, the client lists of node
  // statistics shortened; raises EError when it cannot.
  void Save(const QString& AFolder) const
  {
    const QString LFolder = QStringLiteral("%1/es%2").arg(AFolder).arg(Major);
    if (!QDir().mkpath(LFolder))
      throw EError(QStringLiteral("cannot make %1").arg(LFolder));
    QSaveFile LFile(QStringLiteral("%1/%2.json").arg(LFolder, Name));
    if (!LFile.open(QIODevice::WriteOnly) || LFile.write(ToText()) < 0 || !LFile.commit())
      throw EError(QStringLiteral("cannot write %1").arg(LFile.fileName()));
  }
};
