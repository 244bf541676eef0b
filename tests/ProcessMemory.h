#pragma once

// A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM"),
// in bytes; -1 where it cannot be read.

#include <QByteArray>
#include <QFile>
#include <QString>

inline qint64 ProcessMemory(const char* AName)
{
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray Prefix = QByteArray(AName) + ':';
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith(Prefix))
      return Line.mid(Prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}
