// The main window's part of the version check (see ui/main/VersionCheck.h).

#include "ui/main/CorvantisMain.h"

#include "Common/Format.h"
#include "Common/Utilities.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "cluster/EndPointClient.h"
#include "ui/main/VersionCheck.h"
#include "ui/seams/RequestWait.h"
#include "ui/seams/WindowLink.h"

#include <QCoreApplication>
#include <QThreadPool>

void TfmMain::CheckForNewVersion()
{
  const QString ServerURL = TVersionCheck::ServerURL();
  if (TUtilities::IsBlank(ServerURL))
    return;
  // Read here: the program's path is not safe to ask for from another thread.
  const TReleaseVersion Running = TVersionCheck::RunningVersion();
  // The task keeps only the link: once this window is destroyed its post is
  // dropped, and the window pointer below is never used.
  const std::shared_ptr<TWindowLink> Link = FLink;
  TfmMain* const Window = this;
  // The check holds nobody up: when the program is about to end, or this
  // window goes, its request is abandoned at once, so that the process ends
  // without waiting for the version server.
  const auto Abort = std::make_shared<TRequestAbort>();
  connect(qApp, &QCoreApplication::aboutToQuit, this, [Abort]() { Abort->Abort(); });
  connect(this, &QObject::destroyed, [Abort]() { Abort->Abort(); });
  QThreadPool::globalInstance()->start(
      [ServerURL, Running, Link, Window, Abort]()
      {
        TVersionCheck::Run(
            ServerURL, Running,
            [&Link, Window](quint64 AWParam, quint64 ALParam)
            { Link->Post([Window, AWParam, ALParam]() { Window->WMNewVersion(AWParam, ALParam); }); },
            Abort);
      });
}

void TfmMain::WMNewVersion(quint64 AWParam, quint64 ALParam)
{
  // The news waits for the end of a request the window is waiting for: its
  // dialog would otherwise come up in the middle of a command.
  TRequestWait::WhenIdle(this, [this, AWParam, ALParam]() { ShowNewVersion(AWParam, ALParam); });
}

void TfmMain::ShowNewVersion(quint64 AWParam, quint64 ALParam)
{
  // The window is closing (a command was abandoned for it): no news any more.
  if (TRequestWait::Abandoned())
    return;
  RunCommand(this,
             [this, AWParam, ALParam]()
             {
               const TReleaseVersion Version = TVersionCheck::Unpack(AWParam, ALParam);
               ShowInformation(this, Format(QStringLiteral("A new version %s is available from "), {Version.ToString()}) +
                                         TVersionCheck::DownloadURL());
             });
}
