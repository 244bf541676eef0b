#pragma once

// The bytes of an answer as they arrive, and their decoding into text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "Common/JsonValue.h"

#include <deque>
#include <algorithm>
#include <cstring>
#include <memory>

// The character set a Content-Type names ("application/json; charset=UTF-8"), or empty.
QByteArray CharsetOf(const QByteArray& AContentType);
// The decoder for the character set the response names; UTF-8 when it names
// none or one that is not known here.
QStringDecoder DecoderFor(const QByteArray& AContentType);
QString DecodeBody(const QByteArray& ABody, const QByteArray& AContentType);

// One block of an answer's bytes, mapped from the system on its own, so that
// freeing it gives the memory back at once (the allocator would keep blocks
// of this size for later, and decoding would then cost the bytes and the text together).
class TBodyBlock
{
public:
  static constexpr qsizetype Capacity = qsizetype(4) << 20;

  TBodyBlock();
  ~TBodyBlock();
  TBodyBlock(const TBodyBlock&) = delete;
  TBodyBlock& operator=(const TBodyBlock&) = delete;

  QByteArrayView View() const { return QByteArrayView(FData, FSize); }
  qsizetype Room() const { return Capacity - FSize; }
  void Append(const char* AData, qsizetype ALength)
  {
    std::memcpy(FData + FSize, AData, static_cast<size_t>(ALength));
    FSize += ALength;
  }

private:
  char* FData = nullptr;
  qsizetype FSize = 0;
};

// The bytes of an answer as they arrive: the first FirstBytes in one array
// that grows with them (most answers are small), the rest in blocks. Growing
// never copies what came before, so holding N bytes costs about N bytes (one
// contiguous buffer would briefly need twice that whenever it grows). An
// answer that announces its length is received into one array of that size
// instead (with room for the JSON parser's padding after it), which is then
// handed on as it is.
class TBodyBuffer
{
public:
  static constexpr qsizetype FirstBytes = qsizetype(1) << 20;

  qint64 Size() const { return FSize; }
  void Clear()
  {
    FFirst = QByteArray();
    FBlocks.clear();
    FSize = 0;
    FAnnounced = 0;
  }
  // Before the first bytes: the length the answer announced.
  void Expect(qint64 ALength)
  {
    if (FSize > 0 || ALength <= 0 || ALength > MaxWholeBytes)
      return;
    FFirst = TJsonValue::ParseBuffer(static_cast<qsizetype>(ALength));
    FAnnounced = static_cast<qsizetype>(ALength);
  }
  void Append(const char* AData, qsizetype ALength)
  {
    FSize += ALength;
    if (FFirst.size() + ALength <= FAnnounced && FBlocks.empty())
    {
      FFirst.append(AData, ALength);
      return;
    }
    if (FFirst.size() < FirstBytes)
    {
      const qsizetype Take = std::min(ALength, FirstBytes - FFirst.size());
      FFirst.append(AData, Take);
      AData += Take;
      ALength -= Take;
    }
    while (ALength > 0)
    {
      if (FBlocks.empty() || FBlocks.back()->Room() == 0)
        FBlocks.push_back(std::make_unique<TBodyBlock>());
      TBodyBlock& Block = *FBlocks.back();
      const qsizetype Take = std::min(ALength, Block.Room());
      Block.Append(AData, Take);
      AData += Take;
      ALength -= Take;
    }
  }
  // The first AMax bytes (AMax at most FirstBytes), not cutting a UTF-8 sequence in two.
  QByteArray Start(qsizetype AMax) const
  {
    if (FFirst.size() <= AMax)
      return FFirst;
    qsizetype End = AMax;
    for (int Back = 0; Back < 3 && End > 0 && (static_cast<unsigned char>(FFirst.at(End)) & 0xC0) == 0x80; ++Back)
      --End;
    return FFirst.left(End);
  }
  // The whole body as text; the bytes are freed as they are decoded.
  QString TakeDecoded(const QByteArray& AContentType)
  {
    QString Result;
    if (FBlocks.empty())
      Result = DecodeBody(FFirst, AContentType);
    else
    {
      QStringDecoder Decoder = DecoderFor(AContentType);
      Result.resize(Decoder.requiredSpace(static_cast<qsizetype>(FSize)));
      QChar* const Begin = Result.data();
      QChar* Out = Decoder.appendToBuffer(Begin, FFirst);
      FFirst = QByteArray();
      while (!FBlocks.empty())
      {
        Out = Decoder.appendToBuffer(Out, FBlocks.front()->View());
        FBlocks.pop_front();
      }
      Result.truncate(Out - Begin);
    }
    Clear();
    return Result;
  }

  // The whole body as UTF-8 bytes in one array. UTF-8 (the default of JSON
  // and of the server's tables) is handed on as it came, the blocks freed as
  // they are copied; another character set is decoded and encoded again.
  QByteArray TakeUtf8(const QByteArray& AContentType)
  {
    const QByteArray Charset = CharsetOf(AContentType).toLower();
    if (!Charset.isEmpty() && Charset != "utf-8" && Charset != "utf8")
      return TakeDecoded(AContentType).toUtf8();
    QByteArray Result = std::move(FFirst);
    if (!FBlocks.empty())
    {
      Result.reserve(static_cast<qsizetype>(FSize) + TJsonValue::ParsePadding);
      while (!FBlocks.empty())
      {
        Result.append(FBlocks.front()->View());
        FBlocks.pop_front();
      }
    }
    Clear();
    return Result;
  }

private:
  // The largest announced length received into one array.
  static constexpr qint64 MaxWholeBytes = qint64(1) << 30;

  QByteArray FFirst;
  qsizetype FAnnounced = 0; // FFirst holds this many bytes without growing
  std::deque<std::unique_ptr<TBodyBlock>> FBlocks;
  qint64 FSize = 0;
};
