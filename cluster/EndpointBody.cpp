/*
 * Chooses a text decoder from an answer's Content-Type, and obtains and releases the fixed-size
 * memory blocks that hold the part of a body beyond its first array.
 */
#include "EndpointBody.h"

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <new>

// The character set a Content-Type names ("application/json; charset=UTF-8"), or empty.
QByteArray CharsetOf(const QByteArray& AContentType)
{
  const QByteArray Lower = AContentType.toLower();
  const qsizetype At = Lower.indexOf("charset=");
  if (At < 0)
    return QByteArray();
  // Lower-casing keeps the length, so At also fits the original: in "text/plain; Charset=Latin1;
  // x=y" it is 12, and the value starts at 20.
  QByteArray Value = AContentType.mid(At + 8);
  const qsizetype Semicolon = Value.indexOf(';');
  if (Semicolon >= 0)
    Value.truncate(Semicolon);
  Value = Value.trimmed();
  if (Value.size() >= 2 && Value.startsWith('"') && Value.endsWith('"'))
    Value = Value.mid(1, Value.size() - 2);
  return Value;
}

// The decoder for the character set the response names; UTF-8 when it names
// none or one that is not known here.
QStringDecoder DecoderFor(const QByteArray& AContentType)
{
  const QByteArray Charset = CharsetOf(AContentType);
  if (!Charset.isEmpty())
  {
    QStringDecoder Decoder(Charset.constData());
    // An unknown name gives an invalid decoder and falls through to UTF-8.
    if (Decoder.isValid())
      return Decoder;
  }
  return QStringDecoder(QStringConverter::Utf8);
}

QString DecodeBody(const QByteArray& ABody, const QByteArray& AContentType)
{
  QStringDecoder Decoder = DecoderFor(AContentType);
  return Decoder.decode(ABody);
}

TBodyBlock::TBodyBlock()
{
#ifdef Q_OS_UNIX
  void* Memory =
      mmap(nullptr, static_cast<size_t>(Capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not null; converting it lets one check serve both
  // platforms.
  FData = Memory == MAP_FAILED ? nullptr : static_cast<char*>(Memory);
#else
  FData = static_cast<char*>(std::malloc(static_cast<size_t>(Capacity)));
#endif
  if (!FData)
    throw std::bad_alloc();
}

TBodyBlock::~TBodyBlock()
{
#ifdef Q_OS_UNIX
  // A constructor that throws runs no destructor, so FData is a real mapping here.
  munmap(FData, static_cast<size_t>(Capacity));
#else
  std::free(FData);
#endif
}
