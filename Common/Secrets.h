#pragma once

#include <QString>
#include <QStringView>

// Finds the secret values in what a user types: a request's resource or
// body. One scan serves two ends:
// - the detector (CarriesSecret): a request history stores an entry exactly
//   as typed, or, when it carries a secret value, keeps it in memory only;
// - the masker (Masked): a log line shows the request with every secret value
//   emptied and everything else as typed.
//
// A secret value is
// - a string or number that is the value of a JSON member with a secret name
//   (IsSecretName), at any depth, also inside an array that is such a value;
//   an object under a secret name is not a secret in itself, its members are
//   judged by their own names;
// - the value of a "name=value" pair with a secret name, wherever it stands
//   (a query parameter, a form body, inside a JSON string), the name also
//   percent-encoded;
// - the value of a "name: value" line (a header such as "Authorization:",
//   a settings line) with a secret name: at the start of a line, just inside
//   a quote that opens there or after a blank, and in a resource also after
//   any blank;
// - the user information of a URL ("http://user:pw@host"), also with JSON
//   escapes ("http:\/\/u:p\u0040h") or percent-encoded inside another URL;
// - the credentials of a "Basic", "Bearer" or "ApiKey" token, and the
//   password of a curl "-u user:pw" or "--user user:pw".
// JSON escapes inside strings are read, also a JSON text inside a string.
class TSecrets
{
public:
  TSecrets() = delete;

  enum class TKind
  {
    Body,     // a request body: any text, JSON or not
    Resource  // a resource path, or a whole URL, on one line
  };

  // True when the name's last word (words split at "_", "-", ".", any other
  // character that is not a letter or digit, and where a lower-case letter
  // is followed by an upper-case one; any letter case) is one of the secret
  // words, or its last two words form one of the secret pairs ("apiKey",
  // "x.access-key"). A plural "s" counts as the word. "tokenizer",
  // "max_token_length" or "token_chars" are not secret names.
  static bool IsSecretName(QStringView AName);

  // True when the text carries at least one secret value.
  static bool CarriesSecret(const QString& AText, TKind AKind);

  // The text with every secret value emptied: a string value of a JSON
  // member becomes "", a number "", any other value (a parameter's, a
  // header's, a token, a URL's user information) is taken out. Objects and
  // arrays stay; everything that is not a secret value stays as typed.
  static QString Masked(const QString& AText, TKind AKind);
};
