#include "EndpointHttp.h"

// The reason phrase of a status; HTTP/2 and later send none in their status.
const char* ReasonPhrase(long ACode)
{
  switch (ACode)
  {
  case 100:
    return "Continue";
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 202:
    return "Accepted";
  case 204:
    return "No Content";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 304:
    return "Not Modified";
  case 307:
    return "Temporary Redirect";
  case 308:
    return "Permanent Redirect";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 406:
    return "Not Acceptable";
  case 408:
    return "Request Timeout";
  case 409:
    return "Conflict";
  case 410:
    return "Gone";
  case 413:
    return "Payload Too Large";
  case 415:
    return "Unsupported Media Type";
  case 429:
    return "Too Many Requests";
  case 500:
    return "Internal Server Error";
  case 501:
    return "Not Implemented";
  case 502:
    return "Bad Gateway";
  case 503:
    return "Service Unavailable";
  case 504:
    return "Gateway Timeout";
  default:
    return "";
  }
}

// A message on one line: CR LF pairs become one blank, single CR or LF too.
QString OneLine(QString AText)
{
  AText.replace(QLatin1String("\r\n"), QLatin1String(" "));
  AText.replace(QLatin1Char('\r'), QLatin1Char(' '));
  AText.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return AText;
}

// The message of a request that a limit ended; empty when none did.
QString TEndpointClient::LimitMessage(const THttp& AHttp)
{
  using TLimit = THttp::TLimit;
  const auto Setting = [](const QString& AValue)
  { return QStringLiteral("setting \"%1\" under \"%2\"").arg(AValue, TEndpointClient::SettingsKey()); };
  switch (AHttp.Ended)
  {
  case TLimit::Size:
    return QStringLiteral("Answer refused by the size limit: larger than %1 MB (%2)")
        .arg(AHttp.MaxBytes / (1024 * 1024))
        .arg(Setting(TEndpointClient::MaxResponseMBValue()));
  case TLimit::Memory:
    return QStringLiteral("Answer refused: there is not enough memory to hold it");
  case TLimit::Stall:
    return QStringLiteral("Request ended by the stall limit: nothing received for %1 s").arg(AHttp.StallMs / 1000);
  case TLimit::LowSpeed:
    return QStringLiteral("Request ended by the low-speed limit: the answer came slower than %1 bytes/s for %2 s")
        .arg(AHttp.LowSpeedBytes)
        .arg(AHttp.LowSpeedMs / 1000);
  case TLimit::Overall:
    return QStringLiteral("Request ended by the overall time limit: no complete answer within %1 s (%2)")
        .arg(AHttp.DeadlineMs / 1000)
        .arg(Setting(TEndpointClient::RequestTimeoutValue()));
  case TLimit::Abandoned:
    return QStringLiteral("Request abandoned");
  case TLimit::None:
    break;
  }
  return QString();
}

