#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// The questions asked before a command deletes or overwrites something on a
// server. The box answers No to Enter and to Escape (see TDialogs) and names,
// below the question, the cluster and what the command acts on, so that the
// user sees what and where before saying Yes.

// One thing a command acts on: the cluster's base URL (as the cluster node
// keeps it) and the thing's name.
struct TCommandTarget
{
  QString BaseURL;
  QString Name;
};

// At most this many names are listed; the rest are counted.
inline constexpr int MaxListedNames = 10;

// AItems one per line, at most MaxListedNames of them, then "... and %d more".
QString ListedLines(const QStringList& AItems);

// Every cluster concerned first when there are several ("2 clusters:", then
// each base URL without credentials and its number of names); then per
// cluster, in the order in which the clusters first appear, its base URL and
// its names indented below it: at most MaxListedNames names in all, a
// cluster's names beyond them counted as "... and %d more" under it.
QString TargetsText(const std::vector<TCommandTarget>& ATargets);

// Asks AQuestion (Yes and No) with the targets as the informative text and,
// when ADetail is not empty, ADetail below them after an empty line; true
// only when the user answered Yes.
bool ConfirmDestructive(QWidget* AParent, const QString& AQuestion, const std::vector<TCommandTarget>& ATargets,
                        const QString& ADetail = QString());
