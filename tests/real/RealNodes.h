#pragma once

// Real Elasticsearch nodes started by scripts/realnodes.sh. The script lists
// the nodes that came up in a tab-separated file, one line per node:
//   <major> <version.number> <base URL> <user or -> <password or -> <CA file or ->
// (the CA file, for an https:// node, is the certificate of the authority that
// signed the node's certificate). Lines starting with '#' are comments (a node
// that failed to start is named there). The file is found through
// CORVANTIS_REAL_NODES (scripts/setup.sh sets it; scripts/realnodes.sh start
// prints it). ctest runs each real-node test once per major version and names
// the version in CORVANTIS_REAL_MAJOR.
//
// A test whose node is missing skips, except under CI (CI=true), where a
// missing node is a failure: a real-node test never passes by skipping there.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct TRealNode
{
  int Major = 0;
  QString Version;
  QString BaseURL;
  QString UserName; // empty without security
  QString Password;
  QString CAFile; // empty over plain HTTP
  bool Secured() const { return !UserName.isEmpty(); }
  bool Tls() const { return BaseURL.startsWith(QLatin1String("https://")); }
};

namespace RealNodes
{
// The nodes file; empty when CORVANTIS_REAL_NODES is not set (there is no
// fixed default: a file at a fixed place in a shared folder could be anyone's).
inline QString NodesFile()
{
  return QString::fromLocal8Bit(qgetenv("CORVANTIS_REAL_NODES"));
}

// True where a missing node must fail the test rather than skip it.
inline bool Required()
{
  return qgetenv("CI") == "true";
}

// The major version this run of a test is for (CORVANTIS_REAL_MAJOR), 0 when unset.
inline int RequestedMajor()
{
  return qEnvironmentVariableIntValue("CORVANTIS_REAL_MAJOR");
}

// Every node listed in the nodes file; empty when the file is missing.
inline std::vector<TRealNode> All()
{
  std::vector<TRealNode> Result;
  if (NodesFile().isEmpty())
    return Result;
  QFile File(NodesFile());
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
    return Result;
  for (int LineNo = 0; LineNo < 1000 && !File.atEnd(); ++LineNo)
  {
    const QString Line = QString::fromUtf8(File.readLine()).trimmed();
    if (Line.isEmpty() || Line.startsWith(QLatin1Char('#')))
      continue;
    const QStringList Fields = Line.split(QLatin1Char('\t'));
    if (Fields.size() < 5)
      continue;
    TRealNode Node;
    bool Ok = false;
    Node.Major = Fields[0].toInt(&Ok);
    if (!Ok)
      continue;
    Node.Version = Fields[1];
    Node.BaseURL = Fields[2];
    if (Fields[3] != QLatin1String("-"))
      Node.UserName = Fields[3];
    if (Fields[4] != QLatin1String("-"))
      Node.Password = Fields[4];
    if (Fields.size() > 5 && Fields[5] != QLatin1String("-"))
      Node.CAFile = Fields[5];
    Result.push_back(Node);
  }
  return Result;
}

// The node of AMajor over plain HTTP: with security on when ASecured, else
// one without it (or, when the major has only a secured node, that one).
// With ATls the node of AMajor over HTTPS (which always has security on).
inline std::optional<TRealNode> Find(int AMajor, bool ASecured = false, bool ATls = false)
{
  std::optional<TRealNode> Fallback;
  for (const TRealNode& Node : All())
  {
    if (Node.Major != AMajor || Node.Tls() != ATls)
      continue;
    if (ATls)
      return Node;
    if (Node.Secured() == ASecured)
      return Node;
    if (!ASecured && !Fallback)
      Fallback = Node;
  }
  return Fallback;
}

// Why a node is missing, for the skip or failure message.
inline QString MissingText(int AMajor, bool ASecured = false, bool ATls = false)
{
  if (NodesFile().isEmpty())
    return QStringLiteral("CORVANTIS_REAL_NODES names no nodes file (scripts/realnodes.sh start prints it)");
  return QStringLiteral("no real %1node of major version %2 in %3 (start them with scripts/realnodes.sh start)")
      .arg(ATls ? QStringLiteral("HTTPS ") : ASecured ? QStringLiteral("security-enabled ") : QString())
      .arg(AMajor)
      .arg(NodesFile());
}
} // namespace RealNodes
