#include "Common/Secrets.h"

#include "Common/Exceptions.h"
#include "Common/JsonComments.h"
#include "Common/JsonValue.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>

namespace
{

// The names whose values are secrets, matched against a name's last word.
const std::array<QLatin1String, 7> SecretWords{QLatin1String("password"), QLatin1String("passwd"),
                                               QLatin1String("pwd"),      QLatin1String("secret"),
                                               QLatin1String("token"),    QLatin1String("credentials"),
                                               QLatin1String("authorization")};
// Secret pairs, matched against a name's last two words joined, or its last word alone ("apikey").
// "password_hash" carries a user's password hash in the users API.
const std::array<QLatin1String, 5> SecretPairs{QLatin1String("apikey"), QLatin1String("accesskey"),
                                               QLatin1String("secretkey"), QLatin1String("privatekey"),
                                               QLatin1String("passwordhash")};
// Parts of the words above: a text holding none of them names no secret.
const std::array<QLatin1String, 6> SecretRoots{QLatin1String("pass"),       QLatin1String("pwd"),
                                               QLatin1String("secret"),     QLatin1String("token"),
                                               QLatin1String("credentials"), QLatin1String("key")};
const QLatin1String Authorization("authorization");

const QChar Backslash = QLatin1Char('\\');
const QChar Quote = QLatin1Char('"');
const QChar EntrySeparator(4);

bool MayNameSecret(const QString& AText)
{
  return std::any_of(SecretRoots.begin(), SecretRoots.end(),
                     [&AText](QLatin1String ARoot) { return AText.contains(ARoot, Qt::CaseInsensitive); }) ||
         AText.contains(Authorization, Qt::CaseInsensitive);
}

// The word equals the entry, or is its plural.
bool WordIs(const QString& AWord, QLatin1String AEntry)
{
  return AWord == AEntry || (AWord.size() == AEntry.size() + 1 && AWord.startsWith(AEntry) && AWord.endsWith(u's'));
}

bool InTable(const QString& AWord, const auto& ATable)
{
  return std::any_of(ATable.begin(), ATable.end(), [&AWord](QLatin1String AEntry) { return WordIs(AWord, AEntry); });
}

// ---- JSON members ------------------------------------------------------------

// The end of the JSON string that starts at APos (a double quote): the
// position after its closing quote, or the end of the text.
qsizetype StringEnd(const QString& AText, qsizetype APos)
{
  for (qsizetype I = APos + 1; I < AText.size(); ++I)
  {
    if (AText.at(I) == Backslash)
      ++I;
    else if (AText.at(I) == Quote)
      return I + 1;
  }
  return AText.size();
}

// The end of the object or array that starts at APos: the position after
// its closing bracket, or the end of the text.
qsizetype NestedEnd(const QString& AText, qsizetype APos)
{
  qsizetype Depth = 0;
  for (qsizetype I = APos; I < AText.size(); ++I)
  {
    const QChar C = AText.at(I);
    if (C == Quote)
      I = StringEnd(AText, I) - 1;
    else if (C == QLatin1Char('{') || C == QLatin1Char('['))
      ++Depth;
    else if ((C == QLatin1Char('}') || C == QLatin1Char(']')) && --Depth == 0)
      return I + 1;
  }
  return AText.size();
}

// The text of a JSON string literal (quotes included) with its escapes read;
// a literal that is not valid JSON counts as its characters.
QString StringText(QStringView ALiteral)
{
  if (!ALiteral.contains(Backslash))
    return ALiteral.mid(1, ALiteral.size() - 2).toString();
  try
  {
    return TJsonValue::Parse(ALiteral.toString()).Text();
  }
  catch (const EError&)
  {
    return ALiteral.toString();
  }
}

qsizetype SkipBlanks(const QString& AText, qsizetype APos)
{
  while (APos < AText.size() && AText.at(APos).isSpace())
    ++APos;
  return APos;
}

// AText with the value of every member that has a secret name emptied, the
// members found in AScan: AText itself, or AText as the server reads it
// (its comments made blanks, every character in its place).
QString WithoutSecretMembersIn(const QString& AText, const QString& AScan)
{
  QString Result;
  qsizetype Copied = 0;
  qsizetype Pos = 0;
  while ((Pos = AScan.indexOf(Quote, Pos)) >= 0)
  {
    const qsizetype NameEnd = StringEnd(AScan, Pos);
    const qsizetype NameStart = Pos;
    Pos = NameEnd;
    // A string followed by ":" names a member; the others are values.
    const qsizetype Colon = SkipBlanks(AScan, NameEnd);
    if (Colon >= AScan.size() || AScan.at(Colon) != QLatin1Char(':') ||
        !TSecrets::IsSecretName(StringText(QStringView(AScan).sliced(NameStart, NameEnd - NameStart))))
      continue;
    const qsizetype ValueStart = SkipBlanks(AScan, Colon + 1);
    if (ValueStart >= AScan.size())
      continue;
    const QChar First = AScan.at(ValueStart);
    qsizetype ValueEnd;
    QString Empty = QStringLiteral("\"\"");
    if (First == Quote)
      ValueEnd = StringEnd(AScan, ValueStart);
    else if (First == QLatin1Char('{') || First == QLatin1Char('['))
    {
      ValueEnd = NestedEnd(AScan, ValueStart);
      Empty = First == QLatin1Char('{') ? QStringLiteral("{}") : QStringLiteral("[]");
    }
    else
    {
      // Not a string (a number, or text the user has not quoted yet): up to
      // the end of the member.
      ValueEnd = ValueStart;
      while (ValueEnd < AScan.size() && !QStringLiteral(",}]\r\n").contains(AScan.at(ValueEnd)))
        ++ValueEnd;
      while (ValueEnd > ValueStart && AScan.at(ValueEnd - 1).isSpace())
        --ValueEnd;
    }
    Result += QStringView(AText).sliced(Copied, ValueStart - Copied);
    Result += Empty;
    Copied = ValueEnd;
    Pos = ValueEnd;
  }
  if (Copied == 0)
    return AText;
  Result += QStringView(AText).sliced(Copied);
  return Result;
}

// AText with the value of every member that has a secret name emptied:
// as it is written, and as the server reads it, where a comment may stand
// between a name, its colon and its value.
QString WithoutSecretMembers(const QString& AText)
{
  // A name may hide its words behind escapes ("pass\u0077ord").
  if (!MayNameSecret(AText) && !AText.contains(Backslash))
    return AText;
  QString Result = WithoutSecretMembersIn(AText, AText);
  if (Result.contains(QLatin1Char('/')))
    Result = WithoutSecretMembersIn(Result, JsonWithoutComments(Result));
  return Result;
}

// ---- URLs and parameters -----------------------------------------------------

// Ends a URL, a parameter or a header value written into a text.
bool EndsValue(QChar AChar)
{
  return AChar.isSpace() || AChar == Quote || AChar == QLatin1Char('\'') || AChar == Backslash ||
         AChar == EntrySeparator || AChar == QLatin1Char('<') || AChar == QLatin1Char('>');
}

// AText with the user information of every URL in it dropped
// ("http://elastic:pw@host/" becomes "http://host/").
QString WithoutUserInfo(QString AText)
{
  qsizetype Pos = 0;
  while ((Pos = AText.indexOf(QLatin1String("://"), Pos)) >= 0)
  {
    const qsizetype Start = Pos + 3;
    qsizetype End = Start;
    while (End < AText.size() && !EndsValue(AText.at(End)))
      ++End;
    const QStringView URL = QStringView(AText).sliced(Start, End - Start);
    qsizetype AuthorityEnd = 0;
    while (AuthorityEnd < URL.size() && !QStringLiteral("/?#").contains(URL.at(AuthorityEnd)))
      ++AuthorityEnd;
    const QStringView Authority = URL.first(AuthorityEnd);
    qsizetype At = Authority.lastIndexOf(QLatin1Char('@'));
    if (At < 0)
    {
      // A password with an unencoded "/", "?" or "#": a ":" that is not
      // followed by a port, then an "@" further on.
      const qsizetype Colon = Authority.indexOf(QLatin1Char(':'));
      const bool Port =
        Colon < 0 || std::all_of(Authority.begin() + Colon + 1, Authority.end(), [](QChar C) { return C.isDigit(); });
      if (!Port)
        At = URL.indexOf(QLatin1Char('@'), AuthorityEnd);
    }
    if (At >= 0)
      AText.remove(Start, At + 1);
    Pos = Start;
  }
  return AText;
}

// A character of a parameter's or header's name.
bool InName(QChar AChar)
{
  return AChar.isLetterOrNumber() || AChar == QLatin1Char('_') || AChar == QLatin1Char('-') ||
         AChar == QLatin1Char('.') || AChar == QLatin1Char('%') || AChar == QLatin1Char('+') ||
         AChar == QLatin1Char('[') || AChar == QLatin1Char(']');
}

// AText with the value of every secret parameter ("name=value" after "?",
// "&" or ";"; in a resource also at the start or after a blank) or, in a
// resource, secret header ("Authorization: value" at the start or after a
// blank) emptied. A parameter's
// value runs to the next "&", ";", "#" or the end of the URL, a header's to
// the end of its line.
QString WithoutSecretParameters(QString AText, bool AResource)
{
  qsizetype Pos = 0;
  while (Pos < AText.size())
  {
    const QChar Sign = AText.at(Pos);
    const bool Parameter = Sign == QLatin1Char('=');
    if (!Parameter && !(AResource && Sign == QLatin1Char(':')))
    {
      ++Pos;
      continue;
    }
    qsizetype NameEnd = Pos;
    if (!Parameter)
      while (NameEnd > 0 && AText.at(NameEnd - 1) == QLatin1Char(' '))
        --NameEnd;
    qsizetype NameStart = NameEnd;
    while (NameStart > 0 && InName(AText.at(NameStart - 1)))
      --NameStart;
    bool Named = NameStart < NameEnd;
    if (Named)
    {
      // A header stands at the start or after a blank, as a parameter may in a resource.
      const QChar Before = NameStart > 0 ? AText.at(NameStart - 1) : QChar();
      const bool Alone = NameStart == 0 || Before.isSpace() || Before == EntrySeparator;
      Named = Parameter ? Before == QLatin1Char('?') || Before == QLatin1Char('&') || Before == QLatin1Char(';') ||
                            (AResource && Alone)
                        : Alone;
    }
    if (Named)
    {
      QString Name = AText.mid(NameStart, NameEnd - NameStart);
      Name.replace(QLatin1Char('+'), QLatin1Char(' '));
      Named = TSecrets::IsSecretName(QUrl::fromPercentEncoding(Name.toUtf8()));
    }
    qsizetype ValueStart = Pos + 1;
    if (Named && !Parameter)
      while (ValueStart < AText.size() && AText.at(ValueStart) == QLatin1Char(' '))
        ++ValueStart;
    if (!Named)
    {
      Pos = ValueStart;
      continue;
    }
    // A header's value ("Basic <token>") holds blanks and runs to the end of its line.
    const auto Ends = [Parameter](QChar C)
    {
      return Parameter ? EndsValue(C) || QStringLiteral("&;#").contains(C)
                       : C == QLatin1Char('\r') || C == QLatin1Char('\n') || C == EntrySeparator || C == Quote ||
                           C == QLatin1Char('&') || C == QLatin1Char('#');
    };
    qsizetype ValueEnd = ValueStart;
    while (ValueEnd < AText.size() && !Ends(AText.at(ValueEnd)))
      ++ValueEnd;
    AText.remove(ValueStart, ValueEnd - ValueStart);
    Pos = ValueStart;
  }
  return AText;
}

// AText without the credentials of an authorization scheme typed into it
// ("Basic ZWxhc3RpYzpwdw==" becomes "Basic ").
QString WithoutAuthorizationTokens(const QString& AText)
{
  static const QRegularExpression Token(
    QStringLiteral(R"((?<![A-Za-z0-9])(Basic|Bearer|ApiKey)(\s+)[A-Za-z0-9\-._~+/%]+=*)"),
    QRegularExpression::CaseInsensitiveOption);
  QString Result = AText;
  return Result.replace(Token, QStringLiteral("\\1\\2"));
}

}  // namespace

bool TSecrets::IsSecretName(QStringView AName)
{
  // The last two words, lower case.
  QString Last;
  QString BeforeLast;
  QString Word;
  QChar Previous;
  const auto EndWord = [&]()
  {
    if (Word.isEmpty())
      return;
    BeforeLast = Last;
    Last = Word.toLower();
    Word.clear();
  };
  for (const QChar C : AName)
  {
    if (!C.isLetterOrNumber())
      EndWord();
    else
    {
      if (C.isUpper() && Previous.isLower())
        EndWord();
      Word += C;
    }
    Previous = C;
  }
  EndWord();
  if (Last.isEmpty())
    return false;
  return InTable(Last, SecretWords) || InTable(Last, SecretPairs) || InTable(BeforeLast + Last, SecretPairs);
}

QString TSecrets::FromBody(const QString& AText)
{
  QString Result = WithoutSecretMembers(AText);
  if (Result.contains(QLatin1Char('@')))
    Result = WithoutUserInfo(std::move(Result));
  if (Result.contains(QLatin1Char('=')) && (MayNameSecret(Result) || Result.contains(QLatin1Char('%'))))
    Result = WithoutSecretParameters(std::move(Result), false);
  return Result;
}

QString TSecrets::FromResource(const QString& AText)
{
  QString Result = AText.contains(QLatin1Char('@')) ? WithoutUserInfo(AText) : AText;
  if (Result.contains(QLatin1String("Basic"), Qt::CaseInsensitive) ||
      Result.contains(QLatin1String("Bearer"), Qt::CaseInsensitive) ||
      Result.contains(QLatin1String("ApiKey"), Qt::CaseInsensitive))
    Result = WithoutAuthorizationTokens(Result);
  if (MayNameSecret(Result) || Result.contains(QLatin1Char('%')))
    Result = WithoutSecretParameters(std::move(Result), true);
  return Result;
}

QString TSecrets::FromEntry(const QString& AText)
{
  const qsizetype Separator = AText.indexOf(EntrySeparator);
  if (Separator < 0)
    return FromBody(AText);
  return FromResource(AText.left(Separator)) + EntrySeparator + FromBody(AText.mid(Separator + 1));
}
