#pragma once

// The documents the cluster tests read: the small fixtures written for them
// (tests/fixtures/es<major>/) and the recorded server documents that lie
// beside the repository (CORVANTIS_SHARED_FIXTURES_DIR). The recorded ones
// are not part of the repository; a test that reads them skips without them
// (SKIP_WITHOUT_SHARED_FIXTURES), except under CI (CI=true), where they must
// be there and their absence fails the test.
//
// A missing file raises std::runtime_error rather than EError, so that a
// fixture that is not there can never pass for the parse error an
// EXPECT_THROW(..., EError) waits for.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cctype>
#include <stdexcept>
#include <string>

// The whole text of the file at APath, read as UTF-8.
inline QString ReadTextFile(const QString& APath)
{
  QFile LFile(APath);
  if (!LFile.open(QIODevice::ReadOnly))
    throw std::runtime_error("fixture missing: " + APath.toStdString());
  return QString::fromUtf8(LFile.readAll());
}

// One of our own fixtures, by its path below tests/fixtures ("es7/nodes.json").
inline QString ReadFixture(const QString& ARelativePath)
{
  return ReadTextFile(QStringLiteral(CORVANTIS_FIXTURES_DIR "/") + ARelativePath);
}
inline QString ReadFixture(const char* ARelativePath)
{
  return ReadFixture(QString::fromUtf8(ARelativePath));
}

inline bool SharedFixturesPresent()
{
  return QDir(QStringLiteral(CORVANTIS_SHARED_FIXTURES_DIR)).exists();
}

// A recorded server document, by its path below the shared fixtures folder.
inline QString ReadSharedFixture(const QString& ARelativePath)
{
  return ReadTextFile(QStringLiteral(CORVANTIS_SHARED_FIXTURES_DIR "/") + ARelativePath);
}
inline QString ReadSharedFixture(const char* ARelativePath)
{
  return ReadSharedFixture(QString::fromUtf8(ARelativePath));
}

// Whether documents a test reads must be there: under CI (CI=true) a test
// never passes by skipping for want of them.
inline bool FixturesRequired()
{
  return qgetenv("CI") == "true";
}

// Ends the current test when the recorded documents are absent: skipped,
// or failed under CI.
#define SKIP_WITHOUT_SHARED_FIXTURES()                                                                                 \
  if (!SharedFixturesPresent())                                                                                        \
  {                                                                                                                    \
    if (FixturesRequired())                                                                                            \
      GTEST_FAIL() << "recorded documents not found at " CORVANTIS_SHARED_FIXTURES_DIR " (required under CI)";         \
    GTEST_SKIP() << "recorded documents not found at " CORVANTIS_SHARED_FIXTURES_DIR;                                  \
  }                                                                                                                    \
  static_assert(true)

// The name of a case that reads the fixture AFile as major version
// AMajorVersion: "<file>_v<major>" with every character that is not a letter
// or digit made "_" (test names allow nothing else).
inline std::string FixtureCaseName(const char* AFile, int AMajorVersion)
{
  std::string LName = std::string(AFile) + "_v" + std::to_string(AMajorVersion);
  for (char& LChar : LName)
  {
    if (!std::isalnum(static_cast<unsigned char>(LChar)))
      LChar = '_';
  }
  return LName;
}

// FixtureCaseName as the name generator of a parameterised suite whose cases
// have the members Fixture and MajorVersion.
struct TFixtureCaseName
{
  template <class TCase> std::string operator()(const testing::TestParamInfo<TCase>& AInfo) const
  {
    return FixtureCaseName(AInfo.param.Fixture, AInfo.param.MajorVersion);
  }
};
