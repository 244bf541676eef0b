#include "ui/seams/Confirmation.h"

#include "Common/Format.h"
#include "Common/Forms/Dialogs.h"
#include "cluster/EndPointClient.h"

#include <algorithm>

namespace
{
QString MoreText(qsizetype ACount)
{
  return Format(QStringLiteral("... and %d more"), {static_cast<qint64>(ACount)});
}
} // namespace

QString ListedLines(const QStringList& AItems)
{
  QStringList Lines = AItems.mid(0, MaxListedNames);
  if (AItems.size() > MaxListedNames)
    Lines.append(MoreText(AItems.size() - MaxListedNames));
  return Lines.join(QLatin1Char('\n'));
}

QString TargetsText(const std::vector<TCommandTarget>& ATargets)
{
  // The clusters in the order they first appear, each with its names.
  std::vector<std::pair<QString, QStringList>> Clusters;
  for (const TCommandTarget& Target : ATargets)
  {
    auto It = std::find_if(Clusters.begin(), Clusters.end(),
                           [&Target](const auto& ACluster) { return ACluster.first == Target.BaseURL; });
    if (It == Clusters.end())
      It = Clusters.insert(Clusters.end(), {Target.BaseURL, QStringList()});
    It->second.append(Target.Name);
  }
  QStringList Lines;
  qsizetype Listed = 0;
  for (const auto& [BaseURL, Names] : Clusters)
  {
    if (Listed >= MaxListedNames)
      break;
    Lines.append(TEndpointClient::MaskURL(BaseURL));
    for (const QString& Name : Names)
    {
      if (Listed >= MaxListedNames)
        break;
      Lines.append(QStringLiteral("    ") + Name);
      ++Listed;
    }
  }
  if (static_cast<qsizetype>(ATargets.size()) > Listed)
    Lines.append(MoreText(static_cast<qsizetype>(ATargets.size()) - Listed));
  return Lines.join(QLatin1Char('\n'));
}

bool ConfirmDestructive(QWidget* AParent, const QString& AQuestion, const std::vector<TCommandTarget>& ATargets)
{
  return TDialogs::Instance().MessageDlg(AParent, AQuestion, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo,
                                         TargetsText(ATargets)) == mrYes;
}
