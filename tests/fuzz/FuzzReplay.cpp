// The replay program of a fuzz target: runs every seed and every kept input
// through the target once, without libFuzzer, so that the corpus is a test
// of every build (sanitizer builds included).
//
//   fuzz_replay_<target> [--fixtures DIR]... [--write-seeds DIR] [CORPUS]...
//
// --fixtures  a folder of es<major>/ folders whose files named with one of the
//             target's prefixes are seeds (a missing folder is skipped, with a note)
// --write-seeds  writes the seeds as files into DIR (for a fuzzer's starting corpus) instead of running
// CORPUS      folders (every file in them) or files, given as they are

#include "FuzzTarget.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
struct TInput
{
  QString Name;
  QByteArray Data;
};

QByteArray ReadFile(const QString& APath)
{
  QFile File(APath);
  if (!File.open(QIODevice::ReadOnly))
  {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(APath));
    std::exit(2);
  }
  return File.readAll();
}

// The seeds of the target among the fixtures below AFolder.
void AddFixtures(const QString& AFolder, std::vector<TInput>& AInputs)
{
  const QDir Root(AFolder);
  if (!Root.exists())
  {
    std::printf("no fixtures at %s: skipped\n", qPrintable(AFolder));
    return;
  }
  const QStringList Versions =
      Root.entryList(QStringList{QStringLiteral("es*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& Version : Versions)
  {
    bool Ok = false;
    const int Major = Version.mid(2).toInt(&Ok);
    const int Selector = Fuzz::ByteOf(Major);
    if (!Ok || (CorvantisFuzzSeeds.Versioned && Selector < 0))
      continue;
    const QDir Folder(Root.filePath(Version));
    for (const QString& Name : Folder.entryList(QDir::Files, QDir::Name))
    {
      bool Wanted = false;
      for (const char* Prefix : CorvantisFuzzSeeds.FixturePrefixes)
        Wanted = Wanted || Name.startsWith(QLatin1String(Prefix));
      if (!Wanted)
        continue;
      QByteArray Data = ReadFile(Folder.filePath(Name));
      if (CorvantisFuzzSeeds.Versioned)
        Data.prepend(static_cast<char>(Selector));
      AInputs.push_back({Version + QLatin1Char('/') + Name, Data});
    }
  }
}

void AddCorpus(const QString& APath, std::vector<TInput>& AInputs)
{
  const QFileInfo Info(APath);
  if (Info.isDir())
  {
    const QDir Folder(APath);
    for (const QString& Name : Folder.entryList(QDir::Files, QDir::Name))
      AInputs.push_back({Folder.filePath(Name), ReadFile(Folder.filePath(Name))});
  }
  else if (Info.isFile())
    AInputs.push_back({APath, ReadFile(APath)});
  else
    std::printf("no corpus at %s: skipped\n", qPrintable(APath));
}
} // namespace

int main(int argc, char* argv[])
{
  QCoreApplication App(argc, argv);
  std::vector<TInput> Seeds;
  std::vector<TInput> Kept;
  QString SeedsOut;
  for (int I = 1; I < argc; ++I)
  {
    const bool HasValue = I + 1 < argc;
    if (std::strcmp(argv[I], "--fixtures") == 0 && HasValue)
      AddFixtures(QString::fromLocal8Bit(argv[++I]), Seeds);
    else if (std::strcmp(argv[I], "--write-seeds") == 0 && HasValue)
      SeedsOut = QString::fromLocal8Bit(argv[++I]);
    else if (argv[I][0] == '-')
    {
      std::fprintf(stderr, "usage: %s [--fixtures DIR]... [--write-seeds DIR] [CORPUS]...\n", argv[0]);
      return 2;
    }
    else
      AddCorpus(QString::fromLocal8Bit(argv[I]), Kept);
  }
  for (const QByteArray& Data : CorvantisFuzzSeeds.Inline)
    Seeds.push_back({QStringLiteral("inline seed %1").arg(Seeds.size() + 1), Data});

  if (!SeedsOut.isEmpty())
  {
    QDir().mkpath(SeedsOut);
    for (const TInput& Seed : Seeds)
    {
      const QString Name = QString::fromLatin1(QCryptographicHash::hash(Seed.Data, QCryptographicHash::Sha1).toHex());
      QFile File(QDir(SeedsOut).filePath(Name));
      if (!File.open(QIODevice::WriteOnly) || File.write(Seed.Data) != Seed.Data.size())
      {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(File.fileName()));
        return 2;
      }
    }
    std::printf("%zu seeds written to %s\n", Seeds.size(), qPrintable(SeedsOut));
    return 0;
  }

  for (const std::vector<TInput>* List : {&Seeds, &Kept})
    for (const TInput& Input : *List)
    {
      std::fprintf(stderr, "%s\n", qPrintable(Input.Name)); // names the input should it crash
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Input.Data.constData()),
                             static_cast<std::size_t>(Input.Data.size()));
    }
  std::printf("%zu seeds and %zu kept inputs replayed\n", Seeds.size(), Kept.size());
  return 0;
}
