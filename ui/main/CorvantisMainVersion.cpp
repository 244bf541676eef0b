// The main window's part of the version check (see ui/main/VersionCheck.h).

#include "ui/main/CorvantisMain.h"

#include "Common/Format.h"
#include "Common/Utilities.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui/main/VersionCheck.h"
#include "ui/seams/RequestWait.h"
#include "ui/seams/WindowLink.h"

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
  QThreadPool::globalInstance()->start(
      [ServerURL, Running, Link, Window]()
      {
        TVersionCheck::Run(ServerURL, Running,
                           [&Link, Window](quint64 AWParam, quint64 ALParam)
                           { Link->Post([Window, AWParam, ALParam]() { Window->WMNewVersion(AWParam, ALParam); }); });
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
  RunCommand(this,
             [this, AWParam, ALParam]()
             {
               const TReleaseVersion Version = TVersionCheck::Unpack(AWParam, ALParam);
               ShowInformation(this, Format(QStringLiteral("A new version %s is available from "), {Version.ToString()}) +
                                         TVersionCheck::DownloadURL());
             });
}
