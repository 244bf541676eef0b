#pragma once

// One exchange of a client with its server: what libcurl hands over while a
// request runs (status line, headers, body), and the limits applied to it.

#include "EndpointBody.h"

#include <QElapsedTimer>
#include <QList>

#include <curl/curl.h>

#include <algorithm>

// The reason phrase of a status; HTTP/2 and later send none in their status.
const char* ReasonPhrase(long ACode);
// A message on one line: CR LF pairs become one blank, single CR or LF too.
QString OneLine(QString AText);

struct TEndpointHttp
{
  // Which limit ended a request.
  enum class TLimit
  {
    None,
    Size,
    Memory,
    Stall,
    LowSpeed,
    Overall,
    Abandoned
  };

  CURL* Easy = nullptr;
  curl_slist* JsonHeaders = nullptr;
  char ErrorText[CURL_ERROR_SIZE] = {};
  // Limits, fixed when the client is made.
  qsizetype ErrorExcerptBytes = 0; // the start of an error status's body kept (below TBodyBuffer::FirstBytes)
  qint64 MaxBytes = 0;
  qint64 DeadlineMs = 0;
  qint64 StallMs = 0;
  qint64 LowSpeedBytes = 0; // per second
  qint64 LowSpeedMs = 0;
  // Per request:
  bool Head = false;
  TBodyBuffer Body; // a success's whole body; the first ErrorExcerptBytes of any other
  qint64 Received = 0;   // body bytes received
  qint64 Announced = -1; // the final answer's Content-Length; -1 when it names none
  qint64 HeaderBytes = 0;
  int Status = 0; // of the last status line
  QByteArray StatusLine;
  QByteArray ContentType;
  TLimit Ended = TLimit::None;
  QElapsedTimer Clock;
  qint64 LastActivity = -1; // bytes moved either way, as last seen by OnProgress
  qint64 LastActivityMs = 0;
  qint64 WindowStartMs = -1; // the low-speed window; -1 until the answer begins
  qint64 WindowBytes = 0;

  ~TEndpointHttp()
  {
    if (Easy)
      curl_easy_cleanup(Easy);
    curl_slist_free_all(JsonHeaders);
  }

  void Reset(bool AHead)
  {
    Head = AHead;
    Body.Clear();
    Received = 0;
    Announced = -1;
    HeaderBytes = 0;
    Status = 0;
    StatusLine.clear();
    ContentType.clear();
    Ended = TLimit::None;
    ErrorText[0] = '\0';
    LastActivity = -1;
    LastActivityMs = 0;
    WindowStartMs = -1;
    WindowBytes = 0;
    Clock.start();
  }

  qint64 ResponseBytes() const { return HeaderBytes + Received; }
  bool Success() const { return Status >= 200 && Status <= 299; }

  // libcurl calls these from C: nothing may be thrown through it.
  static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AUser) noexcept
  {
    auto* Self = static_cast<TEndpointHttp*>(AUser);
    const auto Length = static_cast<qint64>(ASize * ACount);
    Self->Received += Length;
    if (Self->Received > Self->MaxBytes)
    {
      Self->Ended = TLimit::Size;
      return 0; // makes libcurl stop with a write error
    }
    try
    {
      if (Self->Success())
      {
        if (Self->Received == Length)
          Self->Body.Expect(Self->Announced);
        Self->Body.Append(AData, static_cast<qsizetype>(Length));
      }
      else if (Self->Body.Size() < Self->ErrorExcerptBytes)
        Self->Body.Append(AData, static_cast<qsizetype>(
                                     std::min<qint64>(Length, Self->ErrorExcerptBytes - Self->Body.Size())));
    }
    catch (...)
    {
      Self->Ended = TLimit::Memory;
      return 0;
    }
    return static_cast<size_t>(Length);
  }

  static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser) noexcept
  {
    auto* Self = static_cast<TEndpointHttp*>(AUser);
    const size_t Length = ASize * ACount;
    if (Self->WindowStartMs < 0)
    {
      // The answer begins: from now on it must keep the low speed.
      Self->WindowStartMs = Self->Clock.elapsed();
      Self->WindowBytes = Self->ResponseBytes();
    }
    Self->HeaderBytes += static_cast<qint64>(Length);
    try
    {
      const QByteArray Line = QByteArray(AData, static_cast<qsizetype>(Length)).trimmed();
      if (Line.startsWith("HTTP/"))
      {
        // A new response begins (an interim 1xx may come before the final one).
        Self->StatusLine = Line;
        Self->ContentType.clear();
        Self->Announced = -1;
        const QList<QByteArray> Parts = Line.split(' ');
        Self->Status = Parts.size() >= 2 ? Parts.at(1).toInt() : 0;
      }
      else if (Line.size() > 13 && Line.left(13).toLower() == "content-type:")
        Self->ContentType = Line.mid(13).trimmed();
      else if (Line.size() > 15 && Line.left(15).toLower() == "content-length:" && !Self->Head)
      {
        bool Ok = false;
        const qint64 Announced = Line.mid(15).trimmed().toLongLong(&Ok);
        if (Ok && Announced >= 0 && Self->Status >= 200)
        {
          Self->Announced = Announced;
          // An answer announced larger than the limit is refused before its body comes.
          if (Announced > Self->MaxBytes)
          {
            Self->Ended = TLimit::Size;
            return 0;
          }
        }
      }
    }
    catch (...)
    {
      Self->Ended = TLimit::Memory;
      return 0;
    }
    return Length;
  }

  // Called often while data moves and about once a second while none does:
  // applies the time limits. A non-zero result makes libcurl end the request.
  static int OnProgress(void* AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t AUploaded) noexcept
  {
    auto* Self = static_cast<TEndpointHttp*>(AUser);
    const qint64 Now = Self->Clock.elapsed();
    if (Now >= Self->DeadlineMs)
    {
      Self->Ended = TLimit::Overall;
      return 1;
    }
    const qint64 Activity = Self->ResponseBytes() + static_cast<qint64>(AUploaded);
    if (Activity != Self->LastActivity)
    {
      Self->LastActivity = Activity;
      Self->LastActivityMs = Now;
    }
    else if (Now - Self->LastActivityMs >= Self->StallMs)
    {
      Self->Ended = TLimit::Stall;
      return 1;
    }
    // Low speed, judged over whole windows once the answer has begun, so
    // that bursts between long pauses cannot stretch the request.
    if (Self->WindowStartMs >= 0 && Now - Self->WindowStartMs >= Self->LowSpeedMs)
    {
      const qint64 Moved = Self->ResponseBytes() - Self->WindowBytes;
      if (Moved * 1000 < Self->LowSpeedBytes * (Now - Self->WindowStartMs))
      {
        Self->Ended = TLimit::LowSpeed;
        return 1;
      }
      Self->WindowStartMs = Now;
      Self->WindowBytes = Self->ResponseBytes();
    }
    return 0;
  }
};
