#pragma once

#include "ui/main/ReleaseVersion.h"

#include <QString>

#include <functional>
#include <memory>

class TRequestAbort;

// The background check for a newer version: its settings, the task body that
// runs on the thread pool, and the packing of a version into the two numbers
// that carry it to the main window.
//
// Settings (form key "VersionCheck"):
//   "ServerURL"   the maker's web server (scheme and host, optionally a port);
//                 the document asked for is "<ServerURL>/Corvantis/currentVersion.json".
//                 An empty value switches the check off. When the value is
//                 missing the built-in address is used, except while the
//                 settings live in a throw-away folder (tests), where the check
//                 is off unless a test sets the value.
//   "DownloadURL" the download page named in the new-version dialog.
// The downloaded document is only read and compared; nothing of it is run.
class TVersionCheck
{
public:
  TVersionCheck() = delete;

  static const QString FormKey;
  static const QString Resource;
  static const QString DefaultServerURL;
  static const QString DefaultDownloadURL;

  static QString ServerURL();
  static QString DownloadURL();

  // The version of the running program (all 0 when it has none).
  static TReleaseVersion RunningVersion();

  // The version in two 64-bit numbers: Major and Minor in the low and high
  // 32 bits of AWParam, Release and Build in those of ALParam.
  static void Pack(const TReleaseVersion& AVersion, quint64& AWParam, quint64& ALParam);
  static TReleaseVersion Unpack(quint64 AWParam, quint64 ALParam);

  // The task body: GET of the published version from AServerURL. A newer
  // version than ARunning is handed, packed, to ANewVersion (which must only
  // post it on); an equal or older one logs "Current version %s is up to
  // date"; a failed request or a document that is not an object logs the
  // error on one line; a response that is not JSON ends the check silently.
  // Raises nothing. Once AAbort fires the request ends at once and the check
  // ends without a word (the program is closing).
  static void Run(const QString& AServerURL, const TReleaseVersion& ARunning,
                  const std::function<void(quint64 AWParam, quint64 ALParam)>& ANewVersion,
                  const std::shared_ptr<TRequestAbort>& AAbort = nullptr) noexcept;
};
