#include "Common/JsonValue.h"

#include "Common/JsonNumber.h"
#include "Common/Utf8.h"

#include <simdjson.h>

#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// ---------------------------------------------------------------------------
// Storage

namespace
{

constexpr std::uint32_t EscapedFlag = 0x80000000u;
constexpr std::uint32_t LengthMask = 0x7FFFFFFFu;

// Texts this long or longer are refused: offsets and lengths are kept in 31 bits.
constexpr qsizetype MaxTextSize = qsizetype(LengthMask) - qsizetype(simdjson::SIMDJSON_PADDING);

// The storage of the program's own values (see TJsonValue::TPlace).
struct alignas(32) TOwnText
{
  QString Text;
};

struct alignas(32) TOwnArray
{
  std::vector<TJsonValue> Items;
};

struct TOwnMember
{
  QString Name;
  TJsonValue Value;
};

struct alignas(32) TOwnObject
{
  std::vector<TOwnMember> Items;
};

} // namespace

// A member of a parsed object: where its name is in the text, and its value.
struct TDocMember
{
  std::uint32_t NameOffset;
  std::uint32_t NameInfo; // the name's length in bytes, EscapedFlag when it holds escapes
  TJsonValue Value;
};

// A parsed text and the values in it. The elements of each array, and the
// members of each object, lie next to each other in one of two tables; an
// array or object value gives the position of its first one and how many
// there are, a string or number value where its bytes are in the text.
// Never changed after the parse; freed when the last value viewing it goes.
struct alignas(32) TJsonDocument
{
  mutable std::atomic<std::size_t> References{0};
  QByteArray Source; // the text; its bytes stay where they are
  const char* Data = nullptr;
  TJsonValue* Elements = nullptr;
  std::size_t ElementCapacity = 0;
  std::size_t ElementBytes = 0; // the size of the table's allocation
  TDocMember* Members = nullptr;
  std::size_t MemberCapacity = 0;
  std::size_t MemberBytes = 0;
  TJsonValue Root;

  TJsonDocument() = default;
  TJsonDocument(const TJsonDocument&) = delete;
  TJsonDocument& operator=(const TJsonDocument&) = delete;
  // The values in the tables hold nothing of their own (bools and nulls
  // included), so they need no destructor calls.
  ~TJsonDocument()
  {
    FreeTable(Elements, ElementBytes);
    FreeTable(Members, MemberBytes);
  }

  // A table of at least ASize bytes; ASize is set to its allocation's size.
  static void* AllocateTable(std::size_t& ASize);
  static void FreeTable(void* ATable, std::size_t ASize);

  void AddReference() const { References.fetch_add(1, std::memory_order_relaxed); }
  void DropReference() const
  {
    if (References.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
};

// Access to the representation for the parser and the helpers below.
struct TJsonAccess
{
  static TJsonValue Make(std::uintptr_t AWord, std::uint32_t AA, std::uint32_t AB) { return TJsonValue(AWord, AA, AB); }
  static void Construct(void* AWhere, std::uintptr_t AWord, std::uint32_t AA, std::uint32_t AB)
  {
    new (AWhere) TJsonValue(AWord, AA, AB);
  }
  static std::uintptr_t Word(TJsonValue::TKind AKind, TJsonValue::TPlace APlace, const void* APointer)
  {
    return reinterpret_cast<std::uintptr_t>(APointer) | (std::uintptr_t(APlace) << TJsonValue::PlaceShift) |
           std::uintptr_t(AKind);
  }
  static TOwnText* Text(const TJsonValue& AValue) { return static_cast<TOwnText*>(AValue.Pointer()); }
  static TOwnArray* Array(const TJsonValue& AValue) { return static_cast<TOwnArray*>(AValue.Pointer()); }
  static TOwnObject* Object(const TJsonValue& AValue) { return static_cast<TOwnObject*>(AValue.Pointer()); }
  static bool InDocument(const TJsonValue& AValue) { return AValue.InDocument(); }
  static std::uintptr_t RawWord(const TJsonValue& AValue) { return AValue.FWord; }
  static std::uint32_t A(const TJsonValue& AValue) { return AValue.FA; }
  static std::uint32_t B(const TJsonValue& AValue) { return AValue.FB; }
  static constexpr TJsonValue::TPlace OwnPlace = TJsonValue::Own;
};

namespace
{

using TKind = TJsonValue::TKind;

bool IsDigit(char AChar)
{
  return AChar >= '0' && AChar <= '9';
}
bool IsJsonSpace(char AChar)
{
  constexpr std::uint64_t Spaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\r');
  return static_cast<unsigned char>(AChar) <= ' ' && ((Spaces >> static_cast<unsigned char>(AChar)) & 1) != 0;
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

// Writes the UTF-16 units of the characters of a JSON string (between its
// quotes; valid UTF-8 whose escapes the parser checked) to AOut, which has
// room for at least AEnd - ABegin units, and returns the end of what it
// wrote. Each \uXXXX gives one UTF-16 unit, so an escaped surrogate pair
// becomes its character and a lone escaped surrogate stays as it is.
char16_t* DecodeInto(char16_t* AOut, const char* ABegin, const char* AEnd)
{
  char16_t* Out = AOut;
  const unsigned char* P = reinterpret_cast<const unsigned char*>(ABegin);
  const unsigned char* const End = reinterpret_cast<const unsigned char*>(AEnd);
  constexpr std::uint64_t HighBits = 0x8080808080808080ull;
  constexpr std::uint64_t Ones = 0x0101010101010101ull;
  while (P < End)
  {
    // Eight plain ASCII bytes at a time between escapes and other characters.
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
      if (C != '\\' || P + 1 >= End)
      {
        *Out++ = C;
        ++P;
        continue;
      }
      const char Kind = char(P[1]);
      P += 2;
      switch (Kind)
      {
      case 'b':
        *Out++ = u'\b';
        break;
      case 'f':
        *Out++ = u'\f';
        break;
      case 'n':
        *Out++ = u'\n';
        break;
      case 'r':
        *Out++ = u'\r';
        break;
      case 't':
        *Out++ = u'\t';
        break;
      case 'u':
      {
        int Unit = 0;
        for (int I = 0; I < 4 && P < End; ++I, ++P)
          Unit = Unit * 16 + std::max(HexValue(char(*P)), 0);
        *Out++ = char16_t(Unit);
        break;
      }
      default:
        *Out++ = char16_t(Kind);
        break; // " \ /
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
  return Out;
}

QString DecodeString(const char* AText, std::size_t ASize, bool AEscaped)
{
  if (!AEscaped)
    return Utf8ToText(QByteArrayView(AText, qsizetype(ASize)));
  QString Result;
  Result.resize(qsizetype(ASize)); // UTF-16 never needs more units than UTF-8 has bytes
  char16_t* Start = reinterpret_cast<char16_t*>(Result.data());
  Result.truncate(DecodeInto(Start, AText, AText + ASize) - Start);
  return Result;
}

// Appends the characters of a JSON string of a parsed text to AOut.
void AppendDecoded(QString& AOut, const char* AText, std::size_t ASize)
{
  const qsizetype Old = AOut.size();
  AOut.resize(Old + qsizetype(ASize));
  char16_t* Start = reinterpret_cast<char16_t*>(AOut.data()) + Old;
  AOut.truncate(Old + (DecodeInto(Start, AText, AText + ASize) - Start));
}

// Whether UTF-8 bytes without escapes hold exactly the characters of AText.
bool Utf8Equals(const char* AUtf8, std::size_t ASize, QStringView AText)
{
  // UTF-8 never needs fewer bytes than UTF-16 needs units.
  if (ASize < std::size_t(AText.size()))
    return false;
  const std::size_t Units = std::size_t(AText.size());
  for (std::size_t I = 0; I < Units; ++I)
  {
    const unsigned char Byte = static_cast<unsigned char>(AUtf8[I]);
    if (Byte >= 0x80)
      return Utf8ToText(QByteArrayView(AUtf8, qsizetype(ASize))) == AText;
    if (Byte != AText[qsizetype(I)].unicode())
      return false;
  }
  return ASize == Units;
}

bool IsAscii(QLatin1StringView AText)
{
  for (char C : AText)
    if (static_cast<unsigned char>(C) >= 0x80)
      return false;
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TJsonText

QString TJsonText::ToString() const
{
  if (FText)
    return *FText;
  return DecodeString(FUtf8, FSize, FEscaped);
}

bool TJsonText::IsEmpty() const
{
  return FText ? FText->isEmpty() : FSize == 0;
}

bool TJsonText::operator==(QStringView AText) const
{
  if (FText)
    return *FText == AText;
  if (FEscaped)
    return ToString() == AText;
  return Utf8Equals(FUtf8, FSize, AText);
}

bool TJsonText::operator==(QLatin1StringView AText) const
{
  if (FText)
    return *FText == AText;
  if (!FEscaped && IsAscii(AText))
    return FSize == std::size_t(AText.size()) && std::memcmp(FUtf8, AText.data(), FSize) == 0;
  return ToString() == AText;
}

bool TJsonText::operator==(const TJsonText& AOther) const
{
  if (!FText && !AOther.FText && !FEscaped && !AOther.FEscaped)
    return FSize == AOther.FSize && std::memcmp(FUtf8, AOther.FUtf8, FSize) == 0;
  if (FText)
    return AOther == QStringView(*FText);
  if (AOther.FText)
    return *this == QStringView(*AOther.FText);
  return ToString() == AOther.ToString();
}

bool TJsonText::ToInt64(std::int64_t& AValue) const
{
  if (!FText && !FEscaped)
    return TJsonNumber::ToInt64(FUtf8, FSize, AValue);
  const QString LText = ToString();
  return TJsonNumber::ToInt64(LText.utf16(), std::size_t(LText.size()), AValue);
}

bool TJsonText::ToDouble(double& AValue) const
{
  if (!FText && !FEscaped)
    return TJsonNumber::ToDouble(FUtf8, FSize, AValue);
  const QString LText = ToString();
  return TJsonNumber::ToDouble(LText.utf16(), std::size_t(LText.size()), AValue);
}

// ---------------------------------------------------------------------------
// Value semantics

TJsonValue::TJsonValue(const TJsonValue& AOther) : FA(AOther.FA), FB(AOther.FB)
{
  if (AOther.InDocument())
  {
    FWord = (AOther.FWord & ~PlaceMask) | (std::uintptr_t(View) << PlaceShift);
    Document()->AddReference();
    return;
  }
  const TKind LKind = AOther.Kind();
  void* LPointer = nullptr;
  if (AOther.Pointer())
  {
    switch (LKind)
    {
    case TKind::Number:
    case TKind::String:
      LPointer = new TOwnText(*TJsonAccess::Text(AOther));
      break;
    case TKind::Array:
      LPointer = new TOwnArray(*TJsonAccess::Array(AOther));
      break;
    case TKind::Object:
      LPointer = new TOwnObject(*TJsonAccess::Object(AOther));
      break;
    default:
      break;
    }
  }
  FWord = reinterpret_cast<std::uintptr_t>(LPointer) | std::uintptr_t(LKind);
}

TJsonValue::TJsonValue(TJsonValue&& AOther) noexcept : FWord(AOther.FWord), FA(AOther.FA), FB(AOther.FB)
{
  if (Place() == Node)
  {
    // A value inside a document stays there: this one views it.
    FWord = (FWord & ~PlaceMask) | (std::uintptr_t(View) << PlaceShift);
    Document()->AddReference();
    return;
  }
  AOther.FWord = 0;
  AOther.FA = 0;
  AOther.FB = 0;
}

TJsonValue& TJsonValue::operator=(const TJsonValue& AOther)
{
  if (this != &AOther)
  {
    TJsonValue LCopy(AOther);
    *this = std::move(LCopy);
  }
  return *this;
}

TJsonValue& TJsonValue::operator=(TJsonValue&& AOther) noexcept
{
  if (this != &AOther)
  {
    // AOther may live inside this value (a member taking its parent's
    // place): take it out before this value's storage goes.
    TJsonValue LTaken(std::move(AOther));
    Release();
    FWord = LTaken.FWord;
    FA = LTaken.FA;
    FB = LTaken.FB;
    LTaken.FWord = 0;
  }
  return *this;
}

TJsonValue::~TJsonValue()
{
  Release();
}

void TJsonValue::Release() noexcept
{
  switch (Place())
  {
  case Own:
    if (void* LPointer = Pointer())
    {
      switch (Kind())
      {
      case TKind::Number:
      case TKind::String:
        delete static_cast<TOwnText*>(LPointer);
        break;
      case TKind::Array:
        delete static_cast<TOwnArray*>(LPointer);
        break;
      case TKind::Object:
        delete static_cast<TOwnObject*>(LPointer);
        break;
      default:
        break;
      }
    }
    break;
  case View:
    Document()->DropReference();
    break;
  default:
    break;
  }
  FWord = 0;
  FA = 0;
  FB = 0;
}

void TJsonValue::Detach()
{
  if (!InDocument() || Place() == Node)
    return;
  const TKind LKind = Kind();
  const TJsonDocument* LDocument = Document();
  void* LPointer = nullptr;
  if (LKind == TKind::Array && FB > 0)
  {
    auto LArray = std::make_unique<TOwnArray>();
    LArray->Items.assign(LDocument->Elements + FA, LDocument->Elements + FA + FB);
    LPointer = LArray.release();
  }
  else if (LKind == TKind::Object && FB > 0)
  {
    auto LObject = std::make_unique<TOwnObject>();
    LObject->Items.reserve(FB);
    for (std::uint32_t I = 0; I < FB; ++I)
    {
      const TDocMember& LMember = LDocument->Members[FA + I];
      LObject->Items.push_back(
          TOwnMember{DecodeString(LDocument->Data + LMember.NameOffset, LMember.NameInfo & LengthMask,
                                  (LMember.NameInfo & EscapedFlag) != 0),
                     LMember.Value});
    }
    LPointer = LObject.release();
  }
  else if (LKind != TKind::Array && LKind != TKind::Object)
    return; // scalars are never edited in place
  Release();
  FWord = reinterpret_cast<std::uintptr_t>(LPointer) | std::uintptr_t(LKind);
}

// ---------------------------------------------------------------------------
// Parsing
//
// simdjson's first stage (the kernel best suited to the processor, chosen at
// run time) checks the UTF-8, finds the strings and control characters in
// them, and lists where every token starts. The second stage below walks
// that list once, checks the grammar of RFC 8259 token by token and writes
// the document's tables: a value of 16 bytes per array element, 24 bytes
// per object member, nothing per character.

namespace
{

[[noreturn]] void FailWithoutPosition(const QString& AReason)
{
  throw EJsonParseError(QStringLiteral("JSON parse error: %1").arg(AReason));
}

// Raises the parse error for AReason found at byte AOffset of the text,
// named by its line and column (in characters, both from 1).
[[noreturn]] void FailAt(const char* AReason, const char* AText, std::size_t AOffset)
{
  std::size_t LLine = 1;
  std::size_t LColumn = 1;
  for (std::size_t I = 0; I < AOffset; ++I)
  {
    const unsigned char LByte = static_cast<unsigned char>(AText[I]);
    if (LByte == '\n')
    {
      ++LLine;
      LColumn = 1;
    }
    else if ((LByte & 0xC0) != 0x80)
      ++LColumn;
  }
  const QString LReason = QString::fromUtf8(AReason);
  throw EJsonParseError(QStringLiteral("JSON parse error: %1 at line %2, column %3").arg(LReason).arg(LLine).arg(LColumn),
                        LReason, qsizetype(LLine), qsizetype(LColumn));
}

// Says where the first stage's failure lies: it reports what is wrong but
// not where, so the text is scanned again, byte by byte (on failure only).
[[noreturn]] void FailFirstStage(simdjson::error_code AError, const char* AText, std::size_t ASize)
{
  if (AError == simdjson::CAPACITY || AError == simdjson::MEMALLOC)
    FailWithoutPosition(QStringLiteral("the text is too large (%1 bytes)").arg(ASize));
  const std::size_t LInvalid = FirstInvalidUtf8(AText, ASize);
  // Strings: unclosed, or holding a control character.
  std::size_t LControl = ASize;
  std::size_t LOpen = ASize;
  bool LInString = false;
  for (std::size_t I = 0; I < LInvalid && LControl == ASize; ++I)
  {
    const unsigned char C = static_cast<unsigned char>(AText[I]);
    if (!LInString)
    {
      if (C == '"')
      {
        LInString = true;
        LOpen = I;
      }
    }
    else if (C == '\\')
      ++I;
    else if (C == '"')
      LInString = false;
    else if (C < 0x20)
      LControl = I;
  }
  if (LControl < LInvalid)
    FailAt("control character in a string", AText, LControl);
  if (LInvalid < ASize)
    FailAt("invalid UTF-8", AText, LInvalid);
  if (LInString)
    FailAt("unclosed string", AText, LOpen);
  if (AError == simdjson::EMPTY)
    FailAt("expected a value", AText, ASize);
  FailAt(simdjson::error_message(AError), AText, 0);
}

// A value or member under construction, as plain 8-byte words (its where
// in A, the low half of Payload, and B, the high half).
struct TRawValue
{
  std::uintptr_t Word;
  std::uint64_t Payload;
};

struct TRawMember
{
  std::uint64_t Name; // offset, and length with EscapedFlag above it
  TRawValue Value;
};

constexpr std::uint64_t MakePayload(std::uint32_t AA, std::uint32_t AB)
{
  return std::uint64_t(AA) | (std::uint64_t(AB) << 32);
}

// Large buffers are written once from start to end right after they are
// allocated: backed by huge pages where the system offers them on request,
// they cost one page fault per 2 MB instead of one per 4 KB.
constexpr std::size_t HugePage = 2 * 1024 * 1024;

void AdviseHugePages(const void* AData, std::size_t ASize)
{
#if defined(MADV_HUGEPAGE)
  if (ASize < 2 * HugePage)
    return;
  const std::uintptr_t LBegin = (reinterpret_cast<std::uintptr_t>(AData) + HugePage - 1) & ~(HugePage - 1);
  const std::uintptr_t LEnd = (reinterpret_cast<std::uintptr_t>(AData) + ASize) & ~(HugePage - 1);
  if (LEnd > LBegin)
    (void)madvise(reinterpret_cast<void*>(LBegin), LEnd - LBegin, MADV_HUGEPAGE);
#else
  (void)AData;
  (void)ASize;
#endif
}

// Gives the pages of [AData, AData + ASize) back to the system; the range
// stays allocated and reads as zeros when next touched.
void ReleasePages(const void* AData, std::size_t ASize)
{
#if defined(MADV_DONTNEED)
  constexpr std::uintptr_t Page = 4096;
  const std::uintptr_t LBegin = (reinterpret_cast<std::uintptr_t>(AData) + Page - 1) & ~(Page - 1);
  const std::uintptr_t LEnd = (reinterpret_cast<std::uintptr_t>(AData) + ASize) & ~(Page - 1);
  if (LEnd > LBegin)
    (void)madvise(reinterpret_cast<void*>(LBegin), LEnd - LBegin, MADV_DONTNEED);
#else
  (void)AData;
  (void)ASize;
#endif
}

// A document's tables: large ones start on a huge page boundary, so that
// huge pages back them from their first byte (smaller ones would waste too
// much of their last huge page).
constexpr std::size_t LargeTable = 4 * 1024 * 1024;

} // namespace

namespace
{
// Large tables of documents already freed, kept for the next parse: a
// program parses one page after another, and a table used before is backed
// by memory already, where a new one would have each of its pages faulted
// in (and cleared) again. At most the two tables of one document, of at
// most KeepTable bytes each, are kept.
constexpr std::size_t KeepTable = 32 * 1024 * 1024;

class TSpareTables
{
public:
  // The smallest spare table of at least ASize bytes (ASize set to its
  // size), or nullptr.
  void* Take(std::size_t& ASize)
  {
    const std::lock_guard<std::mutex> LLock(FLock);
    TSpare* LBest = nullptr;
    for (TSpare& LSpare : FSpares)
      if (LSpare.Table && LSpare.Size >= ASize && (!LBest || LSpare.Size < LBest->Size))
        LBest = &LSpare;
    if (!LBest)
      return nullptr;
    ASize = LBest->Size;
    return std::exchange(LBest->Table, nullptr);
  }
  // Keeps the table when there is room (the larger ones are kept); false
  // when the caller is to free it.
  bool Keep(void* ATable, std::size_t ASize)
  {
    if (ASize > KeepTable)
      return false;
    const std::lock_guard<std::mutex> LLock(FLock);
    TSpare* LSmallest = nullptr;
    for (TSpare& LSpare : FSpares)
      if (!LSpare.Table || !LSmallest || LSpare.Size < LSmallest->Size)
      {
        LSmallest = &LSpare;
        if (!LSpare.Table)
          break;
      }
    if (LSmallest->Table && LSmallest->Size >= ASize)
      return false;
    if (LSmallest->Table)
      ::operator delete(LSmallest->Table, std::align_val_t(HugePage));
    *LSmallest = TSpare{ATable, ASize};
    return true;
  }

private:
  struct TSpare
  {
    void* Table = nullptr;
    std::size_t Size = 0;
  };
  std::mutex FLock;
  std::array<TSpare, 2> FSpares;
};

TSpareTables& SpareTables()
{
  // Never destroyed: documents may be freed while the program ends.
  static TSpareTables* const LSpares = new TSpareTables;
  return *LSpares;
}
} // namespace

void* TJsonDocument::AllocateTable(std::size_t& ASize)
{
  if (ASize < LargeTable)
    return ::operator new(ASize);
  if (void* LSpare = SpareTables().Take(ASize))
    return LSpare;
  void* LTable = ::operator new(ASize, std::align_val_t(HugePage));
  AdviseHugePages(LTable, ASize);
  return LTable;
}

void TJsonDocument::FreeTable(void* ATable, std::size_t ASize)
{
  if (!ATable)
    return;
  if (ASize < LargeTable)
    ::operator delete(ATable);
  else if (!SpareTables().Keep(ATable, ASize))
    ::operator delete(ATable, std::align_val_t(HugePage));
}

namespace
{

// What a thread keeps between parses: the first stage's buffers and the
// stacks of the second. The first stage's positions of a text larger than
// KeepPositions are given back to the system as the second stage passes
// them, in steps of a huge page, all but those before the first step
// boundary; the whole stage goes after a text of more than KeepCapacity
// bytes, and stacks above KeepStack bytes go after each parse.
constexpr std::size_t KeepCapacity = 256 * 1024 * 1024;
// The positions of a text of up to KeepPositions bytes are not given back:
// the next parse (a program parses page after page) finds their pages
// ready, and they cost at most a few times that much.
constexpr std::size_t KeepPositions = 16 * 1024 * 1024;
constexpr std::size_t KeepStack = 16 * 1024 * 1024;
constexpr int MaxDepth = 1024;

// The first position whose page may be given back: the first huge page
// boundary in the positions.
const std::uint32_t* FirstReleasable(const std::uint32_t* APositions)
{
  return reinterpret_cast<const std::uint32_t*>((reinterpret_cast<std::uintptr_t>(APositions) + HugePage - 1) &
                                                ~std::uintptr_t(HugePage - 1));
}

struct TParseBuffers
{
  std::unique_ptr<simdjson::internal::dom_parser_implementation> FirstStage;
  std::vector<TRawValue> Elements;
  std::vector<TRawMember> Members;
  std::vector<std::uint32_t> Escapes;
  std::size_t LastLength = 0; // of the text parsed last

  void ReleaseLarge()
  {
    if (FirstStage && FirstStage->capacity() > KeepCapacity)
      FirstStage.reset();
    else if (FirstStage && LastLength > KeepPositions)
    {
      // The first stage wrote its positions (and three more) from the start.
      const std::uint32_t* LPositions = FirstStage->structural_indexes.get();
      const std::uint32_t* LEnd = LPositions + FirstStage->n_structural_indexes + 3;
      const std::uint32_t* LFrom = FirstReleasable(LPositions);
      if (LEnd > LFrom)
        ReleasePages(LFrom, std::size_t(LEnd - LFrom) * sizeof(std::uint32_t));
      FirstStage->n_structural_indexes = 0;
    }
    if (Elements.capacity() * sizeof(TRawValue) > KeepStack)
      std::vector<TRawValue>().swap(Elements);
    if (Members.capacity() * sizeof(TRawMember) > KeepStack)
      std::vector<TRawMember>().swap(Members);
    if (Escapes.capacity() * sizeof(std::uint32_t) > KeepStack)
      std::vector<std::uint32_t>().swap(Escapes);
    Elements.clear();
    Members.clear();
  }
};

thread_local TParseBuffers Buffers;

} // namespace

class TJsonBuilder
{
public:
  TJsonBuilder(TJsonDocument& ADocument, const std::uint32_t* AStarts, std::uint32_t ACount, std::size_t ALength)
      : FDocument(ADocument), FText(ADocument.Data), FLength(ALength), FStarts(AStarts), FCount(ACount),
        FElements(Buffers.Elements), FMembers(Buffers.Members)
  {
    FDocumentWord =
        reinterpret_cast<std::uintptr_t>(&ADocument) | (std::uintptr_t(TJsonValue::Node) << TJsonValue::PlaceShift);
  }

  void Run();

private:
  // Gives back the pages of the positions before token AIndex (see TParseBuffers).
  void ReleasePassed(std::uint32_t AIndex)
  {
    const std::uint32_t* LUpTo = FirstReleasable(FStarts + AIndex) - HugePage / sizeof(std::uint32_t);
    if (LUpTo > FReleased)
      ReleasePages(FReleased, std::size_t(LUpTo - FReleased) * sizeof(std::uint32_t));
    FReleased = std::max(FReleased, LUpTo);
    FReleaseAt = std::uint32_t(
        std::min<std::size_t>(FCount, std::size_t(FReleased - FStarts) + 2 * HugePage / sizeof(std::uint32_t)));
  }

  // FStarts holds FLength after the last token (twice: see ParsePadded).
  std::size_t NextStart(std::uint32_t AIndex) const { return FStarts[AIndex + 1]; }

  // The end of the token that starts at FStarts[AIndex]: white space before the next token is not part of it.
  std::size_t TokenEnd(std::uint32_t AIndex) const
  {
    std::size_t LEnd = NextStart(AIndex);
    const std::size_t LBegin = FStarts[AIndex];
    while (LEnd > LBegin && IsJsonSpace(FText[LEnd - 1]))
      --LEnd;
    return LEnd;
  }

  // The string whose opening quote is token AIndex: the offset of its
  // characters and their length, with EscapedFlag when they hold escapes
  // (all checked), as a payload.
  std::uint64_t ReadString(std::uint32_t AIndex)
  {
    const std::size_t LQuote = FStarts[AIndex];
    const std::size_t LEnd = TokenEnd(AIndex);
    if (LEnd < LQuote + 2 || FText[LEnd - 1] != '"')
      FailAt("malformed string", FText, LQuote);
    const std::size_t LBegin = LQuote + 1;
    const std::size_t LStop = LEnd - 1;
    std::uint32_t LInfo = std::uint32_t(LStop - LBegin);
    if (FNextEscape < LStop)
    {
      // Escapes before this string lie outside strings (in tokens the walk refuses).
      while (FNextEscape < LBegin)
        FNextEscape = ++FEscapeIndex < FEscapeCount ? FEscapes[FEscapeIndex] : std::size_t(-1);
      if (FNextEscape < LStop)
      {
        LInfo |= EscapedFlag;
        if (FBadEscape >= LBegin && FBadEscape < LStop)
          FailAt(FBadEscapeReason, FText, FBadEscape);
        while (FNextEscape < LStop)
          FNextEscape = ++FEscapeIndex < FEscapeCount ? FEscapes[FEscapeIndex] : std::size_t(-1);
      }
    }
    return MakePayload(std::uint32_t(LBegin), LInfo);
  }

  // Lists where the escapes of the text start and checks each one, in one
  // pass over the text before the tokens are walked: most texts hold few
  // escapes, if any. A backslash escapes the byte after it, as the first
  // stage counts them; one outside a string is part of a token that the walk
  // refuses, so a bad escape is reported only when a string holds it.
  void FindEscapes()
  {
    std::vector<std::uint32_t>& LEscapes = Buffers.Escapes;
    LEscapes.clear();
    const char* const LEnd = FText + FLength;
    const char* P = FText;
    while (P < LEnd && (P = static_cast<const char*>(std::memchr(P, '\\', std::size_t(LEnd - P)))))
    {
      LEscapes.push_back(std::uint32_t(P - FText));
      const char LKind = P + 1 < LEnd ? P[1] : '\0';
      const char* LNext = P + 2;
      switch (LKind)
      {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u':
        if (LEnd - LNext < 4 || HexValue(LNext[0]) < 0 || HexValue(LNext[1]) < 0 || HexValue(LNext[2]) < 0 ||
            HexValue(LNext[3]) < 0)
          NoteBadEscape(P, "invalid \\u escape in a string");
        else
          LNext += 4;
        break;
      default:
        NoteBadEscape(P, "invalid escape in a string");
      }
      P = LNext;
    }
    FEscapes = LEscapes.data();
    FEscapeCount = LEscapes.size();
    FEscapeIndex = 0;
    FNextEscape = FEscapeCount > 0 ? FEscapes[0] : std::size_t(-1);
  }

  void NoteBadEscape(const char* AWhere, const char* AReason)
  {
    if (FBadEscapeReason)
      return;
    FBadEscape = std::size_t(AWhere - FText);
    FBadEscapeReason = AReason;
  }

  TRawValue ReadAtom(std::uint32_t AIndex) const
  {
    const std::size_t LBegin = FStarts[AIndex];
    const std::size_t LEnd = TokenEnd(AIndex);
    const std::string_view LToken(FText + LBegin, LEnd - LBegin);
    const std::uintptr_t LOwnBool = std::uintptr_t(TKind::Bool);
    switch (FText[LBegin])
    {
    case 't':
      if (LToken == "true")
        return {LOwnBool, MakePayload(1, 0)};
      break;
    case 'f':
      if (LToken == "false")
        return {LOwnBool, 0};
      break;
    case 'n':
      if (LToken == "null")
        return {std::uintptr_t(TKind::Null), 0};
      break;
    default:
      if (TJsonNumber::IsLiteral(LToken.data(), LToken.size()))
        return {FDocumentWord | std::uintptr_t(TKind::Number),
                MakePayload(std::uint32_t(LBegin), std::uint32_t(LToken.size()))};
      FailAt(FText[LBegin] == '-' || IsDigit(FText[LBegin]) ? "invalid number" : "unexpected character", FText, LBegin);
    }
    FailAt("invalid literal", FText, LBegin);
  }

  // Containers are built in one of two ways. The innermost open container
  // writes its elements or members straight into the document's table
  // (nothing else is written there until it closes, so they stay next to
  // each other). When a container opens inside it, what it wrote so far
  // moves to a stack, and so does all it adds afterwards; when it closes,
  // its stacked entries go to the table in one piece.
  struct TFrame
  {
    std::uint32_t Base; // in the table when Direct, else on the stack
    bool IsObject;
    bool Direct;
  };

  void Open(TFrame* AParent, bool AIsObject, TFrame& AFrame)
  {
    if (AParent && AParent->Direct)
      Spill(*AParent);
    AFrame = {std::uint32_t(AIsObject ? FMemberCount : FElementCount), AIsObject, true};
  }

  void Spill(TFrame& AFrame)
  {
    const std::size_t LStackBase = AFrame.IsObject ? FMembers.size() : FElements.size();
    if (AFrame.IsObject)
    {
      // A container opens inside an object as the value of its last member,
      // whose value is not written yet.
      for (std::size_t I = AFrame.Base; I < FMemberCount; ++I)
      {
        const TDocMember& LMember = FDocument.Members[I];
        FMembers.push_back({MakePayload(LMember.NameOffset, LMember.NameInfo),
                            I + 1 < FMemberCount ? Raw(LMember.Value) : TRawValue{0, 0}});
      }
      FMemberCount = AFrame.Base;
    }
    else
    {
      for (std::size_t I = AFrame.Base; I < FElementCount; ++I)
        FElements.push_back(Raw(FDocument.Elements[I]));
      FElementCount = AFrame.Base;
    }
    AFrame.Base = std::uint32_t(LStackBase);
    AFrame.Direct = false;
  }

  static TRawValue Raw(const TJsonValue& AValue)
  {
    return {TJsonAccess::RawWord(AValue), MakePayload(TJsonAccess::A(AValue), TJsonAccess::B(AValue))};
  }

  void ConstructElement(std::size_t AIndex, const TRawValue& AValue)
  {
    TJsonAccess::Construct(FDocument.Elements + AIndex, AValue.Word, std::uint32_t(AValue.Payload),
                           std::uint32_t(AValue.Payload >> 32));
  }

  void ConstructMember(std::size_t AIndex, std::uint64_t AName, const TRawValue& AValue)
  {
    TDocMember* LTarget = FDocument.Members + AIndex;
    LTarget->NameOffset = std::uint32_t(AName);
    LTarget->NameInfo = std::uint32_t(AName >> 32);
    TJsonAccess::Construct(&LTarget->Value, AValue.Word, std::uint32_t(AValue.Payload),
                           std::uint32_t(AValue.Payload >> 32));
  }

  // Adds an element to the array AFrame, or a member (its value to come) to the object AFrame.
  void AddElement(const TFrame& AFrame, const TRawValue& AValue)
  {
    if (!AFrame.Direct)
      FElements.push_back(AValue);
    else if (FElementCount < FDocument.ElementCapacity)
      ConstructElement(FElementCount++, AValue);
    else
      FOverflow = true;
  }

  void AddMember(const TFrame& AFrame, std::uint64_t AName)
  {
    if (!AFrame.Direct)
      FMembers.push_back({AName, {0, 0}});
    else if (FMemberCount < FDocument.MemberCapacity)
    {
      TDocMember* LTarget = FDocument.Members + FMemberCount++;
      LTarget->NameOffset = std::uint32_t(AName);
      LTarget->NameInfo = std::uint32_t(AName >> 32);
    }
    else
      FOverflow = true;
  }

  void SetMemberValue(const TFrame& AFrame, const TRawValue& AValue)
  {
    if (!AFrame.Direct)
      FMembers.back().Value = AValue;
    else if (!FOverflow)
      TJsonAccess::Construct(&FDocument.Members[FMemberCount - 1].Value, AValue.Word, std::uint32_t(AValue.Payload),
                             std::uint32_t(AValue.Payload >> 32));
  }

  TRawValue Close(const TFrame& AFrame)
  {
    std::size_t LFirst;
    std::size_t LCount;
    if (AFrame.Direct)
    {
      LFirst = AFrame.Base;
      LCount = (AFrame.IsObject ? FMemberCount : FElementCount) - AFrame.Base;
    }
    else if (AFrame.IsObject)
    {
      LCount = FMembers.size() - AFrame.Base;
      LFirst = FMemberCount;
      if (LFirst + LCount > FDocument.MemberCapacity)
        FOverflow = true;
      else
      {
        const TRawMember* LSource = FMembers.data() + AFrame.Base;
        for (std::size_t I = 0; I < LCount; ++I)
          ConstructMember(LFirst + I, LSource[I].Name, LSource[I].Value);
        FMemberCount += LCount;
      }
      FMembers.resize(AFrame.Base);
    }
    else
    {
      LCount = FElements.size() - AFrame.Base;
      LFirst = FElementCount;
      if (LFirst + LCount > FDocument.ElementCapacity)
        FOverflow = true;
      else
      {
        const TRawValue* LSource = FElements.data() + AFrame.Base;
        for (std::size_t I = 0; I < LCount; ++I)
          ConstructElement(LFirst + I, LSource[I]);
        FElementCount += LCount;
      }
      FElements.resize(AFrame.Base);
    }
    return {FDocumentWord | std::uintptr_t(AFrame.IsObject ? TKind::Object : TKind::Array),
            MakePayload(std::uint32_t(LFirst), std::uint32_t(LCount))};
  }

  // The byte where the token AIndex starts, or the end of the text; its
  // first character, '\0' after the last token (the byte after the text).
  std::size_t At(std::uint32_t AIndex) const { return FStarts[AIndex]; }
  char TokenAt(std::uint32_t AIndex) const { return FText[FStarts[AIndex]]; }

  TJsonDocument& FDocument;
  const char* FText;
  std::size_t FLength;
  const std::uint32_t* FStarts;
  std::uint32_t FCount;
  std::uintptr_t FDocumentWord;
  std::vector<TRawValue>& FElements;
  std::vector<TRawMember>& FMembers;
  std::size_t FElementCount = 0;
  std::size_t FMemberCount = 0;
  bool FOverflow = false;
  const std::uint32_t* FReleased = nullptr;
  std::uint32_t FReleaseAt = 0;
  const std::uint32_t* FEscapes = nullptr;
  std::size_t FEscapeCount = 0;
  std::size_t FEscapeIndex = 0;
  std::size_t FNextEscape = std::size_t(-1); // where the next escape starts, or none
  std::size_t FBadEscape = std::size_t(-1);
  const char* FBadEscapeReason = nullptr;
};

void TJsonBuilder::Run()
{
  // The tables are sized for the most a text of this many tokens can hold:
  // every array of k elements takes at least 2k + 1 tokens and every object
  // of m members 4m + 1 (so the entries written come to at most 8 bytes a
  // token). Pages of the tables that no entry reaches are never touched and
  // cost no memory.
  FDocument.ElementCapacity = FCount / 2 + 1;
  FDocument.MemberCapacity = FCount / 4 + 1;
  FDocument.ElementBytes = FDocument.ElementCapacity * sizeof(TJsonValue);
  FDocument.Elements = static_cast<TJsonValue*>(TJsonDocument::AllocateTable(FDocument.ElementBytes));
  FDocument.MemberBytes = FDocument.MemberCapacity * sizeof(TDocMember);
  FDocument.Members = static_cast<TDocMember*>(TJsonDocument::AllocateTable(FDocument.MemberBytes));
  FindEscapes();

  TFrame LFrames[MaxDepth];
  int LDepth = 0;
  std::uint32_t I = 0;
  TRawValue LValue;
  FReleased = FirstReleasable(FStarts);
  FReleaseAt = FLength > KeepPositions ? std::uint32_t(std::min<std::size_t>(
                                             FCount, std::size_t(FReleased - FStarts) + 2 * HugePage / sizeof(std::uint32_t)))
                                       : std::numeric_limits<std::uint32_t>::max();

Value:
  if (I >= FCount)
    FailAt(LDepth == 0                    ? "expected a value"
           : LFrames[LDepth - 1].IsObject ? "unclosed object"
                                          : "unclosed array",
           FText, FLength);
  // Strings first: the most common values, told apart by one branch rather
  // than a jump through the table of every case.
  if (FText[FStarts[I]] == '"')
  {
    LValue = {FDocumentWord | std::uintptr_t(TKind::String), ReadString(I)};
    ++I;
    goto Done;
  }
  switch (FText[FStarts[I]])
  {
  case '{':
    if (LDepth == MaxDepth)
      FailAt("nesting deeper than 1024 arrays and objects", FText, FStarts[I]);
    Open(LDepth > 0 ? &LFrames[LDepth - 1] : nullptr, true, LFrames[LDepth]);
    ++LDepth;
    ++I;
    if (TokenAt(I) == '}')
    {
      ++I;
      LValue = Close(LFrames[--LDepth]);
      goto Done;
    }
    goto Name;
  case '[':
    if (LDepth == MaxDepth)
      FailAt("nesting deeper than 1024 arrays and objects", FText, FStarts[I]);
    Open(LDepth > 0 ? &LFrames[LDepth - 1] : nullptr, false, LFrames[LDepth]);
    ++LDepth;
    ++I;
    if (TokenAt(I) == ']')
    {
      ++I;
      LValue = Close(LFrames[--LDepth]);
      goto Done;
    }
    goto Value;
  case ',':
  case ':':
  case ']':
  case '}':
    FailAt("expected a value", FText, FStarts[I]);
  default:
    LValue = ReadAtom(I);
    ++I;
    goto Done;
  }

Done:
  if (I >= FReleaseAt)
    ReleasePassed(I);
  if (LDepth == 0)
  {
    if (I < FCount)
      FailAt("unexpected text after the value", FText, FStarts[I]);
    if (FOverflow)
      FailAt("malformed text", FText, 0);
    TJsonAccess::Construct(&FDocument.Root, LValue.Word, std::uint32_t(LValue.Payload),
                           std::uint32_t(LValue.Payload >> 32));
    return;
  }
  if (LFrames[LDepth - 1].IsObject)
  {
    SetMemberValue(LFrames[LDepth - 1], LValue);
    switch (TokenAt(I))
    {
    case ',':
      ++I;
      goto Name;
    case '}':
      ++I;
      LValue = Close(LFrames[--LDepth]);
      goto Done;
    default:
      FailAt(I < FCount ? "expected ',' or '}' after an object member" : "unclosed object", FText, At(I));
    }
  }
  AddElement(LFrames[LDepth - 1], LValue);
  switch (TokenAt(I))
  {
  case ',':
    ++I;
    goto Value;
  case ']':
    ++I;
    LValue = Close(LFrames[--LDepth]);
    goto Done;
  default:
    FailAt(I < FCount ? "expected ',' or ']' after an array element" : "unclosed array", FText, At(I));
  }

Name:
  if (TokenAt(I) != '"')
    FailAt(I < FCount ? "expected a member name" : "unclosed object", FText, At(I));
  {
    const std::uint64_t LName = ReadString(I);
    ++I;
    if (TokenAt(I) != ':')
      FailAt("expected ':' after a member name", FText, At(I));
    ++I;
    AddMember(LFrames[LDepth - 1], LName);
  }
  goto Value;
}

namespace
{

// Parses the text of ASource, whose array has room for simdjson's padding
// after the text, into a new document.
TJsonValue ParsePadded(QByteArray ASource, bool AOwned)
{
  const std::size_t LLength = std::size_t(ASource.size());
  auto LDocument = std::make_unique<TJsonDocument>();
  LDocument->Source = std::move(ASource);
  LDocument->Data = LDocument->Source.constData();

  struct TRelease
  {
    ~TRelease() { Buffers.ReleaseLarge(); }
  } LRelease;
  auto& LFirstStage = Buffers.FirstStage;
  Buffers.LastLength = LLength;
  const std::size_t LCapacity = std::max<std::size_t>(LLength, 4096);
  simdjson::error_code LError = simdjson::SUCCESS;
  if (!LFirstStage || LFirstStage->capacity() < LLength)
  {
    if (!LFirstStage)
      LError =
          simdjson::get_active_implementation()->create_dom_parser_implementation(LCapacity, MaxDepth, LFirstStage);
    else
      LError = LFirstStage->allocate(LCapacity, MaxDepth);
    // One position of 4 bytes for each byte of the text at most.
    if (!LError)
      AdviseHugePages(LFirstStage->structural_indexes.get(), LCapacity * sizeof(std::uint32_t));
  }
  if (!LError)
    LError = LFirstStage->stage1(reinterpret_cast<const std::uint8_t*>(LDocument->Data), LLength,
                                 simdjson::stage1_mode::regular);
  if (LError)
  {
    if (LError == simdjson::MEMALLOC)
      LFirstStage.reset();
    FailFirstStage(LError, LDocument->Data, LLength);
  }

  // The end of the text after the last token, so that the walk needs no
  // check for the end (the first stage leaves room for three more).
  std::uint32_t* const LStarts = LFirstStage->structural_indexes.get();
  LStarts[LFirstStage->n_structural_indexes] = std::uint32_t(LLength);
  LStarts[LFirstStage->n_structural_indexes + 1] = std::uint32_t(LLength);
  TJsonBuilder LBuilder(*LDocument, LStarts, LFirstStage->n_structural_indexes, LLength);
  LBuilder.Run();

  TJsonValue LResult = LDocument->Root;
  if (!TJsonAccess::InDocument(LResult))
    return LResult; // null, true or false: nothing refers to the text
  // A text of our own whose array has much more room than it needs (a
  // conversion reserves for the worst case) gives the room back.
  if (AOwned && LDocument->Source.capacity() > qsizetype(LLength + LLength / 4 + 4096))
  {
    LDocument->Source.squeeze();
    LDocument->Data = LDocument->Source.constData();
  }
  LDocument.release(); // now owned by the values viewing it
  return LResult;
}

// Parses AUtf8 where it lies when its array has room for the padding after
// the text, otherwise a padded copy. AOwned: nothing else holds the array.
TJsonValue ParseUtf8(QByteArray AUtf8, bool AOwned)
{
  const qsizetype LLength = AUtf8.size();
  if (LLength > MaxTextSize)
    FailWithoutPosition(QStringLiteral("the text is too large (%1 bytes)").arg(LLength));
  // The free bytes after the text in the array's own allocation are
  // readable, which is all simdjson needs of its padding (their content does
  // not matter). Free space before the data does not count. The walk over
  // the tokens reads the byte after the text as '\0', which a QByteArray of
  // its own keeps there.
  if (AUtf8.data_ptr().freeSpaceAtEnd() >= qsizetype(simdjson::SIMDJSON_PADDING) && AUtf8.constData()[LLength] == '\0')
    return ParsePadded(std::move(AUtf8), AOwned);
  QByteArray LPadded;
  LPadded.reserve(LLength + qsizetype(simdjson::SIMDJSON_PADDING));
  LPadded.append(AUtf8.constData(), LLength);
  AUtf8 = QByteArray();
  return ParsePadded(std::move(LPadded), true);
}

// AText in UTF-8, in an array with room for the worst case (three bytes a
// unit) and the padding: written once from start to end, on huge pages when
// it is large. Lone surrogates become U+FFFD, as in QString::toUtf8.
QByteArray ToUtf8(const QString& AText)
{
  if (AText.size() > MaxTextSize)
    FailWithoutPosition(QStringLiteral("the text is too large (%1 characters)").arg(AText.size()));
  QByteArray LUtf8(AText.size() * 3 + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
  AdviseHugePages(LUtf8.constData(), std::size_t(LUtf8.size()));
  QStringEncoder LEncoder(QStringEncoder::Utf8);
  char* const LEnd = LEncoder.appendToBuffer(LUtf8.data(), AText);
  LUtf8.truncate(LEnd - LUtf8.constData());
  return LUtf8;
}

} // namespace

static_assert(TJsonValue::ParsePadding >= qsizetype(simdjson::SIMDJSON_PADDING));

QByteArray TJsonValue::ParseBuffer(qsizetype ALength)
{
  QByteArray LBuffer;
  LBuffer.reserve(ALength + ParsePadding);
  AdviseHugePages(LBuffer.constData(), std::size_t(LBuffer.capacity()));
  return LBuffer;
}

TJsonValue TJsonValue::Parse(const QByteArray& AUtf8)
{
  return ParseUtf8(AUtf8, false);
}

TJsonValue TJsonValue::Parse(const QString& AText)
{
  return ParseUtf8(ToUtf8(AText), true);
}

TJsonValue TJsonValue::ParseObject(const QString& AText)
{
  TJsonValue LResult = Parse(AText);
  if (!LResult.IsObject())
    FailWithoutPosition(QStringLiteral("the text is not a JSON object"));
  return LResult;
}

TJsonValue TJsonValue::ParseObject(const QByteArray& AUtf8)
{
  TJsonValue LResult = Parse(AUtf8);
  if (!LResult.IsObject())
    FailWithoutPosition(QStringLiteral("the text is not a JSON object"));
  return LResult;
}

// ---------------------------------------------------------------------------
// Building

namespace
{
TJsonValue OwnText(TKind AKind, QString AText)
{
  auto* LText = new TOwnText{std::move(AText)};
  return TJsonAccess::Make(TJsonAccess::Word(AKind, TJsonAccess::OwnPlace, LText), 0, 0);
}
} // namespace

TJsonValue TJsonValue::MakeObject()
{
  return TJsonValue(std::uintptr_t(TKind::Object), 0, 0);
}

TJsonValue TJsonValue::MakeArray()
{
  return TJsonValue(std::uintptr_t(TKind::Array), 0, 0);
}

TJsonValue TJsonValue::MakeString(const QString& AValue)
{
  return OwnText(TKind::String, AValue);
}

TJsonValue TJsonValue::MakeBool(bool AValue)
{
  return TJsonValue(std::uintptr_t(TKind::Bool), AValue ? 1 : 0, 0);
}

TJsonValue TJsonValue::MakeInt(std::int64_t AValue)
{
  return OwnText(TKind::Number, QString::number(qint64(AValue)));
}

TJsonValue TJsonValue::MakeDouble(double AValue)
{
  // JSON has no text for infinities or NaN; writing one would make a body
  // that no server reads, so refuse it here where the cause is known.
  if (!std::isfinite(AValue))
    throw EConvertError(QStringLiteral("%1 is not a valid JSON number").arg(AValue));
  // std::to_chars writes the shortest text that reads back to the same
  // double, always with "." and never with the locale's grouping.
  char LBuffer[64];
  const auto LWritten = std::to_chars(LBuffer, LBuffer + sizeof(LBuffer), AValue);
  return OwnText(TKind::Number, QString::fromLatin1(LBuffer, LWritten.ptr - LBuffer));
}

TJsonValue TJsonValue::MakeNumberLiteral(const QString& ALiteral)
{
  if (!TJsonNumber::IsLiteral(ALiteral.utf16(), std::size_t(ALiteral.size())))
    throw EJsonParseError(QStringLiteral("JSON parse error: invalid number \"%1\"").arg(ALiteral));
  return OwnText(TKind::Number, ALiteral);
}

// ---------------------------------------------------------------------------
// Reading

TJsonText TJsonValue::ScalarView() const
{
  TJsonText LText;
  switch (Kind())
  {
  case TKind::Bool:
    LText.FUtf8 = FA ? "true" : "false";
    LText.FSize = FA ? 4 : 5;
    break;
  case TKind::Number:
  case TKind::String:
    if (InDocument())
    {
      LText.FUtf8 = Document()->Data + FA;
      LText.FSize = FB & LengthMask;
      LText.FEscaped = (FB & EscapedFlag) != 0;
    }
    else
      LText.FText = &TJsonAccess::Text(*this)->Text;
    break;
  default:
    break;
  }
  return LText;
}

QString TJsonValue::ScalarText() const
{
  switch (Kind())
  {
  case TKind::Bool:
    return FA ? QStringLiteral("true") : QStringLiteral("false");
  case TKind::Number:
  case TKind::String:
    return ScalarView().ToString();
  default:
    return QString();
  }
}

QString TJsonValue::Text() const
{
  switch (Kind())
  {
  case TKind::Null:
    return QStringLiteral("null");
  case TKind::Array:
  case TKind::Object:
    return ToJson();
  default:
    return ScalarText();
  }
}

qsizetype TJsonValue::Count() const
{
  const TKind LKind = Kind();
  if (LKind == TKind::Array)
  {
    if (InDocument())
      return qsizetype(FB);
    const TOwnArray* LArray = TJsonAccess::Array(*this);
    return LArray ? qsizetype(LArray->Items.size()) : 0;
  }
  if (LKind == TKind::Object)
  {
    if (InDocument())
      return qsizetype(FB);
    const TOwnObject* LObject = TJsonAccess::Object(*this);
    return LObject ? qsizetype(LObject->Items.size()) : 0;
  }
  return 0;
}

std::span<const TJsonValue> TJsonValue::Elements() const
{
  if (!IsArray())
    return {};
  if (InDocument())
    return std::span<const TJsonValue>(Document()->Elements + FA, FB);
  const TOwnArray* LArray = TJsonAccess::Array(*this);
  return LArray ? std::span<const TJsonValue>(LArray->Items) : std::span<const TJsonValue>();
}

const TJsonValue& TJsonValue::At(qsizetype AIndex) const
{
  const std::span<const TJsonValue> LElements = Elements();
  if (AIndex < 0 || AIndex >= qsizetype(LElements.size()))
    throw EArgumentOutOfRange::ForIndex(AIndex, qsizetype(LElements.size()));
  return LElements[std::size_t(AIndex)];
}

TJsonValue& TJsonValue::At(qsizetype AIndex)
{
  if (IsArray())
    Detach();
  return const_cast<TJsonValue&>(std::as_const(*this).At(AIndex));
}

TJsonText TJsonValue::MemberName(qsizetype AIndex) const
{
  const qsizetype LCount = IsObject() ? Count() : 0;
  if (AIndex < 0 || AIndex >= LCount)
    throw EArgumentOutOfRange::ForIndex(AIndex, LCount);
  TJsonText LText;
  if (InDocument())
  {
    const TJsonDocument* LDocument = Document();
    const TDocMember& LMember = LDocument->Members[FA + std::size_t(AIndex)];
    LText.FUtf8 = LDocument->Data + LMember.NameOffset;
    LText.FSize = LMember.NameInfo & LengthMask;
    LText.FEscaped = (LMember.NameInfo & EscapedFlag) != 0;
  }
  else
    LText.FText = &TJsonAccess::Object(*this)->Items[std::size_t(AIndex)].Name;
  return LText;
}

const TJsonValue& TJsonValue::MemberValue(qsizetype AIndex) const
{
  const qsizetype LCount = IsObject() ? Count() : 0;
  if (AIndex < 0 || AIndex >= LCount)
    throw EArgumentOutOfRange::ForIndex(AIndex, LCount);
  if (InDocument())
    return Document()->Members[FA + std::size_t(AIndex)].Value;
  return TJsonAccess::Object(*this)->Items[std::size_t(AIndex)].Value;
}

qsizetype TJsonValue::IndexOf(QStringView AName) const
{
  if (!IsObject())
    return -1;
  if (InDocument())
  {
    const TJsonDocument* LDocument = Document();
    const TDocMember* LMembers = LDocument->Members + FA;
    for (std::uint32_t I = 0; I < FB; ++I)
    {
      const std::uint32_t LSize = LMembers[I].NameInfo & LengthMask;
      const char* LName = LDocument->Data + LMembers[I].NameOffset;
      if ((LMembers[I].NameInfo & EscapedFlag) ? DecodeString(LName, LSize, true) == AName
                                               : Utf8Equals(LName, LSize, AName))
        return qsizetype(I);
    }
    return -1;
  }
  if (const TOwnObject* LObject = TJsonAccess::Object(*this))
    for (std::size_t I = 0; I < LObject->Items.size(); ++I)
      if (LObject->Items[I].Name == AName)
        return qsizetype(I);
  return -1;
}

const TJsonValue* TJsonValue::Find(QStringView AName) const
{
  const qsizetype LIndex = IndexOf(AName);
  return LIndex < 0 ? nullptr : &MemberValue(LIndex);
}

TJsonValue* TJsonValue::Find(QStringView AName)
{
  const qsizetype LIndex = IndexOf(AName);
  if (LIndex < 0)
    return nullptr;
  Detach();
  return &TJsonAccess::Object(*this)->Items[std::size_t(LIndex)].Value;
}

std::optional<QString> TJsonValue::MemberText(QStringView AName) const
{
  if (const TJsonValue* LValue = Find(AName))
    return LValue->Text();
  return std::nullopt;
}

QString TJsonValue::MemberText(QStringView AName, const QString& ADefault) const
{
  if (const TJsonValue* LValue = Find(AName))
    return LValue->Text();
  return ADefault;
}

const TJsonValue* TJsonValue::FindPath(std::initializer_list<QStringView> ANames) const
{
  const TJsonValue* LCurrent = this;
  for (QStringView LName : ANames)
  {
    LCurrent = LCurrent->Find(LName);
    if (!LCurrent)
      return nullptr;
  }
  return LCurrent;
}

// ---------------------------------------------------------------------------
// Editing

TJsonValue& TJsonValue::Append(TJsonValue AValue)
{
  if (!IsArray())
    throw EInvalidCast(QStringLiteral("JSON value is not an array"));
  Detach();
  if (!Pointer())
    FWord |= reinterpret_cast<std::uintptr_t>(new TOwnArray);
  std::vector<TJsonValue>& LItems = TJsonAccess::Array(*this)->Items;
  LItems.push_back(std::move(AValue));
  return LItems.back();
}

TJsonValue& TJsonValue::Add(const QString& AName, TJsonValue AValue)
{
  if (!IsObject())
    throw EInvalidCast(QStringLiteral("JSON value is not an object"));
  Detach();
  if (!Pointer())
    FWord |= reinterpret_cast<std::uintptr_t>(new TOwnObject);
  std::vector<TOwnMember>& LItems = TJsonAccess::Object(*this)->Items;
  LItems.push_back(TOwnMember{AName, std::move(AValue)});
  return LItems.back().Value;
}

TJsonValue& TJsonValue::Set(const QString& AName, TJsonValue AValue)
{
  if (TJsonValue* LExisting = Find(AName))
  {
    *LExisting = std::move(AValue);
    return *LExisting;
  }
  return Add(AName, std::move(AValue));
}

qsizetype TJsonValue::Remove(QStringView AName)
{
  if (IndexOf(AName) < 0)
    return 0;
  Detach();
  return qsizetype(std::erase_if(TJsonAccess::Object(*this)->Items,
                                 [AName](const TOwnMember& AMember) { return AMember.Name == AName; }));
}

// ---------------------------------------------------------------------------
// Writing

namespace
{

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
      ++P; // a well-formed pair is written as its character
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

} // namespace

// Writes compact JSON to a QString or, as UTF-8, to a QByteArray.
struct TJsonWriter
{
  static void AppendAscii(QString& AOut, const char* AText, std::size_t ASize)
  {
    AOut.append(QLatin1String(AText, qsizetype(ASize)));
  }
  static void AppendAscii(QByteArray& AOut, const char* AText, std::size_t ASize)
  {
    AOut.append(AText, qsizetype(ASize));
  }
  static void AppendChar(QString& AOut, char AChar) { AOut.append(QLatin1Char(AChar)); }
  static void AppendChar(QByteArray& AOut, char AChar) { AOut.append(AChar); }
  static void AppendNumber(QString& AOut, const QString& ALiteral) { AOut.append(ALiteral); }
  static void AppendNumber(QByteArray& AOut, const QString& ALiteral) { AOut.append(ALiteral.toLatin1()); }

  // The characters of a parsed text without escapes, written as they are.
  static void AppendPlain(QString& AOut, const char* AUtf8, std::size_t ASize) { AppendDecoded(AOut, AUtf8, ASize); }
  static void AppendPlain(QByteArray& AOut, const char* AUtf8, std::size_t ASize)
  {
    AOut.append(AUtf8, qsizetype(ASize));
  }
  static void AppendQuotedText(QString& AOut, const TJsonText& AText) { AppendQuoted(AOut, AText.ToString()); }
  static void AppendQuotedText(QByteArray& AOut, const TJsonText& AText)
  {
    if (AText.FUtf8)
    {
      AppendChar(AOut, '"');
      AppendEscaped(AOut, AText.FUtf8, AText.FUtf8 + AText.FSize);
      AppendChar(AOut, '"');
      return;
    }
    QString LQuoted;
    AppendQuoted(LQuoted, *AText.FText);
    AOut.append(LQuoted.toUtf8());
  }

  // The characters of a parsed string that holds escapes, written as
  // AppendQuoted writes them: only what must be escaped is, the rest as
  // UTF-8 (lone surrogates, which have none, stay escaped).
  static void AppendEscaped(QByteArray& AOut, const char* ABegin, const char* AEnd)
  {
    static const char Hex[] = "0123456789abcdef";
    const char* LRun = ABegin;
    const char* P = ABegin;
    while (P < AEnd)
    {
      if (*P != '\\')
      {
        ++P;
        continue;
      }
      AOut.append(LRun, P - LRun);
      const char LKind = P[1];
      P += 2;
      if (LKind != 'u')
      {
        if (LKind != '/')
          AOut.append('\\').append(LKind); // " \ b f n r t are written as they came
        else
          AOut.append('/');
      }
      else
      {
        char32_t LCode = char32_t(UnitAt(P));
        P += 4;
        if (LCode >= 0xD800 && LCode <= 0xDBFF && AEnd - P >= 6 && P[0] == '\\' && P[1] == 'u')
        {
          const char32_t LLow = char32_t(UnitAt(P + 2));
          if (LLow >= 0xDC00 && LLow <= 0xDFFF)
          {
            LCode = 0x10000 + ((LCode - 0xD800) << 10) + (LLow - 0xDC00);
            P += 6;
          }
        }
        const char* LShort = nullptr;
        switch (LCode)
        {
        case '"':
          LShort = "\\\"";
          break;
        case '\\':
          LShort = "\\\\";
          break;
        case '\b':
          LShort = "\\b";
          break;
        case '\f':
          LShort = "\\f";
          break;
        case '\n':
          LShort = "\\n";
          break;
        case '\r':
          LShort = "\\r";
          break;
        case '\t':
          LShort = "\\t";
          break;
        default:
          break;
        }
        if (LShort)
          AOut.append(LShort, 2);
        else if (LCode < 0x20 || (LCode >= 0xD800 && LCode <= 0xDFFF))
        {
          const char LEscape[] = {
              '\\', 'u', Hex[(LCode >> 12) & 0xF], Hex[(LCode >> 8) & 0xF], Hex[(LCode >> 4) & 0xF], Hex[LCode & 0xF]};
          AOut.append(LEscape, 6);
        }
        else
          AppendUtf8(AOut, LCode);
      }
      LRun = P;
    }
    AOut.append(LRun, AEnd - LRun);
  }

  static int UnitAt(const char* AHex)
  {
    int LUnit = 0;
    for (int I = 0; I < 4; ++I)
      LUnit = LUnit * 16 + std::max(HexValue(AHex[I]), 0);
    return LUnit;
  }

  static void AppendUtf8(QByteArray& AOut, char32_t ACode)
  {
    if (ACode < 0x80)
      AOut.append(char(ACode));
    else if (ACode < 0x800)
      AOut.append(char(0xC0 | (ACode >> 6))).append(char(0x80 | (ACode & 0x3F)));
    else if (ACode < 0x10000)
      AOut.append(char(0xE0 | (ACode >> 12)))
          .append(char(0x80 | ((ACode >> 6) & 0x3F)))
          .append(char(0x80 | (ACode & 0x3F)));
    else
      AOut.append(char(0xF0 | (ACode >> 18)))
          .append(char(0x80 | ((ACode >> 12) & 0x3F)))
          .append(char(0x80 | ((ACode >> 6) & 0x3F)))
          .append(char(0x80 | (ACode & 0x3F)));
  }

  // A string or name: the characters of a parsed text without escapes need
  // none when written (quotes, backslashes and control characters are
  // always escaped in a valid text), so they are copied as they are.
  template <class TOut> static void AppendText(TOut& AOut, const TJsonText& AText)
  {
    if (AText.FUtf8 && !AText.FEscaped)
    {
      AppendChar(AOut, '"');
      AppendPlain(AOut, AText.FUtf8, AText.FSize);
      AppendChar(AOut, '"');
    }
    else
      AppendQuotedText(AOut, AText);
  }

  template <class TOut> static void Append(TOut& AOut, const TJsonValue& AValue)
  {
    switch (AValue.Kind())
    {
    case TKind::Null:
      AppendAscii(AOut, "null", 4);
      break;
    case TKind::Bool:
      if (AValue.BoolValue())
        AppendAscii(AOut, "true", 4);
      else
        AppendAscii(AOut, "false", 5);
      break;
    case TKind::Number:
    {
      const TJsonText LText = AValue.ScalarView();
      if (TJsonAccess::InDocument(AValue))
        AppendAscii(AOut, LText.FUtf8, LText.FSize);
      else
        AppendNumber(AOut, *LText.FText);
      break;
    }
    case TKind::String:
      AppendText(AOut, AValue.ScalarView());
      break;
    case TKind::Array:
    {
      AppendChar(AOut, '[');
      bool LFirst = true;
      for (const TJsonValue& LElement : AValue.Elements())
      {
        if (!LFirst)
          AppendChar(AOut, ',');
        LFirst = false;
        Append(AOut, LElement);
      }
      AppendChar(AOut, ']');
      break;
    }
    case TKind::Object:
    {
      AppendChar(AOut, '{');
      const qsizetype LCount = AValue.Count();
      for (qsizetype I = 0; I < LCount; ++I)
      {
        if (I > 0)
          AppendChar(AOut, ',');
        AppendText(AOut, AValue.MemberName(I));
        AppendChar(AOut, ':');
        Append(AOut, AValue.MemberValue(I));
      }
      AppendChar(AOut, '}');
      break;
    }
    }
  }
};

QString TJsonValue::ToJson() const
{
  QString LResult;
  TJsonWriter::Append(LResult, *this);
  return LResult;
}

QByteArray TJsonValue::ToJsonUtf8() const
{
  QByteArray LResult;
  // The compact text of a whole parsed text is never longer than the text:
  // white space goes and no escape is written longer than it came.
  if (InDocument())
  {
    const TJsonValue& LRoot = Document()->Root;
    if (Kind() == LRoot.Kind() && FA == LRoot.FA && FB == LRoot.FB)
      LResult.reserve(Document()->Source.size());
  }
  TJsonWriter::Append(LResult, *this);
  return LResult;
}

QString TJsonValue::Quote(const QString& AText)
{
  QString LResult;
  LResult.reserve(AText.size() + 2);
  AppendQuoted(LResult, AText);
  return LResult;
}

bool TJsonValue::operator==(const TJsonValue& AOther) const
{
  const TKind LKind = Kind();
  if (LKind != AOther.Kind())
    return false;
  // The same value of the same document.
  if (InDocument() && AOther.InDocument() && Pointer() == AOther.Pointer() && FA == AOther.FA && FB == AOther.FB)
    return true;
  switch (LKind)
  {
  case TKind::Null:
    return true;
  case TKind::Bool:
    return FA == AOther.FA;
  case TKind::Number:
  case TKind::String:
    return ScalarView() == AOther.ScalarView();
  case TKind::Array:
  {
    const std::span<const TJsonValue> LLeft = Elements();
    const std::span<const TJsonValue> LRight = AOther.Elements();
    return std::equal(LLeft.begin(), LLeft.end(), LRight.begin(), LRight.end());
  }
  case TKind::Object:
  {
    const qsizetype LCount = Count();
    if (LCount != AOther.Count())
      return false;
    for (qsizetype I = 0; I < LCount; ++I)
      if (!(MemberName(I) == AOther.MemberName(I)) || MemberValue(I) != AOther.MemberValue(I))
        return false;
    return true;
  }
  }
  return false;
}
