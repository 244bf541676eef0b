#pragma once

// What every fuzz target of the project shares. A target is one source file
// that defines LLVMFuzzerTestOneInput (the libFuzzer entry) and its seeds:
//
//   const TFuzzSeeds CorvantisFuzzSeeds{{"cat-indices"}, true, {}};
//
// It is built twice: with libFuzzer when the fuzz build is on (clang), and
// always as a replay program (FuzzReplay.cpp) that runs the seeds and the
// kept corpus once each, as a test. A target must fail loudly (abort) on a
// wrong result, and let nothing but the program's own EError pass silently.

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct TFuzzSeeds
{
  // File name prefixes of the fixtures under es<major>/ folders that seed the target.
  std::vector<const char*> FixturePrefixes;
  // True: the first byte of an input selects the major version (MajorOf), and
  // a fixture of es<N> becomes the byte for N followed by its text.
  bool Versioned = false;
  // Inputs written here, for targets without fixtures.
  std::vector<QByteArray> Inline;
};

extern const TFuzzSeeds CorvantisFuzzSeeds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize);

namespace Fuzz
{
// The major versions the program knows, in the order the first byte selects them.
inline constexpr int Majors[] = {1, 2, 5, 6, 7, 8};

inline int MajorOf(std::uint8_t AByte)
{
  return Majors[AByte % (sizeof Majors / sizeof Majors[0])];
}

// The byte that selects AMajor; -1 for a version the program does not know.
inline int ByteOf(int AMajor)
{
  for (std::size_t I = 0; I < sizeof Majors / sizeof Majors[0]; ++I)
    if (Majors[I] == AMajor)
      return static_cast<int>(I);
  return -1;
}

inline QByteArray Bytes(const std::uint8_t* AData, std::size_t ASize)
{
  return QByteArray(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
}

inline QString Text(const std::uint8_t* AData, std::size_t ASize)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
}

// A wrong result: report it and abort, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* AWhat)
{
  std::fprintf(stderr, "fuzz check failed: %s\n", AWhat);
  std::abort();
}

inline void Check(bool ACondition, const char* AWhat)
{
  if (!ACondition)
    Fail(AWhat);
}

// For targets whose first byte selects the major version: AParse(text of the
// rest, major version).
template <class F> int WithMajor(const std::uint8_t* AData, std::size_t ASize, F AParse)
{
  if (ASize >= 1)
    AParse(Text(AData + 1, ASize - 1), MajorOf(AData[0]));
  return 0;
}

// Runs AParse, which returns a model list (the program's parse failures are
// expected), and checks that the list's deep copy holds every item.
template <class TList, class F> int ParsedAndCopied(F AParse)
{
  try
  {
    const auto List = AParse();
    const TList Copy(List.get());
    Check(Copy.Count() == List->Count(), "the copy holds every item");
  }
  catch (const EError&)
  {
  }
  return 0;
}
} // namespace Fuzz
