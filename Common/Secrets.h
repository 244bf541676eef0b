#pragma once

#include <QString>
#include <QStringView>

// The one filter that takes secrets out of what the program keeps or logs:
// the request histories of the console and the query dialog, and every log
// line that carries a request's resource or body. A value is a secret by the
// name it stands under (IsSecretName): the value of a JSON member, at any
// depth and in arrays too, and of a query parameter ("?password=..."). User
// information in a URL ("http://elastic:pw@host/...") is dropped whole, and
// in a resource also the credentials of an "Authorization" header or a
// "Basic", "Bearer" or "ApiKey" token typed into it. Everything else stays
// exactly as typed, so a text that need not be valid JSON keeps its layout.
class TSecrets
{
public:
  TSecrets() = delete;

  // True when the name's last word (words split at "_", "-", ".", any other
  // character that is not a letter or digit, and where a lower-case letter
  // is followed by an upper-case one; any letter case) is one of the secret
  // words, or its last two words form one of the secret pairs ("apiKey",
  // "x.access-key"). A plural "s" counts as the word. "tokenizer",
  // "max_token_length" or "token_chars" are not secret names.
  static bool IsSecretName(QStringView AName);

  // A request body with every secret value emptied: a string becomes "", an
  // object {}, an array [], anything else "". User information and secret
  // query parameters inside its strings are taken out as in a resource.
  static QString FromBody(const QString& AText);

  // A resource, or a whole URL: user information dropped, secret query
  // parameters and header values emptied, authorization tokens dropped.
  static QString FromResource(const QString& AText);

  // A console history entry (resource, the character 4, body) or, without
  // that character, a body alone.
  static QString FromEntry(const QString& AText);
};
