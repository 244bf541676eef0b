#include "EndpointURL.h"

#include "Common/Exceptions.h"
#include "Common/BlankText.h"
#include "Common/Utilities.h"

#include <QUrl>

#include <algorithm>

namespace
{
// A base URL taken apart: scheme, the authority (host and port) and what follows it.
struct TParts
{
  QString Text;     // the URL without the blanks around it
  QString Scheme;   // lower case; empty when the URL names none
  bool HasScheme = false;
  qsizetype AuthorityStart = 0;
  qsizetype AuthorityEnd = 0; // the first "/", "?" or "#" after the authority, or the end
  qsizetype PortColon = -1;   // the ":" before the port text; -1 when there is none
  QString PortText;
  QString Host;
};

TParts Split(const QString& AURL)
{
  TParts Result;
  Result.Text = TrimBlanks(AURL);
  const QString& Text = Result.Text;
  const qsizetype Scheme = Text.indexOf(QLatin1String("://"));
  if (Scheme >= 0)
  {
    Result.HasScheme = true;
    Result.Scheme = Text.left(Scheme).toLower();
    Result.AuthorityStart = Scheme + 3;
  }
  qsizetype End = Result.AuthorityStart;
  while (End < Text.size() && Text.at(End) != QLatin1Char('/') && Text.at(End) != QLatin1Char('?') &&
         Text.at(End) != QLatin1Char('#'))
    ++End;
  Result.AuthorityEnd = End;
  const QString Authority = Text.mid(Result.AuthorityStart, End - Result.AuthorityStart);
  // A ":" inside an IPv6 literal ("[::1]") names no port.
  qsizetype Colon = -1;
  if (Authority.startsWith(QLatin1Char('[')))
  {
    const qsizetype Close = Authority.indexOf(QLatin1Char(']'));
    if (Close >= 0 && Close + 1 < Authority.size() && Authority.at(Close + 1) == QLatin1Char(':'))
      Colon = Close + 1;
  }
  else
    Colon = Authority.lastIndexOf(QLatin1Char(':'));
  if (Colon >= 0)
  {
    Result.PortColon = Result.AuthorityStart + Colon;
    Result.PortText = Authority.mid(Colon + 1);
    Result.Host = Authority.left(Colon);
  }
  else
    Result.Host = Authority;
  return Result;
}

// The port text read as a decimal number from 1 to 65535; -1 when it is not one.
int ReadPort(const QString& AText)
{
  if (AText.isEmpty() || AText.size() > 5)
    return -1;
  int Value = 0;
  for (const QChar C : AText)
  {
    if (C < QLatin1Char('0') || C > QLatin1Char('9'))
      return -1;
    Value = Value * 10 + (C.unicode() - '0');
  }
  return Value >= 1 && Value <= 65535 ? Value : -1;
}

int DefaultPort(const QString& AScheme)
{
  if (AScheme == QLatin1String("http"))
    return 80;
  if (AScheme == QLatin1String("https"))
    return 443;
  return 0;
}

// Whether AText (blanks around it left out) reads as a host with an optional
// port: "host", "host:9200", "[::1]", "[::1]:9200".
bool ReadsAsHostAndPort(const QString& AText)
{
  const QString Text = TrimBlanks(AText);
  if (Text.startsWith(QLatin1Char('[')))
  {
    const qsizetype Close = Text.indexOf(QLatin1Char(']'));
    if (Close < 0)
      return false;
    const QString Rest = Text.mid(Close + 1);
    return Rest.isEmpty() || (Rest.startsWith(QLatin1Char(':')) && ReadPort(Rest.mid(1)) > 0);
  }
  QString Host = Text;
  if (const qsizetype Colon = Text.indexOf(QLatin1Char(':')); Colon >= 0)
  {
    if (ReadPort(Text.mid(Colon + 1)) < 0)
      return false;
    Host = Text.left(Colon);
  }
  return !Host.isEmpty() && std::none_of(Host.cbegin(), Host.cend(), [](QChar C) { return C.unicode() <= 32; });
}

// The query or fragment of the URL ("?..." or "#..."), empty when it has neither.
QString QueryOrFragment(const TParts& AParts)
{
  for (qsizetype At = AParts.AuthorityStart; At < AParts.Text.size(); ++At)
    if (AParts.Text.at(At) == QLatin1Char('?') || AParts.Text.at(At) == QLatin1Char('#'))
      return AParts.Text.mid(At);
  return QString();
}

// AText as UTF-8 with every byte that AKeep refuses written as "%XX"
// (upper-case hexadecimal); the bytes it keeps stand as they are.
template <class TKeep> QByteArray PercentEncoded(const QString& AText, TKeep AKeep)
{
  static const char Hex[] = "0123456789ABCDEF";
  const QByteArray Utf8 = AText.toUtf8();
  QByteArray Result;
  Result.reserve(Utf8.size());
  for (const char Ch : Utf8)
  {
    const auto Byte = static_cast<unsigned char>(Ch);
    if (AKeep(Byte))
      Result.append(Ch);
    else
    {
      Result.append('%');
      Result.append(Hex[Byte >> 4]);
      Result.append(Hex[Byte & 0x0F]);
    }
  }
  return Result;
}

// The unreserved characters of RFC 3986: the only ones a path segment keeps.
bool IsUnreserved(unsigned char AByte)
{
  return (AByte >= 'A' && AByte <= 'Z') || (AByte >= 'a' && AByte <= 'z') || (AByte >= '0' && AByte <= '9') ||
         AByte == '-' || AByte == '.' || AByte == '_' || AByte == '~';
}
} // namespace

QString TEndpointURL::Endpoint(const QString& ABaseURL, quint16 APort)
{
  const TParts Parts = Split(ABaseURL);
  if (APort != 0)
    return QStringLiteral("%1:%2").arg(Parts.Text).arg(APort);
  if (const QString Rest = QueryOrFragment(Parts); !Rest.isEmpty())
    throw EError(QStringLiteral("The base URL cannot be used: it carries a query or fragment (\"%1\"), which no "
                                "request would send")
                     .arg(Rest));
  if (Parts.PortColon >= 0)
  {
    const int Port = ReadPort(Parts.PortText);
    if (Port < 0)
      throw EError(QStringLiteral("The base URL cannot be used: its port \"%1\" is not a number from 1 to 65535")
                       .arg(Parts.PortText));
    return QStringLiteral("%1:%2").arg(Parts.Text.left(Parts.PortColon)).arg(Port);
  }
  return QStringLiteral("%1:%2").arg(Parts.Text.left(Parts.AuthorityEnd)).arg(DefaultPort(Parts.Scheme));
}

QString TEndpointURL::Problem(const QString& ABaseURL)
{
  const TParts Parts = Split(ABaseURL);
  if (Parts.Text.isEmpty())
    return QString();
  if (Parts.HasScheme && DefaultPort(Parts.Scheme) == 0)
    return QStringLiteral("The base URL must begin with http:// or https://.");
  if (const QString Rest = QueryOrFragment(Parts); !Rest.isEmpty())
    return QStringLiteral("Remove \"%1\" from the base URL: a base URL carries no query (\"?\") or fragment (\"#\").")
        .arg(Rest);
  if (Parts.Host.isEmpty())
    return QStringLiteral("The base URL names no host. Write it as http://host:9200.");
  if (Parts.PortColon >= 0 && ReadPort(Parts.PortText) < 0)
    return QStringLiteral("The port \"%1\" of the base URL is not a number from 1 to 65535. Correct it, or leave "
                          "out the \":\" and the port to use the scheme's default port.")
        .arg(Parts.PortText);
  if (!Parts.HasScheme && Parts.PortColon < 0)
    return QStringLiteral("The base URL names neither a scheme nor a port. Write it as http://%1:9200.")
        .arg(Parts.Host);
  if (const QString Path = Parts.Text.mid(Parts.AuthorityEnd); !Path.isEmpty() && Path != QLatin1String("/"))
    return QStringLiteral("Remove the path \"%1\" from the base URL: requests go to the host and port alone.")
        .arg(Path);
  return QString();
}

QByteArray TEndpointURL::Wire(const QString& AURL)
{
  return PercentEncoded(AURL, [](unsigned char AByte) { return AByte > 0x20 && AByte < 0x7F; });
}

QString TEndpointURL::EncodeSegment(const QString& ASegment)
{
  QString Result = QString::fromLatin1(PercentEncoded(ASegment, IsUnreserved));
  if (!Result.isEmpty() && Result.count(QLatin1Char('.')) == Result.size())
    Result.replace(QLatin1Char('.'), QLatin1String("%2E"));
  return Result;
}

TEndpointUserInfo TEndpointURL::SplitUserInfo(const QString& AURL)
{
  TEndpointUserInfo Result;
  Result.URL = AURL;
  const qsizetype Scheme = AURL.indexOf(QLatin1String("://"));
  const qsizetype Start = Scheme >= 0 ? Scheme + 3 : 0;
  qsizetype At = AURL.lastIndexOf(QLatin1Char('@'));
  if (At < Start)
    return Result;
  // A "/", "?" or "#" before that "@" ends the authority there when what
  // stands before it reads as a host and port: the "@" is then the path's,
  // the query's or the fragment's.
  qsizetype HeadEnd = Start;
  while (HeadEnd < At && !QStringLiteral("/?#").contains(AURL.at(HeadEnd)))
    ++HeadEnd;
  if (HeadEnd < At)
  {
    const QString Head = AURL.mid(Start, HeadEnd - Start);
    const qsizetype HeadAt = Head.lastIndexOf(QLatin1Char('@'));
    if (ReadsAsHostAndPort(Head.mid(HeadAt + 1)))
    {
      if (HeadAt < 0)
        return Result;
      At = Start + HeadAt;
    }
  }
  Result.Present = true;
  Result.URL = AURL.left(Start) + AURL.mid(At + 1);
  const QString Info = AURL.mid(Start, At - Start);
  const qsizetype Colon = Info.indexOf(QLatin1Char(':'));
  const auto Decoded = [](const QString& APart) { return QUrl::fromPercentEncoding(APart.toUtf8()); };
  Result.UserName = Decoded(Colon >= 0 ? Info.left(Colon) : Info);
  Result.Password = Colon >= 0 ? Decoded(Info.mid(Colon + 1)) : QString();
  // The host: up to the port, the path, the query or the fragment.
  qsizetype HostEnd = At + 1;
  while (HostEnd < AURL.size() && !QStringLiteral(":/?#").contains(AURL.at(HostEnd)))
    ++HostEnd;
  Result.HostMissing = TUtilities::IsBlank(AURL.mid(At + 1, HostEnd - At - 1));
  return Result;
}

QString TEndpointURL::MaskURL(const QString& AURL)
{
  const qsizetype Scheme = AURL.indexOf(QLatin1String("://"));
  const qsizetype Start = Scheme >= 0 ? Scheme + 3 : 0;
  const qsizetype At = AURL.lastIndexOf(QLatin1Char('@'));
  if (At < Start)
    return AURL;
  return AURL.left(Start) + QStringLiteral("***") + AURL.mid(At);
}
