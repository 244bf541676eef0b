#include "Common/JsonValue.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

const std::vector<TJsonValue> EmptyElements;
const std::vector<TJsonValue::TMember> EmptyMembers;

QString TrueText() { return QStringLiteral("true"); }
QString FalseText() { return QStringLiteral("false"); }

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

// The number grammar of RFC 8259: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view AText)
{
  std::size_t I = 0;
  const std::size_t N = AText.size();
  if (I < N && AText[I] == '-')
    ++I;
  if (I >= N)
    return false;
  if (AText[I] == '0')
    ++I;
  else if (AText[I] >= '1' && AText[I] <= '9')
    while (I < N && IsDigit(AText[I]))
      ++I;
  else
    return false;
  if (I < N && AText[I] == '.')
  {
    const std::size_t Start = ++I;
    while (I < N && IsDigit(AText[I]))
      ++I;
    if (I == Start)
      return false;
  }
  if (I < N && (AText[I] == 'e' || AText[I] == 'E'))
  {
    ++I;
    if (I < N && (AText[I] == '+' || AText[I] == '-'))
      ++I;
    const std::size_t Start = I;
    while (I < N && IsDigit(AText[I]))
      ++I;
    if (I == Start)
      return false;
  }
  return I == N;
}

bool IsJsonSpace(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r'; }

std::string_view TrimRight(std::string_view AText)
{
  while (!AText.empty() && IsJsonSpace(AText.back()))
    AText.remove_suffix(1);
  return AText;
}

[[noreturn]] void Fail(const char* AReason)
{
  throw EJsonParseError(QStringLiteral("JSON parse error: %1").arg(QString::fromUtf8(AReason)));
}

[[noreturn]] void Fail(simdjson::error_code ACode)
{
  switch (ACode)
  {
  case simdjson::EMPTY:
    Fail("empty text");
  case simdjson::DEPTH_ERROR:
    Fail("nesting too deep");
  case simdjson::UTF8_ERROR:
    Fail("invalid UTF-8");
  case simdjson::UNCLOSED_STRING:
    Fail("unclosed string");
  case simdjson::STRING_ERROR:
    Fail("invalid string escape");
  case simdjson::T_ATOM_ERROR:
  case simdjson::F_ATOM_ERROR:
  case simdjson::N_ATOM_ERROR:
    Fail("invalid literal");
  case simdjson::NUMBER_ERROR:
    Fail("invalid number");
  case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    Fail("unbalanced array or object");
  case simdjson::MEMALLOC:
  case simdjson::CAPACITY:
    Fail("document too large");
  default:
    Fail("malformed document");
  }
}

int HexValue(char AChar)
{
  if (AChar >= '0' && AChar <= '9')
    return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f')
    return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F')
    return AChar - 'A' + 10;
  return -1;
}

// Decodes the characters of a JSON string (between its quotes) that holds at
// least one escape. The bytes are valid UTF-8 and free of raw control
// characters: simdjson checked both while indexing the document. Each \uXXXX
// gives one UTF-16 unit, so an escaped surrogate pair becomes its character
// and a lone escaped surrogate is kept as it is instead of failing the whole
// document.
QString DecodeEscaped(const char* ABegin, const char* AEnd)
{
  QString Result;
  Result.resize(AEnd - ABegin);  // UTF-16 never needs more units than UTF-8 has bytes
  char16_t* Out = reinterpret_cast<char16_t*>(Result.data());
  char16_t* const Start = Out;
  const unsigned char* P = reinterpret_cast<const unsigned char*>(ABegin);
  const unsigned char* const End = reinterpret_cast<const unsigned char*>(AEnd);
  constexpr std::uint64_t HighBits = 0x8080808080808080ull;
  constexpr std::uint64_t Ones = 0x0101010101010101ull;
  while (P < End)
  {
    // Eight plain ASCII bytes at a time between the escapes.
    while (End - P >= 8)
    {
      std::uint64_t Word;
      std::memcpy(&Word, P, 8);
      const std::uint64_t Backslashes = Word ^ (Ones * '\\');
      if ((Word & HighBits) != 0 || ((Backslashes - Ones) & ~Backslashes & HighBits) != 0)
        break;
      for (int I = 0; I < 8; ++I)
        Out[I] = char16_t(P[I]);
      Out += 8;
      P += 8;
    }
    if (P == End)
      break;
    const unsigned char C = *P;
    if (C < 0x80)
    {
      if (C != '\\')
      {
        *Out++ = C;
        ++P;
        continue;
      }
      if (P + 1 >= End)
        Fail("invalid string escape");
      const char Kind = char(P[1]);
      P += 2;
      switch (Kind)
      {
      case '"': *Out++ = u'"'; break;
      case '\\': *Out++ = u'\\'; break;
      case '/': *Out++ = u'/'; break;
      case 'b': *Out++ = u'\b'; break;
      case 'f': *Out++ = u'\f'; break;
      case 'n': *Out++ = u'\n'; break;
      case 'r': *Out++ = u'\r'; break;
      case 't': *Out++ = u'\t'; break;
      case 'u':
      {
        if (End - P < 4)
          Fail("invalid string escape");
        int Unit = 0;
        for (int I = 0; I < 4; ++I)
        {
          const int Digit = HexValue(char(P[I]));
          if (Digit < 0)
            Fail("invalid string escape");
          Unit = Unit * 16 + Digit;
        }
        P += 4;
        *Out++ = char16_t(Unit);
        break;
      }
      default:
        Fail("invalid string escape");
      }
    }
    else if (C < 0xE0)
    {
      *Out++ = char16_t(((C & 0x1F) << 6) | (P[1] & 0x3F));
      P += 2;
    }
    else if (C < 0xF0)
    {
      *Out++ = char16_t(((C & 0x0F) << 12) | ((P[1] & 0x3F) << 6) | (P[2] & 0x3F));
      P += 3;
    }
    else
    {
      const char32_t Code = char32_t(((C & 0x07) << 18) | ((P[1] & 0x3F) << 12) | ((P[2] & 0x3F) << 6) | (P[3] & 0x3F));
      *Out++ = char16_t(0xD800 + ((Code - 0x10000) >> 10));
      *Out++ = char16_t(0xDC00 + ((Code - 0x10000) & 0x3FF));
      P += 4;
    }
  }
  Result.truncate(Out - Start);
  return Result;
}

// The end of a string whose characters start at ABegin (just after the
// opening quote): the first quote not escaped by a backslash.
const char* FindStringEnd(const char* ABegin, const char* ALimit)
{
  const char* P = ABegin;
  while (true)
  {
    P = static_cast<const char*>(std::memchr(P, '"', std::size_t(ALimit - P)));
    if (!P)
      Fail("unclosed string");
    std::size_t Backslashes = 0;
    for (const char* Q = P; Q > ABegin && Q[-1] == '\\'; --Q)
      ++Backslashes;
    if (Backslashes % 2 == 0)
      return P;
    ++P;
  }
}

// The characters of a JSON string given by its content between the quotes.
QString DecodeString(std::string_view ARaw)
{
  if (std::memchr(ARaw.data(), '\\', ARaw.size()))
    return DecodeEscaped(ARaw.data(), ARaw.data() + ARaw.size());
  return QString::fromUtf8(ARaw.data(), qsizetype(ARaw.size()));
}

// Short, frequently repeated texts (member names above all: every hit of a
// search response repeats "_index", "_id", "_source" and the source's field
// names) are decoded once per parse and then shared: QString's implicit
// sharing turns each repeat into a reference count increment instead of an
// allocation and a UTF-8 conversion. The cache is direct-mapped and bounded,
// so a document full of distinct names costs only the failed look-ups.
template <std::size_t AMaxLength, std::size_t ASlotCount>
class TTextCache
{
public:
  // The characters of a JSON string given by its content between the quotes.
  QString GetString(std::string_view ARaw)
  {
    if (std::memchr(ARaw.data(), '\\', ARaw.size()))
      return DecodeEscaped(ARaw.data(), ARaw.data() + ARaw.size());
    return Get(ARaw);
  }

  // The text of ABytes (UTF-8 without escapes).
  QString Get(std::string_view ABytes)
  {
    const std::size_t Size = ABytes.size();
    if (Size > AMaxLength)
      return QString::fromUtf8(ABytes.data(), qsizetype(Size));
    // A cheap hash of the length and the first and last eight bytes: names
    // and short values differ there in practice, and a collision only costs
    // a miss.
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    const std::size_t Part = Size < 8 ? Size : 8;
    std::memcpy(&Head, ABytes.data(), Part);
    std::memcpy(&Tail, ABytes.data() + Size - Part, Part);
    const std::uint64_t Hash = (Head * 0x9E3779B97F4A7C15ull) ^ (Tail * 0xC2B2AE3D27D4EB4Full) ^ (Size * 0x165667B19E3779F9ull);
    TSlot& Slot = FSlots[std::size_t(Hash >> 40) & (ASlotCount - 1)];
    if (Slot.Length == Size && std::memcmp(Slot.Bytes, ABytes.data(), Size) == 0 && !Slot.Text.isNull())
      return Slot.Text;
    QString Text = QString::fromUtf8(ABytes.data(), qsizetype(Size));
    // A taken slot changes hands only after repeated misses: replacing it
    // releases the old text, whose memory is long out of the cache by then,
    // and texts that never repeat (ids, figures) would otherwise keep
    // evicting the ones that do.
    if (Slot.Text.isNull() || ++Slot.Misses >= 8)
    {
      Slot.Text = Text;
      std::memcpy(Slot.Bytes, ABytes.data(), Size);
      Slot.Length = Size;
      Slot.Misses = 0;
    }
    return Text;
  }

private:
  static_assert((ASlotCount & (ASlotCount - 1)) == 0, "the slot count must be a power of two");
  struct TSlot
  {
    QString Text;
    std::uint32_t Length = 0;
    std::uint32_t Misses = 0;
    char Bytes[AMaxLength];
  };
  std::array<TSlot, ASlotCount> FSlots;
};

// A text padded as simdjson requires: the input itself when its buffer has
// room past the end, otherwise a copy in a per-thread buffer that is reused.
struct TPaddedInput
{
  const char* Data = nullptr;
  std::size_t Length = 0;
  std::size_t Capacity = 0;
};

constexpr std::size_t KeepLimit = 16 * 1024 * 1024;  // per-thread buffers larger than this are let go after use

thread_local std::unique_ptr<char[]> PadBuffer;
thread_local std::size_t PadBufferSize = 0;
thread_local std::unique_ptr<simdjson::ondemand::parser> ThreadParser;

TPaddedInput PadInput(const QByteArray& AUtf8)
{
  const std::size_t Length = std::size_t(AUtf8.size());
  // The free bytes after the text in the array's own allocation are readable,
  // which is all simdjson needs of its padding (their content does not
  // matter). Reading the data pointer does not detach or change the array.
  const qsizetype FreeAtEnd = const_cast<QByteArray&>(AUtf8).data_ptr().freeSpaceAtEnd();
  if (FreeAtEnd >= qsizetype(simdjson::SIMDJSON_PADDING))
    return {AUtf8.constData(), Length, Length + std::size_t(FreeAtEnd)};
  const std::size_t Needed = Length + simdjson::SIMDJSON_PADDING;
  if (PadBufferSize < Needed)
  {
    PadBuffer.reset(new char[Needed]);
    PadBufferSize = Needed;
  }
  std::memcpy(PadBuffer.get(), AUtf8.constData(), Length);
  std::memset(PadBuffer.get() + Length, 0, simdjson::SIMDJSON_PADDING);
  return {PadBuffer.get(), Length, PadBufferSize};
}

void ReleaseLargeBuffers()
{
  if (PadBufferSize > KeepLimit)
  {
    PadBuffer.reset();
    PadBufferSize = 0;
  }
  if (ThreadParser && ThreadParser->capacity() > KeepLimit)
    ThreadParser.reset();
}

}  // namespace

// Turns simdjson's on-demand walk into a TJsonValue tree. Children of the
// containers being built are collected on two shared stacks and moved into
// vectors of exactly the right size when their container closes, so each
// array or object costs one allocation for its elements however long it is.
class TJsonBuilder
{
public:
  explicit TJsonBuilder(const TPaddedInput& AInput) : FInput(AInput)
  {
    // Small documents repeat too little to repay setting the caches up.
    if (AInput.Length >= 4096)
    {
      FKeyCache.emplace();
      FValueCache.emplace();
    }
  }

  TJsonValue Run(simdjson::ondemand::parser& AParser)
  {
    using namespace simdjson;
    ondemand::document Document;
    error_code Error = AParser.iterate(FInput.Data, FInput.Length, FInput.Capacity).get(Document);
    if (Error)
      Fail(Error);
    ondemand::json_type Type;
    if ((Error = Document.type().get(Type)))
      Fail(Error);
    TJsonValue Result;
    switch (Type)
    {
    case ondemand::json_type::array:
    {
      ondemand::array Array;
      if ((Error = Document.get_array().get(Array)))
        Fail(Error);
      BuildArray(Array, Result);
      CheckEnd(Document);
      break;
    }
    case ondemand::json_type::object:
    {
      ondemand::object Object;
      if ((Error = Document.get_object().get(Object)))
        Fail(Error);
      BuildObject(Object, Result);
      CheckEnd(Document);
      break;
    }
    default:
    {
      // A lone scalar: its token must run to the end of the text.
      std::string_view Token;
      if ((Error = Document.raw_json_token().get(Token)))
        Fail(Error);
      if (Token.data() + Token.size() != FInput.Data + FInput.Length)
        Fail("trailing characters after the value");
      BuildScalar(Document, Type, Token, Result);
      break;
    }
    }
    return Result;
  }

private:
  void CheckEnd(simdjson::ondemand::document& ADocument)
  {
    const char* Location = nullptr;
    if (!ADocument.current_location().get(Location))
      Fail("trailing characters after the value");
  }

  template <typename TSource>
  void BuildScalar(TSource& ASource, simdjson::ondemand::json_type AType, std::string_view AToken, TJsonValue& AOut)
  {
    using namespace simdjson;
    switch (AType)
    {
    case ondemand::json_type::string:
    {
      // Decoded from the token rather than through simdjson's unescaping:
      // one pass instead of two, and lone surrogates survive.
      const std::string_view Token = TrimRight(AToken);
      if (Token.size() < 2 || Token.front() != '"' || Token.back() != '"')
        Fail("malformed string");
      AOut.FKind = TJsonValue::TKind::String;
      const std::string_view Content = Token.substr(1, Token.size() - 2);
      AOut.FScalar = FValueCache ? FValueCache->GetString(Content) : DecodeString(Content);
      break;
    }
    case ondemand::json_type::number:
    {
      const std::string_view Literal = TrimRight(AToken);
      if (!IsJsonNumber(Literal))
        Fail("invalid number");
      AOut.FKind = TJsonValue::TKind::Number;
      AOut.FScalar = FValueCache ? FValueCache->Get(Literal) : QString::fromLatin1(Literal.data(), qsizetype(Literal.size()));
      break;
    }
    case ondemand::json_type::boolean:
    {
      bool Value = false;
      if (error_code Error = ASource.get_bool().get(Value))
        Fail(Error);
      AOut.FKind = TJsonValue::TKind::Bool;
      AOut.FBool = Value;
      AOut.FScalar = Value ? TrueText() : FalseText();
      break;
    }
    case ondemand::json_type::null:
    {
      // Checked on the token: simdjson's own null test refuses a lone
      // "null" at the root when white space follows it.
      if (TrimRight(AToken) != "null")
        Fail("invalid literal");
      break;
    }
    default:
      Fail("malformed document");
    }
  }

  void BuildValue(simdjson::ondemand::value& AValue, TJsonValue& AOut)
  {
    using namespace simdjson;
    ondemand::json_type Type;
    if (error_code Error = AValue.type().get(Type))
      Fail(Error);
    switch (Type)
    {
    case ondemand::json_type::array:
    {
      ondemand::array Array;
      if (error_code Error = AValue.get_array().get(Array))
        Fail(Error);
      BuildArray(Array, AOut);
      break;
    }
    case ondemand::json_type::object:
    {
      ondemand::object Object;
      if (error_code Error = AValue.get_object().get(Object))
        Fail(Error);
      BuildObject(Object, AOut);
      break;
    }
    default:
      BuildScalar(AValue, Type, AValue.raw_json_token(), AOut);
      break;
    }
  }

  // simdjson's on-demand walk does not bound the nesting itself, and the
  // builder recurses once per level: refuse documents deeper than this.
  static constexpr int MaxDepth = 1024;

  struct TDepthGuard
  {
    explicit TDepthGuard(int& ADepth) : FDepth(++ADepth)
    {
      if (FDepth > MaxDepth)
        Fail("nesting too deep");
    }
    ~TDepthGuard() { --FDepth; }
    int& FDepth;
  };

  void BuildArray(simdjson::ondemand::array& AArray, TJsonValue& AOut)
  {
    using namespace simdjson;
    const TDepthGuard Guard(FDepth);
    const std::size_t Base = FElements.size();
    for (auto Child : AArray)
    {
      ondemand::value Value;
      if (error_code Error = std::move(Child).get(Value))
        Fail(Error);
      TJsonValue Element;
      BuildValue(Value, Element);
      FElements.push_back(std::move(Element));
    }
    AOut.Become(TJsonValue::TKind::Array);
    if (FElements.size() > Base)
    {
      AOut.FElements.assign(std::make_move_iterator(FElements.begin() + std::ptrdiff_t(Base)),
                            std::make_move_iterator(FElements.end()));
      FElements.resize(Base);
    }
  }

  void BuildObject(simdjson::ondemand::object& AObject, TJsonValue& AOut)
  {
    using namespace simdjson;
    const TDepthGuard Guard(FDepth);
    const std::size_t Base = FMembers.size();
    for (auto Field : AObject)
    {
      ondemand::field Member;
      if (error_code Error = std::move(Field).get(Member))
        Fail(Error);
      const char* KeyBegin = Member.key().raw();
      const char* KeyEnd = FindStringEnd(KeyBegin, FInput.Data + FInput.Length);
      const std::string_view Key(KeyBegin, std::size_t(KeyEnd - KeyBegin));
      QString Name = FKeyCache ? FKeyCache->GetString(Key) : DecodeString(Key);
      TJsonValue Value;
      BuildValue(Member.value(), Value);
      FMembers.emplace_back(std::move(Name), std::move(Value));
    }
    AOut.Become(TJsonValue::TKind::Object);
    if (FMembers.size() > Base)
    {
      AOut.FMembers.assign(std::make_move_iterator(FMembers.begin() + std::ptrdiff_t(Base)),
                           std::make_move_iterator(FMembers.end()));
      FMembers.resize(Base);
    }
  }

  TPaddedInput FInput;
  int FDepth = 0;
  std::optional<TTextCache<32, 512>> FKeyCache;
  std::optional<TTextCache<16, 256>> FValueCache;
  std::vector<TJsonValue> FElements;
  std::vector<TJsonValue::TMember> FMembers;
};

namespace
{

TJsonValue ParseUtf8(const QByteArray& AUtf8)
{
  const TPaddedInput Input = PadInput(AUtf8);
  if (!ThreadParser)
    ThreadParser = std::make_unique<simdjson::ondemand::parser>();
  struct TRelease
  {
    ~TRelease() { ReleaseLargeBuffers(); }
  } Release;
  TJsonBuilder Builder(Input);
  return Builder.Run(*ThreadParser);
}

// Appends AText as a JSON string literal with the escapes of RFC 8259.
void AppendQuoted(QString& AOut, QStringView AText)
{
  static const char Hex[] = "0123456789abcdef";
  AOut.append(QLatin1Char('"'));
  const QChar* Begin = AText.data();
  const QChar* End = Begin + AText.size();
  const QChar* Run = Begin;
  for (const QChar* P = Begin; P != End; ++P)
  {
    const char16_t C = P->unicode();
    if (C >= 0x20 && C != u'"' && C != u'\\' && (C < 0xD800 || C > 0xDFFF))
      continue;
    if (C >= 0xD800 && C <= 0xDBFF && P + 1 != End && P[1].unicode() >= 0xDC00 && P[1].unicode() <= 0xDFFF)
    {
      ++P;  // a well-formed pair is written as its character
      continue;
    }
    AOut.append(Run, P - Run);
    Run = P + 1;
    switch (C)
    {
    case u'"':
      AOut.append(QLatin1String("\\\""));
      break;
    case u'\\':
      AOut.append(QLatin1String("\\\\"));
      break;
    case u'\b':
      AOut.append(QLatin1String("\\b"));
      break;
    case u'\f':
      AOut.append(QLatin1String("\\f"));
      break;
    case u'\n':
      AOut.append(QLatin1String("\\n"));
      break;
    case u'\r':
      AOut.append(QLatin1String("\\r"));
      break;
    case u'\t':
      AOut.append(QLatin1String("\\t"));
      break;
    default:
    {
      // Other control characters, and lone surrogates, which have no UTF-8
      // form and would otherwise be lost when the text is encoded.
      const char Escape[] = {'\\', 'u', Hex[(C >> 12) & 0xF], Hex[(C >> 8) & 0xF], Hex[(C >> 4) & 0xF], Hex[C & 0xF]};
      AOut.append(QLatin1String(Escape, 6));
      break;
    }
    }
  }
  AOut.append(Run, End - Run);
  AOut.append(QLatin1Char('"'));
}

}  // namespace

// ---------------------------------------------------------------------------
// Value semantics

TJsonValue::TJsonValue() noexcept : FScalar() {}

TJsonValue::TJsonValue(const TJsonValue& AOther) : FKind(AOther.FKind), FBool(AOther.FBool)
{
  switch (FKind)
  {
  case TKind::Array:
    new (&FElements) std::vector<TJsonValue>(AOther.FElements);
    break;
  case TKind::Object:
    new (&FMembers) std::vector<TMember>(AOther.FMembers);
    break;
  default:
    new (&FScalar) QString(AOther.FScalar);
    break;
  }
}

TJsonValue::TJsonValue(TJsonValue&& AOther) noexcept : FKind(AOther.FKind), FBool(AOther.FBool)
{
  MoveStorageFrom(AOther);
}

TJsonValue& TJsonValue::operator=(const TJsonValue& AOther)
{
  if (this != &AOther)
  {
    TJsonValue Copy(AOther);
    *this = std::move(Copy);
  }
  return *this;
}

TJsonValue& TJsonValue::operator=(TJsonValue&& AOther) noexcept
{
  if (this != &AOther)
  {
    // AOther may live inside this value (a member taking its parent's
    // place): take it out before this value's storage goes.
    TJsonValue Taken(std::move(AOther));
    DestroyStorage();
    FKind = Taken.FKind;
    FBool = Taken.FBool;
    MoveStorageFrom(Taken);
  }
  return *this;
}

TJsonValue::~TJsonValue()
{
  DestroyStorage();
}

const QString& TJsonValue::NoText() noexcept
{
  static const QString Empty;
  return Empty;
}

void TJsonValue::DestroyStorage() noexcept
{
  switch (FKind)
  {
  case TKind::Array:
    FElements.~vector();
    break;
  case TKind::Object:
    FMembers.~vector();
    break;
  default:
    FScalar.~QString();
    break;
  }
}

void TJsonValue::Become(TKind AKind) noexcept
{
  DestroyStorage();
  FKind = AKind;
  FBool = false;
  switch (AKind)
  {
  case TKind::Array:
    new (&FElements) std::vector<TJsonValue>();
    break;
  case TKind::Object:
    new (&FMembers) std::vector<TMember>();
    break;
  default:
    new (&FScalar) QString();
    break;
  }
}

void TJsonValue::MoveStorageFrom(TJsonValue& AOther) noexcept
{
  switch (AOther.FKind)
  {
  case TKind::Array:
    new (&FElements) std::vector<TJsonValue>(std::move(AOther.FElements));
    break;
  case TKind::Object:
    new (&FMembers) std::vector<TMember>(std::move(AOther.FMembers));
    break;
  default:
    new (&FScalar) QString(std::move(AOther.FScalar));
    break;
  }
}

// ---------------------------------------------------------------------------
// Parsing

TJsonValue TJsonValue::Parse(const QByteArray& AUtf8)
{
  return ParseUtf8(AUtf8);
}

TJsonValue TJsonValue::Parse(const QString& AText)
{
  return ParseUtf8(AText.toUtf8());
}

TJsonValue TJsonValue::ParseObject(const QString& AText)
{
  return ParseObject(AText.toUtf8());
}

TJsonValue TJsonValue::ParseObject(const QByteArray& AUtf8)
{
  TJsonValue Result = ParseUtf8(AUtf8);
  if (!Result.IsObject())
    throw EJsonParseError(QStringLiteral("JSON parse error: the text is not a JSON object"));
  return Result;
}

// ---------------------------------------------------------------------------
// Building

TJsonValue TJsonValue::MakeObject()
{
  TJsonValue Result;
  Result.Become(TKind::Object);
  return Result;
}

TJsonValue TJsonValue::MakeArray()
{
  TJsonValue Result;
  Result.Become(TKind::Array);
  return Result;
}

TJsonValue TJsonValue::MakeString(const QString& AValue)
{
  TJsonValue Result;
  Result.FKind = TKind::String;
  Result.FScalar = AValue;
  return Result;
}

TJsonValue TJsonValue::MakeBool(bool AValue)
{
  TJsonValue Result;
  Result.FKind = TKind::Bool;
  Result.FBool = AValue;
  Result.FScalar = AValue ? TrueText() : FalseText();
  return Result;
}

TJsonValue TJsonValue::MakeInt(std::int64_t AValue)
{
  TJsonValue Result;
  Result.FKind = TKind::Number;
  Result.FScalar = QString::number(qint64(AValue));
  return Result;
}

TJsonValue TJsonValue::MakeDouble(double AValue)
{
  // JSON has no text for infinities or NaN; writing one would make a body
  // that no server reads, so refuse it here where the cause is known.
  if (!std::isfinite(AValue))
    throw EConvertError(QStringLiteral("%1 is not a valid JSON number").arg(AValue));
  // std::to_chars writes the shortest text that reads back to the same
  // double, always with "." and never with the locale's grouping.
  char Buffer[64];
  const auto Written = std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue);
  TJsonValue Result;
  Result.FKind = TKind::Number;
  Result.FScalar = QString::fromLatin1(Buffer, Written.ptr - Buffer);
  return Result;
}

TJsonValue TJsonValue::MakeNumberLiteral(const QString& ALiteral)
{
  const QByteArray Latin = ALiteral.toUtf8();
  if (!IsJsonNumber(std::string_view(Latin.constData(), std::size_t(Latin.size()))))
    throw EJsonParseError(QStringLiteral("JSON parse error: invalid number \"%1\"").arg(ALiteral));
  TJsonValue Result;
  Result.FKind = TKind::Number;
  Result.FScalar = ALiteral;
  return Result;
}

// ---------------------------------------------------------------------------
// Reading

QString TJsonValue::Text() const
{
  switch (FKind)
  {
  case TKind::Null:
    return QStringLiteral("null");
  case TKind::Bool:
  case TKind::Number:
  case TKind::String:
    return FScalar;
  case TKind::Array:
  case TKind::Object:
    return ToJson();
  }
  return QString();
}

qsizetype TJsonValue::Count() const
{
  if (FKind == TKind::Array)
    return qsizetype(FElements.size());
  if (FKind == TKind::Object)
    return qsizetype(FMembers.size());
  return 0;
}

const TJsonValue& TJsonValue::At(qsizetype AIndex) const
{
  const auto& List = Elements();
  if (FKind != TKind::Array || AIndex < 0 || AIndex >= qsizetype(List.size()))
    throw EArgumentOutOfRange::ForIndex(AIndex, qsizetype(List.size()));
  return List[std::size_t(AIndex)];
}

TJsonValue& TJsonValue::At(qsizetype AIndex)
{
  return const_cast<TJsonValue&>(std::as_const(*this).At(AIndex));
}

const std::vector<TJsonValue>& TJsonValue::Elements() const
{
  return FKind == TKind::Array ? FElements : EmptyElements;
}

TJsonValue& TJsonValue::Append(TJsonValue AValue)
{
  if (FKind != TKind::Array)
    throw EInvalidCast(QStringLiteral("JSON value is not an array"));
  FElements.push_back(std::move(AValue));
  return FElements.back();
}

const std::vector<TJsonValue::TMember>& TJsonValue::Members() const
{
  return FKind == TKind::Object ? FMembers : EmptyMembers;
}

const TJsonValue* TJsonValue::Find(QStringView AName) const
{
  for (const TMember& Member : Members())
    if (Member.first == AName)
      return &Member.second;
  return nullptr;
}

TJsonValue* TJsonValue::Find(QStringView AName)
{
  return const_cast<TJsonValue*>(std::as_const(*this).Find(AName));
}

std::optional<QString> TJsonValue::MemberText(QStringView AName) const
{
  if (const TJsonValue* Value = Find(AName))
    return Value->Text();
  return std::nullopt;
}

QString TJsonValue::MemberText(QStringView AName, const QString& ADefault) const
{
  if (const TJsonValue* Value = Find(AName))
    return Value->Text();
  return ADefault;
}

const TJsonValue* TJsonValue::FindPath(std::initializer_list<QStringView> ANames) const
{
  const TJsonValue* Current = this;
  for (QStringView Name : ANames)
  {
    if (!Current->IsObject())
      return nullptr;
    Current = Current->Find(Name);
    if (!Current)
      return nullptr;
  }
  return Current;
}

TJsonValue& TJsonValue::Add(const QString& AName, TJsonValue AValue)
{
  if (FKind != TKind::Object)
    throw EInvalidCast(QStringLiteral("JSON value is not an object"));
  FMembers.emplace_back(AName, std::move(AValue));
  return FMembers.back().second;
}

TJsonValue& TJsonValue::Set(const QString& AName, TJsonValue AValue)
{
  if (TJsonValue* Existing = Find(AName))
  {
    *Existing = std::move(AValue);
    return *Existing;
  }
  return Add(AName, std::move(AValue));
}

qsizetype TJsonValue::Remove(QStringView AName)
{
  if (FKind != TKind::Object)
    return 0;
  return qsizetype(std::erase_if(FMembers, [AName](const TMember& AMember) { return AMember.first == AName; }));
}

// ---------------------------------------------------------------------------
// Writing

namespace
{

void AppendJson(QString& AOut, const TJsonValue& AValue)
{
  switch (AValue.Kind())
  {
  case TJsonValue::TKind::Null:
    AOut.append(QLatin1String("null"));
    break;
  case TJsonValue::TKind::Bool:
    AOut.append(AValue.BoolValue() ? QLatin1String("true") : QLatin1String("false"));
    break;
  case TJsonValue::TKind::Number:
    AOut.append(AValue.ScalarText());
    break;
  case TJsonValue::TKind::String:
    AppendQuoted(AOut, AValue.ScalarText());
    break;
  case TJsonValue::TKind::Array:
  {
    AOut.append(QLatin1Char('['));
    bool First = true;
    for (const TJsonValue& Element : AValue.Elements())
    {
      if (!First)
        AOut.append(QLatin1Char(','));
      First = false;
      AppendJson(AOut, Element);
    }
    AOut.append(QLatin1Char(']'));
    break;
  }
  case TJsonValue::TKind::Object:
  {
    AOut.append(QLatin1Char('{'));
    bool First = true;
    for (const TJsonValue::TMember& Member : AValue.Members())
    {
      if (!First)
        AOut.append(QLatin1Char(','));
      First = false;
      AppendQuoted(AOut, Member.first);
      AOut.append(QLatin1Char(':'));
      AppendJson(AOut, Member.second);
    }
    AOut.append(QLatin1Char('}'));
    break;
  }
  }
}

}  // namespace

QString TJsonValue::ToJson() const
{
  QString Result;
  AppendJson(Result, *this);
  return Result;
}

QByteArray TJsonValue::ToJsonUtf8() const
{
  return ToJson().toUtf8();
}

QString TJsonValue::Quote(const QString& AText)
{
  QString Result;
  Result.reserve(AText.size() + 2);
  AppendQuoted(Result, AText);
  return Result;
}

bool TJsonValue::operator==(const TJsonValue& AOther) const
{
  if (FKind != AOther.FKind)
    return false;
  switch (FKind)
  {
  case TKind::Null:
    return true;
  case TKind::Bool:
    return FBool == AOther.FBool;
  case TKind::Number:
  case TKind::String:
    return FScalar == AOther.FScalar;
  case TKind::Array:
    return FElements == AOther.FElements;
  case TKind::Object:
    return FMembers == AOther.FMembers;
  }
  return false;
}
