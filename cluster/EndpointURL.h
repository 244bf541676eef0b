#pragma once

#include <QByteArray>
#include <QString>

// The rules that turn a base URL into the endpoint every request of a
// cluster goes to, the URL text as it goes on the wire, and the user
// information a base URL may carry.
//
// A base URL is read with the blanks (characters of code 32 and below)
// around it left out. The scheme is recognised in any letter case. A port
// text (after the host's ":") must be a number from 1 to 65535; when it is
// not, the URL is refused with an error, never served on another port.
// A base URL's user information ("user:password@" before the host).
struct TEndpointUserInfo
{
  bool Present = false;
  QString URL;              // the base URL without the user information and its "@"
  QString UserName;         // percent-decoded; up to the first ":"
  QString Password;         // percent-decoded; after the first ":"
  bool HostMissing = false; // nothing names a host after the "@"
};

class TEndpointURL
{
public:
  TEndpointURL() = delete;

  // The endpoint: scheme, host, ":" and port, without a trailing "/". With
  // APort 0 the port is the one the URL names, else the scheme's default
  // (80 for http, 443 for https; 0 without a scheme), and a path after the
  // host and port is left out. With another APort the URL (trimmed) is taken
  // whole and ":" and APort are appended. Raises EError for a port text that
  // is not a port, and for a query ("?") or a fragment ("#"), which no
  // request would carry.
  static QString Endpoint(const QString& ABaseURL, quint16 APort);

  // Why a base URL cannot be used exactly as it is written (a message that
  // says what to change), or an empty text when it can: a scheme other than
  // http or https, neither a scheme nor a port, a port that is not a number
  // from 1 to 65535, a path, a query or a fragment. A single "/" at the end
  // is allowed. The text is judged with the blanks around it left out; an
  // empty text is not judged.
  static QString Problem(const QString& ABaseURL);

  // The URL as libcurl takes it: UTF-8, with blanks, control characters and
  // bytes beyond ASCII percent-encoded (everything else as written).
  static QByteArray Wire(const QString& AURL);

  // One path segment percent-encoded (see TEndpointClient::EncodeSegment).
  static QString EncodeSegment(const QString& ASegment);

  // A base URL's user information. It runs from after "://" (from the start
  // when there is none) to the LAST "@" of the URL, whatever it holds, so
  // that a password with "/", "?", "#", "@" or ":" in it is recognised
  // whole; except where the text before the first "/", "?" or "#" already
  // reads as a host with an optional port (after user information of its
  // own, if any): that text is then the authority, and an "@" after it
  // belongs to the path, the query or the fragment ("http://host/a@b",
  // "http://host:9200?x=@"), which are judged as such.
  static TEndpointUserInfo SplitUserInfo(const QString& AURL);
  // AURL with everything from after "://" to its last "@" shown as "***":
  // the form in which a base URL is shown or logged. It hides whatever could
  // be user information, also an "@" that SplitUserInfo reads as part of a
  // path or query.
  static QString MaskURL(const QString& AURL);
};
