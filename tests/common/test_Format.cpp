/*
 * Exercises Format, which puts a braced list of arguments into the % conversions of a pattern. One
 * table pairs finished results with the expected text, another holds calls that have to end in
 * EConvertError, and a test between them changes Qt's default locale. Results in the first table
 * are computed while the table is being built, whereas the failing calls are wrapped in lambdas so
 * that they run one by one inside a try block.
 */
#include "Common/Format.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <cstdint>
#include <ostream>
#include <functional>
#include <limits>

// Readable QString values in test failures.
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// One row of the conversion table. Actual is already the finished result, so an exception from a
// single Format call ends the test while the array is being built, before the first comparison.
struct TFormatCase
{
  const char* Name;
  QString Expected;
  QString Actual;
};

}  // namespace

TEST(Format, ConversionTable)
{
  const QString Index = QStringLiteral("logs-2022");
  // The u prefix fixes the expected text as UTF-16. The matching row passes the same characters as
  // a narrow literal, so it passes only if char* arguments are decoded as UTF-8.
  const QString Unicode = QStringLiteral(u"Grüße ✓");
  // The argument's own type sets the width of %x and %u: int -1 gives eight F digits, qint64 -1
  // gives sixteen, and int -5 under %u gives 4294967296 - 5 = 4294967291. Precision pads the
  // digits with zeros without counting the sign, and width then pads with blanks: %.3d turns -7
  // into -007, and %6.4d turns 42 into 0042 with two blanks before it.
  const TFormatCase Cases[] = {
    {"plain text", QStringLiteral("no conversions"), Format(QStringLiteral("no conversions"), {})},
    {"two strings", QStringLiteral("Exception Loading Data For Index logs-2022: boom"),
     Format(QStringLiteral("Exception Loading Data For Index %s: %s"), {Index, "boom"})},
    {"resource path", QStringLiteral("logs-2022/_mapping"), Format(QStringLiteral("%s/_mapping"), {Index})},
    {"string and int", QStringLiteral("logs-2022/_search?q=*:*&size=10"),
     Format(QStringLiteral("%s/_search?q=*:*&size=%d"), {Index, 10})},
    {"utf-8 char*", Unicode, Format(QStringLiteral("%s"), {"Grüße ✓"})},
    {"QStringView", QStringLiteral("[abc]"), Format(QStringLiteral("[%s]"), {QStringView(u"abc")})},
    {"Latin1", QStringLiteral("x=y"), Format(QStringLiteral("x=%s"), {QLatin1String("y")})},
    {"negative d", QStringLiteral("Invalid version: -3"), Format(QStringLiteral("Invalid version: %d"), {-3})},
    {"thread id", QStringLiteral("[0x00001F2C]"), Format(QStringLiteral("[0x%.8x]"), {7980})},
    {"upper X same", QStringLiteral("[0x00001F2C]"), Format(QStringLiteral("[0x%.8X]"), {7980u})},
    {"short hex", QStringLiteral("0x0A2B"), Format(QStringLiteral("0x%.4x"), {0xA2B})},
    {"hex of negative int32", QStringLiteral("FFFFFFFF"), Format(QStringLiteral("%x"), {-1})},
    {"hex of negative int64", QStringLiteral("FFFFFFFFFFFFFFFF"), Format(QStringLiteral("%x"), {qint64(-1)})},
    {"u of negative int32", QStringLiteral("4294967291"), Format(QStringLiteral("%u"), {-5})},
    {"u of quint64 max", QStringLiteral("18446744073709551615"),
     Format(QStringLiteral("%u"), {std::numeric_limits<quint64>::max()})},
    {"d of int64 min", QStringLiteral("-9223372036854775808"),
     Format(QStringLiteral("%d"), {std::numeric_limits<qint64>::min()})},
    {"d of quint64 max", QStringLiteral("18446744073709551615"),
     Format(QStringLiteral("%d"), {std::numeric_limits<quint64>::max()})},
    {"iso stamp", QStringLiteral("2022-12-04T09:05:07.042Z"),
     Format(QStringLiteral("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ"), {2022, 12, 4, 9, 5, 7, 42})},
    {"precision with sign", QStringLiteral("-007"), Format(QStringLiteral("%.3d"), {-7})},
    {"width right", QStringLiteral("   42"), Format(QStringLiteral("%5d"), {42})},
    {"width left", QStringLiteral("42   |"), Format(QStringLiteral("%-5d|"), {42})},
    {"width and precision", QStringLiteral("  0042"), Format(QStringLiteral("%6.4d"), {42})},
    {"string width", QStringLiteral("  abc|abc  |"), Format(QStringLiteral("%5s|%-5s|"), {"abc", "abc"})},
    {"string precision cuts", QStringLiteral("ab"), Format(QStringLiteral("%.2s"), {"abcdef"})},
    {"narrow width ignored", QStringLiteral("12345"), Format(QStringLiteral("%2d"), {12345})},
    {"fixed default", QStringLiteral("3.14"), Format(QStringLiteral("%f"), {3.14159})},
    {"fixed percent", QStringLiteral("12.35%"), Format(QStringLiteral("%.2f%%"), {12.345678})},
    {"fixed zero decimals", QStringLiteral("3"), Format(QStringLiteral("%.0f"), {2.6})},
    {"fixed of float", QStringLiteral("1.50 kB"), Format(QStringLiteral("%.2f kB"), {1.5f})},
    {"fixed accepts integer", QStringLiteral("7.0"), Format(QStringLiteral("%.1f"), {7})},
    {"fixed width", QStringLiteral("  1.25"), Format(QStringLiteral("%6.2f"), {1.25})},
    {"percent", QStringLiteral("100%"), Format(QStringLiteral("%d%%"), {100})},
    {"bool", QStringLiteral("True/False"), Format(QStringLiteral("%s/%s"), {true, false})},
    {"upper-case letters", QStringLiteral("a 1"), Format(QStringLiteral("%S %D"), {"a", 1})},
    {"extra args ignored", QStringLiteral("1"), Format(QStringLiteral("%d"), {1, 2, 3})},
    {"all integer kinds", QStringLiteral("1 2 3 4 5 6 7 8"),
     Format(QStringLiteral("%d %d %d %d %d %d %d %d"),
            {static_cast<signed char>(1), static_cast<short>(2), 3, 4L, 5LL, static_cast<unsigned short>(6), 7u,
             static_cast<quint64>(8)})},
    {"null char* is empty", QStringLiteral("[]"), Format(QStringLiteral("[%s]"), {static_cast<const char*>(nullptr)})},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports the failing rows together,
  // each under its Name.
  for (const TFormatCase& Case : Cases)
    EXPECT_EQ(Case.Actual, Case.Expected) << Case.Name;
}

// German text uses a decimal comma, so a Format that consulted the default locale would not give
// "1234.50".
TEST(Format, FixedPointIgnoresTheLocale)
{
  // A default-constructed QLocale is a copy of the current default, which makes it the value to
  // put back.
  const QLocale Saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString Text = Format(QStringLiteral("%.2f"), {1234.5});
  // The default locale belongs to the whole process. It is put back before the check so that later
  // tests do not run under the German one.
  QLocale::setDefault(Saved);
  EXPECT_EQ(Text, QStringLiteral("1234.50"));
}

TEST(Format, MismatchesRaiseConvertError)
{
  struct TBadCase
  {
    const char* Name;
    // Holding the call back in a function keeps its exception out of the table's construction and
    // lets the loop catch it.
    std::function<QString()> Call;
    // A fragment of the message: some rows quote the whole pattern to show that it is named, the
    // others give just enough to tell the two kinds of error apart.
    const char* MessagePart;
  };
  const QString Text = QStringLiteral("text");
  // Argument types are matched strictly: %d refuses a bool and a double, and %s refuses an int.
  // "100%" with an empty list counts as a bad format, not as a missing argument.
  const TBadCase Cases[] = {
    {"too few args", [&] { return Format(QStringLiteral("%s and %s"), {Text}); }, "No argument for format '%s and %s'"},
    {"no args", [&] { return Format(QStringLiteral("Invalid version: %d"), {}); }, "No argument for format"},
    {"d given text", [&] { return Format(QStringLiteral("Invalid version: %d"), {Text}); },
     "Format 'Invalid version: %d' invalid or incompatible with argument"},
    {"x given double", [&] { return Format(QStringLiteral("%x"), {1.5}); }, "invalid or incompatible"},
    {"d given double", [&] { return Format(QStringLiteral("%d"), {1.5}); }, "invalid or incompatible"},
    {"s given int", [&] { return Format(QStringLiteral("%s"), {5}); }, "invalid or incompatible"},
    {"f given text", [&] { return Format(QStringLiteral("%f"), {"1.5"}); }, "invalid or incompatible"},
    {"d given bool", [&] { return Format(QStringLiteral("%d"), {true}); }, "invalid or incompatible"},
    {"unknown conversion", [&] { return Format(QStringLiteral("%q"), {1}); }, "invalid or incompatible"},
    {"dangling percent", [&] { return Format(QStringLiteral("100%"), {}); }, "invalid or incompatible"},
    {"dangling width", [&] { return Format(QStringLiteral("%-5"), {1}); }, "invalid or incompatible"},
  };
  for (const TBadCase& Case : Cases)
  {
    try
    {
      Case.Call();
      // Reached when the call returned normally, which for these rows is the failure.
      ADD_FAILURE() << Case.Name << ": no exception";
    }
    catch (const EConvertError& E)
    {
      EXPECT_TRUE(E.Message().contains(QString::fromUtf8(Case.MessagePart))) << Case.Name << ": " << E.what();
    }
  }
}
