#pragma once

// A scope in which Qt's default locale, and the C library's where such a
// locale is installed, write decimals with a comma: for the tests that show a
// reading or writing does not depend on the user's locale. Both are restored
// when the scope ends, also when an assertion leaves the test early.

#include <QLocale>

#include <clocale>
#include <string>

class TCommaLocale
{
public:
  TCommaLocale() : FOldQt(QLocale())
  {
    if (const char* LOld = std::setlocale(LC_ALL, nullptr))
      FOldC = LOld;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char* LName : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
    {
      if (std::setlocale(LC_ALL, LName))
      {
        FCLocale = true;
        break;
      }
    }
  }
  ~TCommaLocale()
  {
    QLocale::setDefault(FOldQt);
    std::setlocale(LC_ALL, FOldC.c_str());
  }
  TCommaLocale(const TCommaLocale&) = delete;
  TCommaLocale& operator=(const TCommaLocale&) = delete;

  // False when no comma-decimal C locale is installed (only Qt's was switched).
  bool CLocaleSwitched() const { return FCLocale; }

private:
  QLocale FOldQt;
  std::string FOldC = "C";
  bool FCLocale = false;
};
