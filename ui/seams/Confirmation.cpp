/*
 * Builds the text that names what a destructive command will hit, and asks the user to confirm it.
 * TargetsText groups the targets by cluster and shares one limit on listed names among them;
 * ConfirmDestructive puts that text and an optional detail under the question. ListedLines applies
 * the same limit to a plain list.
 */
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
  // mid() copes with shorter lists. Twelve items give ten lines and "... and 2 more".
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
    // A linear search in a vector keeps the order of first appearance, which a sorted map would
    // lose. URLs are compared exactly and unmasked; masking is applied only to the shown text.
    auto It = std::find_if(Clusters.begin(), Clusters.end(),
                           [&Target](const auto& ACluster) { return ACluster.first == Target.BaseURL; });
    // insert() returns an iterator to the new entry, which replaces the old one that growth of the
    // vector may invalidate.
    if (It == Clusters.end())
      It = Clusters.insert(Clusters.end(), {Target.BaseURL, QStringList()});
    It->second.append(Target.Name);
  }
  QStringList Lines;
  // Every cluster concerned is named before any name is listed, so that no
  // cluster hides behind the limit on the names.
  if (Clusters.size() > 1)
  {
    Lines.append(Format(QStringLiteral("%d clusters:"), {static_cast<qint64>(Clusters.size())}));
    for (const auto& [BaseURL, Names] : Clusters)
      Lines.append(Format(QStringLiteral("    %s (%d)"),
                          {TEndpointClient::MaskURL(BaseURL), static_cast<qint64>(Names.size())}));
  }
  qsizetype Listed = 0;
  for (const auto& [BaseURL, Names] : Clusters)
  {
    Lines.append(TEndpointClient::MaskURL(BaseURL));
    // The limit is what earlier clusters left over. With 7, 6 and 2 names, the first shows 7, the
    // second min(6, 3) = 3 and "... and 3 more", the third none and "... and 2 more".
    const qsizetype Shown = std::min(Names.size(), std::max<qsizetype>(0, MaxListedNames - Listed));
    for (qsizetype I = 0; I < Shown; ++I)
      Lines.append(QStringLiteral("    ") + Names.at(I));
    if (Shown < Names.size())
      Lines.append(QStringLiteral("    ") + MoreText(Names.size() - Shown));
    Listed += Shown;
  }
  return Lines.join(QLatin1Char('\n'));
}

bool ConfirmDestructive(QWidget* AParent, const QString& AQuestion, const std::vector<TCommandTarget>& ATargets,
                        const QString& ADetail)
{
  QString Informative = TargetsText(ATargets);
  if (!ADetail.isEmpty())
    Informative += QStringLiteral("\n\n") + ADetail;
  // Any result other than mrYes, such as closing the box, counts as a refusal.
  return TDialogs::Instance().MessageDlg(AParent, AQuestion, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo,
                                         Informative) == mrYes;
}
