#include "Common/Secrets.h"

#include "Common/JsonComments.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace
{

using TKind = TSecrets::TKind;

// The names whose values are secrets, matched against a name's last word.
const std::array<QLatin1String, 8> SecretWords{
  QLatin1String("password"), QLatin1String("passwd"),      QLatin1String("pwd"),           QLatin1String("secret"),
  QLatin1String("token"),    QLatin1String("credentials"), QLatin1String("authorization"), QLatin1String("passphrase")};
// Secret pairs, matched against a name's last two words joined, or its last word alone ("apikey").
// "password_hash" carries a user's password hash in the users API.
const std::array<QLatin1String, 5> SecretPairs{QLatin1String("apikey"), QLatin1String("accesskey"),
                                               QLatin1String("secretkey"), QLatin1String("privatekey"),
                                               QLatin1String("passwordhash")};
// Parts of the words above: a name holding none of them is no secret name.
const std::array<QLatin1String, 7> NameRoots{QLatin1String("pass"),       QLatin1String("pwd"),
                                             QLatin1String("secret"),     QLatin1String("token"),
                                             QLatin1String("credential"), QLatin1String("key"),
                                             QLatin1String("authorization")};
// The authorization schemes whose token is a credential.
const std::array<QLatin1String, 3> Schemes{QLatin1String("basic"), QLatin1String("bearer"), QLatin1String("apikey")};

constexpr QChar Backslash = u'\\';
constexpr QChar Quote = u'"';
constexpr QChar Apostrophe = u'\'';
// In a view of a text whose JSON strings are read (Literalized), these stand
// for the quotes that open and close a string; a quote written inside a
// string ("\"") is read as a quote.
constexpr QChar OpenQuote = u'\x01';
constexpr QChar CloseQuote = u'\x02';

// The deepest JSON text inside a JSON string inside ... that is read.
constexpr int MaxDepth = 3;

bool MayNameSecret(QStringView AText)
{
  return std::any_of(NameRoots.begin(), NameRoots.end(),
                     [AText](QLatin1String ARoot) { return AText.contains(ARoot, Qt::CaseInsensitive); });
}

// False when the text holds nothing that any rule below looks for.
bool MayCarrySecret(const QString& AText)
{
  return MayNameSecret(AText) || AText.contains(QLatin1Char('@')) || AText.contains(QLatin1Char('%')) ||
         AText.contains(Backslash) || AText.contains(QLatin1String("-u")) ||
         std::any_of(Schemes.begin(), Schemes.end(),
                     [&AText](QLatin1String AScheme) { return AText.contains(AScheme, Qt::CaseInsensitive); });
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

bool IsBlankChar(QChar AChar)
{
  return AChar == u' ' || AChar == u'\t';
}

bool IsLineBreak(QChar AChar)
{
  return AChar == u'\r' || AChar == u'\n';
}

bool IsQuoteLike(QChar AChar)
{
  return AChar == Quote || AChar == Apostrophe || AChar == OpenQuote || AChar == CloseQuote;
}

bool OpensQuote(QChar AChar)
{
  return AChar == Quote || AChar == Apostrophe || AChar == OpenQuote;
}

// Ends a URL, a parameter's value or a token written into running text.
bool EndsValue(QChar AChar)
{
  return AChar.isSpace() || IsQuoteLike(AChar) || AChar == u'<' || AChar == u'>';
}

int HexDigit(QChar AChar)
{
  const char16_t C = AChar.unicode();
  if (C >= u'0' && C <= u'9')
    return C - u'0';
  if (C >= u'a' && C <= u'f')
    return C - u'a' + 10;
  if (C >= u'A' && C <= u'F')
    return C - u'A' + 10;
  return -1;
}

// ---- views -------------------------------------------------------------------

// A piece of a view that stands for another number of characters of the
// text below it: the character at At stands for [From, To) below.
struct TPiece
{
  qsizetype At;
  qsizetype From;
  qsizetype To;
};

// A text the rules read, made from the typed text by reading its escapes,
// with the way back from each of its characters to the typed ones.
class TView
{
public:
  explicit TView(const QString& AText) : FText(AText) {}
  TView(QString AText, std::vector<TPiece> APieces, const TView& ABelow)
    : FText(std::move(AText)), FPieces(std::move(APieces)), FBelow(&ABelow)
  {
  }

  const QString& Text() const { return FText; }
  // The typed text itself, not a view made from it.
  bool IsTyped() const { return !FBelow; }

  // The characters of the typed text that [AStart, AEnd) stands for (not empty).
  std::pair<qsizetype, qsizetype> Original(qsizetype AStart, qsizetype AEnd) const
  {
    if (!FBelow)
      return {AStart, AEnd};
    return FBelow->Original(Below(AStart).first, Below(AEnd - 1).second);
  }

private:
  std::pair<qsizetype, qsizetype> Below(qsizetype APos) const
  {
    const auto After = std::upper_bound(FPieces.begin(), FPieces.end(), APos,
                                        [](qsizetype APosition, const TPiece& APiece) { return APosition < APiece.At; });
    if (After == FPieces.begin())
      return {APos, APos + 1};
    const TPiece& Piece = *std::prev(After);
    if (Piece.At == APos)
      return {Piece.From, Piece.To};
    const qsizetype Position = Piece.To + (APos - Piece.At - 1);
    return {Position, Position + 1};
  }

  QString FText;
  std::vector<TPiece> FPieces;  // by At
  const TView* FBelow = nullptr;
};

struct TEscape
{
  QChar Char;
  qsizetype Length;
};

// The JSON escape that starts at APos (a backslash); none when it is not one.
std::optional<TEscape> EscapeAt(QStringView AText, qsizetype APos)
{
  if (APos + 1 >= AText.size())
    return std::nullopt;
  switch (AText.at(APos + 1).unicode())
  {
  case u'"':
  case u'\\':
  case u'/':
    return TEscape{AText.at(APos + 1), 2};
  case u'b':
    return TEscape{QChar(u'\b'), 2};
  case u'f':
    return TEscape{QChar(u'\f'), 2};
  case u'n':
    return TEscape{QChar(u'\n'), 2};
  case u'r':
    return TEscape{QChar(u'\r'), 2};
  case u't':
    return TEscape{QChar(u'\t'), 2};
  case u'u':
  {
    if (APos + 6 > AText.size())
      return std::nullopt;
    int Code = 0;
    for (qsizetype I = APos + 2; I < APos + 6; ++I)
    {
      const int Digit = HexDigit(AText.at(I));
      if (Digit < 0)
        return std::nullopt;
      Code = Code * 16 + Digit;
    }
    return TEscape{QChar(char16_t(Code)), 6};
  }
  default:
    return std::nullopt;
  }
}

// The characters of a JSON string's content with its escapes read.
QString Decoded(QStringView AContent)
{
  QString Result;
  Result.reserve(AContent.size());
  for (qsizetype I = 0; I < AContent.size(); ++I)
  {
    if (AContent.at(I) == Backslash)
      if (const std::optional<TEscape> Escape = EscapeAt(AContent, I))
      {
        Result += Escape->Char;
        I += Escape->Length - 1;
        continue;
      }
    Result += AContent.at(I);
  }
  return Result;
}

// The view with its JSON strings read: their quotes become OpenQuote and
// CloseQuote, their escapes the characters they stand for.
TView Literalized(const TView& ABelow)
{
  const QString& Text = ABelow.Text();
  QString Result;
  Result.reserve(Text.size());
  std::vector<TPiece> Pieces;
  bool InString = false;
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const QChar C = Text.at(I);
    if (C == Quote)
    {
      Result += InString ? CloseQuote : OpenQuote;
      InString = !InString;
      continue;
    }
    if (InString && C == Backslash)
      if (const std::optional<TEscape> Escape = EscapeAt(Text, I))
      {
        Pieces.push_back({Result.size(), I, I + Escape->Length});
        Result += Escape->Char;
        I += Escape->Length - 1;
        continue;
      }
    Result += C;
  }
  return TView(std::move(Result), std::move(Pieces), ABelow);
}

// The view with the percent-encoded characters of names and URLs read
// ("%70" is "p", "%3A" ":"): letters, digits, "-", ".", "_", "~", ":", "/"
// and "@". Others ("%20", "%26") stay as they are, so a value ends where it
// ends in the text.
TView PercentDecoded(const TView& ABelow)
{
  const QString& Text = ABelow.Text();
  QString Result;
  Result.reserve(Text.size());
  std::vector<TPiece> Pieces;
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    if (Text.at(I) == u'%' && I + 2 < Text.size())
    {
      const int High = HexDigit(Text.at(I + 1));
      const int Low = HexDigit(Text.at(I + 2));
      const QChar Char(char16_t(High * 16 + Low));
      if (High >= 0 && High < 8 && Low >= 0 && (Char.isLetterOrNumber() || QStringView(u"-._~:/@").contains(Char)))
      {
        Pieces.push_back({Result.size(), I, I + 3});
        Result += Char;
        I += 2;
        continue;
      }
    }
    Result += Text.at(I);
  }
  return TView(std::move(Result), std::move(Pieces), ABelow);
}

// ---- what was found ----------------------------------------------------------

struct TSpan
{
  qsizetype Start;
  qsizetype End;
  QString Replacement;
};

class TScan
{
public:
  TScan(TKind AKind, bool AFirstOnly) : FKind(AKind), FFirstOnly(AFirstOnly) {}

  TKind Kind() const { return FKind; }
  bool Done() const { return FFirstOnly && !FSpans.empty(); }
  bool Found() const { return !FSpans.empty(); }

  // A secret value at [AStart, AEnd) of the view.
  void Add(const TView& AView, qsizetype AStart, qsizetype AEnd, const QString& AReplacement = QString())
  {
    if (AStart >= AEnd)
      return;
    const auto [Start, End] = AView.Original(AStart, AEnd);
    FSpans.push_back({Start, End, AReplacement});
  }

  // The secret values from the first to the last, overlapping ones joined.
  std::vector<TSpan> Spans() const
  {
    std::vector<TSpan> Sorted = FSpans;
    std::sort(Sorted.begin(), Sorted.end(), [](const TSpan& A, const TSpan& B)
              { return A.Start != B.Start ? A.Start < B.Start : A.End > B.End; });
    std::vector<TSpan> Result;
    for (TSpan& Span : Sorted)
    {
      if (!Result.empty() && Span.Start < Result.back().End)
      {
        if (Span.End > Result.back().End)
        {
          Result.back().End = Span.End;
          Result.back().Replacement.clear();
        }
        continue;
      }
      Result.push_back(std::move(Span));
    }
    return Result;
  }

private:
  TKind FKind;
  bool FFirstOnly;
  std::vector<TSpan> FSpans;
};

// ---- JSON members ------------------------------------------------------------

const QString EmptyString = QStringLiteral("\"\"");

qsizetype SkipBlanks(const QString& AText, qsizetype APos)
{
  while (APos < AText.size() && AText.at(APos).isSpace())
    ++APos;
  return APos;
}

// Every string and other scalar that is the value of a member with a secret
// name, or stands in an array that is such a value (at any depth of arrays
// within it). An object is not a secret in itself: its members are judged
// by their own names. One pass over the text, which need not be valid JSON
// (a JSON body inside a command line is read the same way).
void ScanMembers(const TView& AView, TScan& AScan)
{
  const QString& Text = AView.Text();
  // For each open object or array: true for an array whose scalars are secrets.
  std::vector<bool> SecretArrays;
  // The next value stands under a secret name.
  bool SecretValue = false;
  qsizetype Pos = 0;
  while (!AScan.Done() && (Pos = SkipBlanks(Text, Pos)) < Text.size())
  {
    const QChar C = Text.at(Pos);
    const bool Secret = SecretValue || (!SecretArrays.empty() && SecretArrays.back());
    SecretValue = false;
    if (C == Quote)
    {
      const qsizetype End = JsonStringEnd(Text, Pos);
      const bool Closed = End - Pos >= 2 && Text.at(End - 1) == Quote;
      const qsizetype Colon = SkipBlanks(Text, End);
      if (Closed && Colon < Text.size() && Text.at(Colon) == u':')
      {
        // A member's name.
        const QStringView Name = QStringView(Text).sliced(Pos + 1, End - Pos - 2);
        SecretValue = TSecrets::IsSecretName(Name.contains(Backslash) ? QStringView(Decoded(Name)) : Name);
        Pos = Colon + 1;
        continue;
      }
      // Its characters go, its quotes (in whatever escapes they are written) stay.
      if (Secret)
        AScan.Add(AView, Pos + 1, Closed ? End - 1 : End);
      Pos = End;
    }
    else if (C == u'{' || C == u'[')
    {
      SecretArrays.push_back(C == u'[' && Secret);
      ++Pos;
    }
    else if (C == u'}' || C == u']')
    {
      if (!SecretArrays.empty())
        SecretArrays.pop_back();
      ++Pos;
    }
    else if (C == u',' || C == u':')
      ++Pos;
    else
    {
      // A number, a word, or text the user has not quoted yet.
      qsizetype End = Pos;
      while (End < Text.size() && !QStringView(u",:{}[]\"\r\n").contains(Text.at(End)))
        ++End;
      qsizetype Last = End;
      while (Last > Pos && Text.at(Last - 1).isSpace())
        --Last;
      const QStringView Word = QStringView(Text).sliced(Pos, Last - Pos);
      // In the typed text it becomes an empty string; inside a string, whose
      // quotes would need escapes, it is only taken out.
      if (Secret && Word != u"true" && Word != u"false" && Word != u"null")
        AScan.Add(AView, Pos, Last, AView.IsTyped() ? EmptyString : QString());
      Pos = End;
    }
  }
}

// ---- running text ------------------------------------------------------------

// A value that starts at APos: in quotes (a string's, an apostrophe's or a
// quote's) up to the closing one, otherwise up to the first character AEnds
// takes. The range of its characters, empty when there are none.
template <typename TEnds>
std::pair<qsizetype, qsizetype> ValueAt(const QString& AText, qsizetype APos, TEnds AEnds)
{
  if (APos >= AText.size() || AText.at(APos) == CloseQuote)
    return {APos, APos};
  const QChar First = AText.at(APos);
  if (OpensQuote(First))
  {
    qsizetype End = APos + 1;
    while (End < AText.size() && !IsLineBreak(AText.at(End)) && AText.at(End) != OpenQuote &&
           AText.at(End) != CloseQuote && !(First != OpenQuote && AText.at(End) == First))
      ++End;
    return {APos + 1, End};
  }
  qsizetype End = APos;
  while (End < AText.size() && !AEnds(AText.at(End)))
    ++End;
  return {APos, End};
}

// The user information of every URL ("http://elastic:pw@host/").
void UserInformation(const TView& AView, TScan& AScan)
{
  const QString& Text = AView.Text();
  const QLatin1String Separator("://");
  qsizetype Pos = 0;
  while (!AScan.Done() && (Pos = Text.indexOf(Separator, Pos)) >= 0)
  {
    const qsizetype Start = Pos + 3;
    Pos = Start;
    // The authority runs to the first "/", "?" or "#".
    qsizetype AuthorityEnd = Start;
    while (AuthorityEnd < Text.size() && !EndsValue(Text.at(AuthorityEnd)) &&
           !QStringView(u"/?#").contains(Text.at(AuthorityEnd)))
      ++AuthorityEnd;
    const QStringView Authority = QStringView(Text).sliced(Start, AuthorityEnd - Start);
    qsizetype At = Authority.lastIndexOf(u'@');
    const qsizetype Colon = Authority.indexOf(u':');
    if (At < 0 && Colon >= 0 &&
        !std::all_of(Authority.begin() + Colon + 1, Authority.end(), [](QChar C) { return C.isDigit(); }))
    {
      // A password with an unencoded "/", "?" or "#": a ":" that is not
      // followed by a port, then an "@" further on in the URL (before any
      // URL that follows).
      for (qsizetype I = AuthorityEnd; I < Text.size() && !EndsValue(Text.at(I)); ++I)
      {
        if (Text.at(I) == u'@')
        {
          At = I - Start;
          break;
        }
        if (QStringView(Text).sliced(I).startsWith(Separator))
          break;
      }
    }
    if (At > 0)
      AScan.Add(AView, Start, Start + At + 1);
  }
}

// A character of a parameter's name.
bool InName(QChar AChar)
{
  return AChar.isLetterOrNumber() || AChar == u'_' || AChar == u'-' || AChar == u'.' || AChar == u'%' ||
         AChar == u'[' || AChar == u']';
}

// The value of every "name=value" pair with a secret name. "==", "!=", "<="
// and ">=" compare and pair nothing.
void Pairs(const TView& AView, TScan& AScan)
{
  const QString& Text = AView.Text();
  for (qsizetype Pos = Text.indexOf(u'='); Pos >= 0 && !AScan.Done(); Pos = Text.indexOf(u'=', Pos + 1))
  {
    if (Pos + 1 < Text.size() && Text.at(Pos + 1) == u'=')
    {
      ++Pos;
      continue;
    }
    if (Pos > 0 && QStringLiteral("=!<>").contains(Text.at(Pos - 1)))
      continue;
    qsizetype NameStart = Pos;
    while (NameStart > 0 && InName(Text.at(NameStart - 1)))
      --NameStart;
    if (NameStart == Pos || !TSecrets::IsSecretName(QStringView(Text).sliced(NameStart, Pos - NameStart)))
      continue;
    const auto [Start, End] =
      ValueAt(Text, Pos + 1, [](QChar C) { return EndsValue(C) || C == u'&' || C == u';' || C == u'#'; });
    AScan.Add(AView, Start, End);
    // The search goes on after the value, which goes as a whole.
    Pos = std::max(Pos, End - 1);
  }
}

// A "name: value" line starts at the start of a line (after blanks), or just
// inside a quote that opens there or after a blank ("-H 'Authorization: ..."),
// and in a resource also after any blank.
bool StartsLine(const QString& AText, qsizetype APos, TKind AKind)
{
  const auto AtLineStart = [&AText](qsizetype APosition)
  {
    while (APosition > 0 && IsBlankChar(AText.at(APosition - 1)))
      --APosition;
    return APosition == 0 || IsLineBreak(AText.at(APosition - 1));
  };
  const auto AfterBlank = [&AText](qsizetype APosition)
  { return APosition == 0 || AText.at(APosition - 1).isSpace(); };
  if (AtLineStart(APos) || (AKind == TKind::Resource && AfterBlank(APos)))
    return true;
  return APos > 0 && OpensQuote(AText.at(APos - 1)) && (AtLineStart(APos - 1) || AfterBlank(APos - 1));
}

bool InHeaderName(QChar AChar)
{
  return AChar.isLetterOrNumber() || AChar == u'_' || AChar == u'-' || AChar == u'.';
}

// The value of every "name: value" line with a secret name ("Authorization:
// Basic ...", "password: x"); a line that opens an object or a list holds
// no value of its own.
void Lines(const TView& AView, TScan& AScan)
{
  const QString& Text = AView.Text();
  for (qsizetype Pos = Text.indexOf(u':'); Pos >= 0 && !AScan.Done(); Pos = Text.indexOf(u':', Pos + 1))
  {
    qsizetype NameEnd = Pos;
    while (NameEnd > 0 && IsBlankChar(Text.at(NameEnd - 1)))
      --NameEnd;
    qsizetype NameStart = NameEnd;
    while (NameStart > 0 && InHeaderName(Text.at(NameStart - 1)))
      --NameStart;
    if (NameStart == NameEnd || !StartsLine(Text, NameStart, AScan.Kind()) ||
        !TSecrets::IsSecretName(QStringView(Text).sliced(NameStart, NameEnd - NameStart)))
      continue;
    qsizetype ValuePos = Pos + 1;
    while (ValuePos < Text.size() && IsBlankChar(Text.at(ValuePos)))
      ++ValuePos;
    if (ValuePos < Text.size() && (Text.at(ValuePos) == u'{' || Text.at(ValuePos) == u'['))
      continue;
    auto [Start, End] = ValueAt(Text, ValuePos, [](QChar C) { return IsLineBreak(C) || IsQuoteLike(C); });
    while (End > Start && IsBlankChar(Text.at(End - 1)))
      --End;
    AScan.Add(AView, Start, End);
    Pos = std::max(Pos, End - 1);
  }
}

bool InToken(QChar AChar)
{
  const char16_t C = AChar.unicode();
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') ||
         QStringView(u"-._~+/%").contains(AChar);
}

// A token after an authorization scheme that is a credential rather than a
// word of a sentence ("Basic setup"): Base64 of "user:password" (Basic,
// ApiKey), or at least 8 characters with a digit or "+", "/", "=", or a
// JSON web token.
bool LooksLikeCredentials(QStringView AToken)
{
  if (AToken.size() >= 4)
  {
    const QByteArray::FromBase64Result Bytes =
      QByteArray::fromBase64Encoding(AToken.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (Bytes && Bytes.decoded.contains(':') &&
        std::all_of(Bytes.decoded.begin(), Bytes.decoded.end(), [](char C) { return C >= 0x20 && C < 0x7f; }))
      return true;
  }
  if (AToken.size() < 8)
    return false;
  return AToken.startsWith(u"eyJ") ||
         std::any_of(AToken.begin(), AToken.end(),
                     [](QChar C) { return C.isDigit() || C == u'+' || C == u'/' || C == u'='; });
}

// The token after "Basic", "Bearer" or "ApiKey" (any letter case).
void Tokens(const TView& AView, TScan& AScan)
{
  const QString& Text = AView.Text();
  for (const QLatin1String Scheme : Schemes)
    for (qsizetype Pos = Text.indexOf(Scheme, 0, Qt::CaseInsensitive); Pos >= 0 && !AScan.Done();
         Pos = Text.indexOf(Scheme, Pos + 1, Qt::CaseInsensitive))
    {
      if (Pos > 0 && Text.at(Pos - 1).isLetterOrNumber())
        continue;
      const qsizetype After = Pos + Scheme.size();
      qsizetype Start = After;
      while (Start < Text.size() && IsBlankChar(Text.at(Start)))
        ++Start;
      if (Start == After)
        continue;
      qsizetype End = Start;
      while (End < Text.size() && InToken(Text.at(End)))
        ++End;
      while (End < Text.size() && Text.at(End) == u'=')
        ++End;
      if (LooksLikeCredentials(QStringView(Text).sliced(Start, End - Start)))
        AScan.Add(AView, Start, End);
    }
}

// The password of curl's "-u user:password" or "--user user:password".
void CurlUsers(const TView& AView, TScan& AScan)
{
  const QString& Text = AView.Text();
  for (qsizetype Pos = Text.indexOf(QLatin1String("-u")); Pos >= 0 && !AScan.Done();
       Pos = Text.indexOf(QLatin1String("-u"), Pos + 1))
  {
    const bool Long = Pos > 0 && Text.at(Pos - 1) == u'-';
    if (Long && !QStringView(Text).sliced(Pos - 1).startsWith(u"--user"))
      continue;
    const qsizetype Option = Long ? Pos - 1 : Pos;
    if (Option > 0 && !Text.at(Option - 1).isSpace() && !OpensQuote(Text.at(Option - 1)))
      continue;
    qsizetype ValuePos = Long ? Option + 6 : Option + 2;
    if (ValuePos < Text.size() && Long && Text.at(ValuePos) == u'=')
      ++ValuePos;
    else if (ValuePos < Text.size() && IsBlankChar(Text.at(ValuePos)))
      while (ValuePos < Text.size() && IsBlankChar(Text.at(ValuePos)))
        ++ValuePos;
    else if (Long)
      continue;  // "--username"
    const auto [Start, End] = ValueAt(Text, ValuePos, [](QChar C) { return EndsValue(C); });
    const qsizetype Colon = QStringView(Text).sliced(Start, End - Start).indexOf(u':');
    if (Colon >= 0)
      AScan.Add(AView, Start + Colon + 1, End);
  }
}

void ScanText(const TView& AView, TScan& AScan)
{
  for (const auto Rule : {UserInformation, Pairs, Lines, Tokens, CurlUsers})
  {
    if (AScan.Done())
      return;
    Rule(AView, AScan);
  }
}

// The members of the text's JSON; then its running text with the strings
// read, also percent-decoded; then a JSON text inside its strings the same way.
void ScanLayer(const TView& AView, TScan& AScan, int ADepth)
{
  const bool Strings = AView.Text().contains(Quote);
  if (Strings)
    ScanMembers(AView, AScan);
  std::optional<TView> Read;
  if (Strings && !AScan.Done())
    Read.emplace(Literalized(AView));
  const TView& Running = Read ? *Read : AView;
  if (!AScan.Done())
    ScanText(Running, AScan);
  if (!AScan.Done() && Running.Text().contains(u'%'))
    ScanText(PercentDecoded(Running), AScan);
  if (!AScan.Done() && Read && ADepth < MaxDepth && Read->Text().contains(Quote))
    ScanLayer(*Read, AScan, ADepth + 1);
}

TScan Scanned(const QString& AText, TKind AKind, bool AFirstOnly)
{
  TScan Scan(AKind, AFirstOnly);
  if (!MayCarrySecret(AText))
    return Scan;
  ScanLayer(TView(AText), Scan, 0);
  // A comment may stand between a member's name, its colon and its value,
  // as the server reads them: the members once more with the comments made
  // blanks (every character stays in its place).
  if (!Scan.Done() && AText.contains(u'/'))
  {
    const QString Read = JsonWithoutComments(AText);
    if (Read != AText)
      ScanMembers(TView(Read), Scan);
  }
  return Scan;
}

}  // namespace

bool TSecrets::IsSecretName(QStringView AName)
{
  if (!MayNameSecret(AName))
    return false;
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

bool TSecrets::CarriesSecret(const QString& AText, TKind AKind)
{
  return Scanned(AText, AKind, true).Found();
}

QString TSecrets::Masked(const QString& AText, TKind AKind)
{
  const TScan Scan = Scanned(AText, AKind, false);
  if (!Scan.Found())
    return AText;
  QString Result;
  Result.reserve(AText.size());
  qsizetype Copied = 0;
  for (const TSpan& Span : Scan.Spans())
  {
    Result += QStringView(AText).sliced(Copied, Span.Start - Copied);
    Result += Span.Replacement;
    Copied = Span.End;
  }
  Result += QStringView(AText).sliced(Copied);
  return Result;
}
