/*
 * Fetches the published version, compares it with the running one and reports a newer one through
 * a callback. Run does this in one pass: request, parse, compare, then Pack and hand over; the
 * receiver gets the version back with Unpack. ServerURL and DownloadURL read the stored settings
 * afresh at each call, so a changed setting counts from the next call on.
 */
#include "ui/main/VersionCheck.h"

#include "Common/Exceptions.h"
#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "Common/JsonValue.h"
#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/CommandGuard.h"

#include <QSettings>

const QString TVersionCheck::FormKey = QStringLiteral("VersionCheck");
const QString TVersionCheck::Resource = QStringLiteral("Corvantis/currentVersion.json");
// No published version server is known to this build: the check stays off until
// "ServerURL" under the "VersionCheck" key names one.
const QString TVersionCheck::DefaultServerURL;
const QString TVersionCheck::DefaultDownloadURL = QStringLiteral("http://www.tembrel.com/Corvantis");

namespace
{
// The setting's text; ADefault when it was never written.
QString Setting(const QString& AValueName, const QString& ADefault)
{
  QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
  Settings.beginGroup(TVersionCheck::FormKey);
  // Asking contains first keeps a stored empty text apart from a missing value: the empty text is
  // returned as it is, and only a missing one gives ADefault.
  if (!Settings.contains(AValueName))
    return ADefault;
  return Settings.value(AValueName).toString().trimmed();
}
} // namespace

QString TVersionCheck::ServerURL()
{
  return Setting(QStringLiteral("ServerURL"), DefaultServerURL);
}

QString TVersionCheck::DownloadURL()
{
  return Setting(QStringLiteral("DownloadURL"), DefaultDownloadURL);
}

TReleaseVersion TVersionCheck::RunningVersion()
{
  int Major = 0, Minor = 0, Release = 0, Build = 0;
  TUtilities::GetVersionInfo(TUtilities::ExecutableFileName(), Major, Minor, Release, Build);
  return TReleaseVersion{static_cast<quint32>(Major), static_cast<quint32>(Minor), static_cast<quint32>(Release),
                         static_cast<quint32>(Build)};
}

void TVersionCheck::Pack(const TReleaseVersion& AVersion, quint64& AWParam, quint64& ALParam)
{
  AWParam = static_cast<quint64>(AVersion.Major) | (static_cast<quint64>(AVersion.Minor) << 32);
  ALParam = static_cast<quint64>(AVersion.Release) | (static_cast<quint64>(AVersion.Build) << 32);
}

TReleaseVersion TVersionCheck::Unpack(quint64 AWParam, quint64 ALParam)
{
  return TReleaseVersion{static_cast<quint32>(AWParam & 0xFFFFFFFFu), static_cast<quint32>(AWParam >> 32),
                         static_cast<quint32>(ALParam & 0xFFFFFFFFu), static_cast<quint32>(ALParam >> 32)};
}

void TVersionCheck::Run(const QString& AServerURL, const TReleaseVersion& ARunning,
                        const std::function<void(quint64, quint64)>& ANewVersion,
                        const std::shared_ptr<TRequestAbort>& AAbort) noexcept
{
  // Run is noexcept, so an exception that left it would end the program; the handlers below turn
  // failures into log lines.
  try
  {
    // Port 0: the port named in the address, else 80 (443 for https).
    TEndpointClient Client(AServerURL, 0, QString(), QString(), Resource);
    Client.SetAbort(AAbort);
    const QString Text = Client.Get();
    TJsonValue Document;
    try
    {
      Document = TJsonValue::Parse(Text);
    }
    catch (const EJsonParseError&)
    {
      return; // not JSON (an error page of some proxy, say): nothing to say
    }
    // Thrown to reach the handler below, which logs it like a failed request.
    if (!Document.IsObject())
      throw EInvalidCast(QStringLiteral("The published version is not a JSON object"));
    const TReleaseVersion Published = TReleaseVersion::FromJson(Document);
    if (Published.IsNewerThan(ARunning))
    {
      quint64 WParam = 0, LParam = 0;
      Pack(Published, WParam, LParam);
      ANewVersion(WParam, LParam);
    }
    else
      LogInfo(Format(QStringLiteral("Current version %s is up to date"), {ARunning.ToString()}));
  }
  catch (const std::exception& E)
  {
    // Abandoned because the program is closing: nothing to tell.
    if (AAbort && AAbort->Aborted())
      return;
    // Line breaks inside the message become blanks so that the entry stays on one log line.
    LogError(ExceptionMessage(E).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
  }
  catch (...)
  {
    LogError(QStringLiteral("The version check failed"));
  }
}
